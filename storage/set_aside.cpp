#include "storage/set_aside.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

namespace otbor {
namespace {

// Enough for a file damaged again and again; past it nothing more is set aside.
constexpr int kMostNames = 100;

std::filesystem::path AsideName(const std::filesystem::path& file, int number) {
    std::filesystem::path aside = file;
    aside += number == 1 ? ".bad" : ".bad." + std::to_string(number);
    return aside;
}

// 0, or the errno value; EEXIST when `to` is taken. A file system that cannot rename
// without replacing is asked whether `to` is there first.
int RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    struct stat existing {};
    if (::lstat(to.c_str(), &existing) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

SetAside SetFileAside(const std::filesystem::path& file) {
    for (int number = 1; number <= kMostNames; ++number) {
        const std::filesystem::path aside = AsideName(file, number);
        const int error = RenameWithoutReplacing(file, aside);
        if (error == 0) return {aside, {}};
        if (error != EEXIST) return {{}, std::error_code(error, std::generic_category())};
    }
    return {{}, std::make_error_code(std::errc::file_exists)};
}

}  // namespace otbor
