#include "common/file_arrival_watch.h"

#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "devices/system_error_text.h"

namespace otbor {

FileArrivalWatch::FileArrivalWatch(std::filesystem::path directory, std::string name, QObject* parent)
    : QObject(parent), directory_(std::move(directory)), name_(std::move(name)) {}

FileArrivalWatch::~FileArrivalWatch() {
    if (inotify_ >= 0) ::close(inotify_);
}

std::optional<std::string> FileArrivalWatch::Start() {
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) return "не удалось следить за каталогом: " + SystemErrorText(errno);
    // A finished file renamed into place; a file written in place is taken when closed.
    if (inotify_add_watch(inotify_, directory_.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        return "не удалось следить за каталогом " + directory_.string() + ": " + SystemErrorText(errno);
    }
    notifier_ = new QSocketNotifier(inotify_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &FileArrivalWatch::OnReadable);
    return std::nullopt;
}

void FileArrivalWatch::OnReadable() {
    alignas(inotify_event) std::array<char, 4096> buffer;
    bool arrived = false;
    for (;;) {
        const ssize_t length = ::read(inotify_, buffer.data(), buffer.size());
        if (length <= 0) break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            if (event->len > 0 && name_ == event->name) arrived = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (arrived) emit Arrived();
}

}  // namespace otbor
