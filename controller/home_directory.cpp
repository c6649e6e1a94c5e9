#include "controller/home_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace otbor {

std::filesystem::path HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* account = getpwuid(getuid()); account != nullptr && account->pw_dir) {
        return account->pw_dir;
    }
    return "/";
}

std::filesystem::path ExpandHome(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (text == "~") return HomeDirectory();
    if (text.starts_with("~/")) return HomeDirectory() / text.substr(2);
    return path;
}

}  // namespace otbor
