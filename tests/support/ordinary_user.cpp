#include "tests/support/ordinary_user.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace otbor::testing {
namespace {

void Check(int result, const char* what) {
    if (result != 0) throw std::system_error(errno, std::system_category(), what);
}

}  // namespace

OrdinaryUser::OrdinaryUser() : wasRoot_(::geteuid() == 0) {
    if (!wasRoot_) return;
    Check(::setegid(kNobody), "setegid");
    Check(::seteuid(kNobody), "seteuid");
}

OrdinaryUser::~OrdinaryUser() {
    if (!wasRoot_) return;
    // Back to root: the effective user first, since only root may change the group.
    [[maybe_unused]] const int user = ::seteuid(0);
    [[maybe_unused]] const int group = ::setegid(0);
}

void OpenToOthers(const char* directory) { Check(::chmod(directory, 0755), "chmod"); }

}  // namespace otbor::testing
