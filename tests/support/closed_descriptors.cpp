#include "tests/support/closed_descriptors.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace otbor::testing {

void CloseDescriptors(const std::vector<int>& descriptors) {
    for (const int descriptor : descriptors) ::close(descriptor);
}

std::string DescriptorTarget(pid_t process, int descriptor) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(
        "/proc/" + std::to_string(process) + "/fd/" + std::to_string(descriptor), error);
    return error ? std::string() : target.string();
}

}  // namespace otbor::testing
