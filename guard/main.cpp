// otbor-guard PARENT_PID ORIGIN_NS LIMIT_MS DIRECTORY [PORT...]: started by otbor
// (devices/output_guard.h) with its end of a socket as standard input. It answers that it
// watches, then listens: a dismissal is otbor's orderly end, and nothing is written; the
// end of the socket without one means otbor died (SIGKILL, a crash); no sign of life for
// LIMIT_MS (devices/silence_limit.h) means otbor hangs, and it is killed. Either way every
// PORT is written closed, as otbor would at its start, once otbor is gone (a serial port,
// which the kernel drops as it closes, is none of them); a hang leaves
// its record in DIRECTORY (storage/hang_record.h). ORIGIN_NS is otbor's start on the
// monotonic clock, which trace times count from.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/standard_descriptors.h"
#include "devices/output_guard.h"
#include "devices/silence_limit.h"
#include "devices/system_error_text.h"
#include "devices/valve_outputs.h"
#include "storage/hang_record.h"

namespace {

using otbor::PortSpec;
using otbor::SilenceLimit;
using Clock = SilenceLimit::Clock;

struct GuardTask {
    pid_t parent = 0;
    Clock::time_point origin{};
    std::chrono::milliseconds limit{};
    std::filesystem::path directory;
    std::vector<PortSpec> ports;
};

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
    Number value{};
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || stop != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<GuardTask> ParseTask(int argc, char* argv[]) {
    if (argc < 5) return std::nullopt;
    const auto parent = ParseNumber<pid_t>(argv[1]);
    const auto origin = ParseNumber<std::int64_t>(argv[2]);
    const auto limit = ParseNumber<std::int64_t>(argv[3]);
    if (!parent || !origin || !limit || *limit <= 0) return std::nullopt;
    GuardTask task{.parent = *parent,
                   .origin = Clock::time_point(std::chrono::nanoseconds(*origin)),
                   .limit = std::chrono::milliseconds(*limit),
                   .directory = argv[4],
                   .ports = {}};
    for (int i = 5; i < argc; ++i) {
        const auto port = otbor::ParsePortSpec(argv[i]);
        if (!port) return std::nullopt;
        task.ports.push_back(*port);
    }
    return task;
}

enum class OtborsEnd { kDismissed, kDied, kHung };

// Waits on the socket for as long as the silence limit allows. Bytes that came while
// this process was stopped are read before the limit is judged, so a guard stopped and
// continued again does not take a living program for a hung one.
OtborsEnd ListenToOtbor(SilenceLimit& silence) {
    for (;;) {
        int timeoutMs = -1;
        if (const auto deadline = silence.Deadline()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            timeoutMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        pollfd socket{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
        const int ready = ::poll(&socket, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return OtborsEnd::kHung;
        char bytes[256];
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return OtborsEnd::kDied;
        const Clock::time_point now = Clock::now();
        for (ssize_t i = 0; i < got; ++i) {
            if (bytes[i] == otbor::kGuardDismissed) return OtborsEnd::kDismissed;
            silence.Heard(bytes[i], now);
        }
    }
}

// The socket ends while the kernel closes otbor's descriptors, and the port's own
// descriptor (with its lock, its ppdev claim, its GPIO line) may not be closed yet;
// the process has ended only once all of them are. `watched` is a pidfd taken while
// otbor was alive, or -1 where the kernel gives none: then this process's parent
// changes once otbor has ended.
void AwaitParentsEnd(int watched, pid_t parent) {
    if (watched < 0) {
        while (::getppid() == parent) ::usleep(500);
        return;
    }
    pollfd ended{.fd = watched, .events = POLLIN, .revents = 0};
    while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
    }
}

int WatchParent(pid_t parent) {
    const int watched = static_cast<int>(::syscall(SYS_pidfd_open, parent, 0));
    // Already gone before the pidfd was taken: the number may name another process now.
    if (watched >= 0 && ::getppid() != parent) {
        ::close(watched);
        return -1;
    }
    return watched;
}

// SIGKILL ends a stopped process too. Through the pidfd the signal cannot reach another
// process that took the number; without one, the parent is still this one's own.
void KillHungParent(int watched, pid_t parent) {
    if (watched >= 0) {
        ::syscall(SYS_pidfd_send_signal, watched, SIGKILL, nullptr, 0);
    } else if (::getppid() == parent) {
        ::kill(parent, SIGKILL);
    }
}

int CloseOutputs(const GuardTask& task) {
    int status = 0;
    for (const PortSpec& port : task.ports) {
        // Opening an output writes it closed; destroying it writes nothing more.
        const auto output = otbor::OpenValveOutput(port, task.origin);
        if (!output->IsOpen() || !output->Problem().empty()) {
            std::fprintf(stderr, "otbor-guard: выход не закрыт после аварийного завершения otbor: %s\n",
                         output->Problem().c_str());
            status = 1;
        }
    }
    return status;
}

// Told after the outputs are closed: a slow disk must not keep the valve open.
void RecordHang(const GuardTask& task, const otbor::HangRecord& record) {
    std::fprintf(stderr,
                 "otbor-guard: otbor завис (%s %d с) и остановлен; клапан закрыт, нагрев "
                 "выключен\n",
                 record.inDiskWrite ? "запись на диск не кончилась за" : "без признаков жизни",
                 record.silentSeconds);
    if (const std::error_code error = otbor::SaveHangRecord(record, task.directory)) {
        std::fprintf(stderr, "otbor-guard: запись о зависании в %s не сохранена: %s\n",
                     task.directory.c_str(), otbor::SystemErrorText(error.value()).c_str());
    }
}

bool StandardInputIsASocket() {
    struct stat input {};
    return ::fstat(STDIN_FILENO, &input) == 0 && S_ISSOCK(input.st_mode);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Whatever otbor's descriptors came along would keep its ports open and locked.
    ::close_range(3, ~0U, 0);
    // Without otbor's socket there is nothing to hear: a pidfd on a closed standard input
    // would be listened to as it, and the outputs written at otbor's orderly end.
    if (!otbor::OpenMissingStandardDescriptors()) return 2;
    // Should otbor end while this one is stopped, nothing may end it before it has
    // closed the outputs.
    std::signal(SIGHUP, SIG_IGN);
    const std::optional<GuardTask> task = ParseTask(argc, argv);
    if (!task || !StandardInputIsASocket()) {
        std::fputs("otbor-guard: запускается программой otbor: otbor-guard PID НАЧАЛО ПРЕДЕЛ_МС "
                   "КАТАЛОГ [ПОРТ...]\n",
                   stderr);
        return 2;
    }
    const int watched = WatchParent(task->parent);
    ::send(STDIN_FILENO, &otbor::kGuardWatching, 1, MSG_NOSIGNAL);
    SilenceLimit silence(task->limit, otbor::kDiskWaitAllowance);
    const OtborsEnd end = ListenToOtbor(silence);
    if (end == OtborsEnd::kDismissed) return 0;
    std::optional<otbor::HangRecord> hang;
    if (end == OtborsEnd::kHung) {
        const auto silent = std::chrono::round<std::chrono::seconds>(silence.SilentFor(Clock::now()));
        hang = otbor::HangRecordAt(std::time(nullptr), static_cast<int>(silent.count()),
                                   silence.InDiskWait());
        KillHungParent(watched, task->parent);
    }
    AwaitParentsEnd(watched, task->parent);
    const int status = CloseOutputs(*task);
    if (hang) RecordHang(*task, *hang);
    return status;
}
