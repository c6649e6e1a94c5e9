#include "devices/access_refused_text.h"

#include <algorithm>
#include <cerrno>
#include <vector>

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

// Whether the account is a member of the group although this process is not: the
// membership was granted after the user logged in.
bool JoinedSinceLogin(const std::string& user, gid_t group) {
    const passwd* account = ::getpwnam(user.c_str());
    if (account == nullptr) return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(user.c_str(), account->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(user.c_str(), account->pw_gid, groups.data(), &count) < 0) return false;
    }
    groups.resize(static_cast<std::size_t>(count));
    return std::ranges::find(groups, group) != groups.end();
}

}  // namespace

std::string AccessRefusedText(const std::filesystem::path& node) {
    const std::string refused = SystemErrorText(EACCES);
    struct stat status {};
    if (::stat(node.c_str(), &status) != 0) return refused;
    const group* owner = ::getgrgid(status.st_gid);
    const bool groupMayUse = (status.st_mode & S_IRGRP) != 0 && (status.st_mode & S_IWGRP) != 0;
    if (owner == nullptr || status.st_gid == 0 || !groupMayUse) {
        return refused + " (у группы устройства нет доступа к нему: нужны права root " +
               "или правило udev, дающее доступ группе)";
    }
    const std::string groupName = owner->gr_name;
    const std::string user = UserName();
    if (JoinedSinceLogin(user, status.st_gid)) {
        return refused + ": пользователь " + user + " уже в группе " + groupName +
               ", но вошёл в систему раньше; войдите в систему заново";
    }
    return refused + ": устройство доступно группе " + groupName +
           "; выполните от имени root «usermod -aG " + groupName + " " + user +
           "» и войдите в систему заново";
}

}  // namespace otbor
