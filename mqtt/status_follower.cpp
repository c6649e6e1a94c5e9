#include "mqtt/status_follower.h"

#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "devices/system_error_text.h"

namespace otbor::mqtt {

StatusFollower::StatusFollower(std::filesystem::path directory,
                               std::function<void(const std::string&)> say, QObject* parent)
    : QObject(parent), directory_(std::move(directory)), say_(std::move(say)) {}

StatusFollower::~StatusFollower() {
    if (inotify_ >= 0) ::close(inotify_);
}

std::optional<std::string> StatusFollower::Start() {
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) return "не удалось следить за каталогом: " + SystemErrorText(errno);
    // otbor renames a finished file into place; a file written in place is taken when closed.
    if (inotify_add_watch(inotify_, directory_.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        return "не удалось следить за каталогом " + directory_.string() + ": " + SystemErrorText(errno);
    }
    notifier_ = new QSocketNotifier(inotify_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StatusFollower::OnReadable);
    return std::nullopt;
}

std::optional<StatusSnapshot> StatusFollower::Read() {
    std::string refusal;
    std::optional<StatusSnapshot> snapshot = ReadStatusFile(directory_, &refusal);
    if (const auto said = refusal_.Note(refusal)) {
        say_("файл состояния " + (directory_ / kStatusFileName).string() + " не читается: " + *said +
             "; он пропущен до следующей замены");
    }
    return snapshot;
}

void StatusFollower::OnReadable() {
    alignas(inotify_event) std::array<char, 4096> buffer;
    bool replaced = false;
    for (;;) {
        const ssize_t length = ::read(inotify_, buffer.data(), buffer.size());
        if (length <= 0) break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            if (event->len > 0 && std::strcmp(event->name, kStatusFileName) == 0) replaced = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (!replaced) return;
    if (const std::optional<StatusSnapshot> snapshot = Read()) emit Changed(*snapshot);
}

}  // namespace otbor::mqtt
