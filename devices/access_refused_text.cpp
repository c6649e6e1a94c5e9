#include "devices/access_refused_text.h"

#include <cerrno>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "devices/system_error_text.h"

namespace otbor {
namespace {

std::string UserName() {
    const passwd* user = ::getpwuid(::geteuid());
    return user != nullptr ? user->pw_name : std::to_string(::geteuid());
}

}  // namespace

std::string AccessRefusedText(const std::filesystem::path& node) {
    const std::string refused = SystemErrorText(EACCES);
    struct stat status {};
    if (::stat(node.c_str(), &status) != 0) return refused;
    const group* owner = ::getgrgid(status.st_gid);
    const bool groupMayUse = (status.st_mode & S_IRGRP) != 0 && (status.st_mode & S_IWGRP) != 0;
    if (owner == nullptr || status.st_gid == 0 || !groupMayUse) {
        return refused + " (устройство доступно только root: запустите программу от root " +
               "или откройте устройство группе правилом udev)";
    }
    // A user who joined the group already is let in only from the next login on,
    // so the advice to log in again holds either way.
    const std::string groupName = owner->gr_name;
    const std::string user = UserName();
    return refused + ": устройство доступно группе " + groupName +
           "; выполните от имени root «usermod -aG " + groupName + " " + user +
           "» и войдите в систему заново";
}

}  // namespace otbor
