#include "controller/sensor_file.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace otbor {
namespace {

// $HOME as the shell sees it, else the account's home directory.
std::filesystem::path HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* account = getpwuid(getuid()); account != nullptr && account->pw_dir) {
        return account->pw_dir;
    }
    return "/";
}

}  // namespace

std::filesystem::path DefaultSensorFile() { return HomeDirectory() / "111111" / "temp.txt"; }

}  // namespace otbor
