#include "common/termination_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "devices/system_error_text.h"

namespace otbor {
namespace {

// The handler may only do async-signal-safe work: it notes the signal and writes one
// byte to a pipe that the event loop watches (the self-pipe trick).
int signalPipe[2] = {-1, -1};
std::atomic<bool> signalCame = false;
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t TerminationSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kSignals) sigaddset(&set, signal);
    return set;
}

void OnSignal(int) {
    const int savedErrno = errno;
    signalCame = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

// Held back from this thread only while the handler is put in place, so that one that
// waits (left blocked by the starter) comes in once the handler is there.
void CatchTerminationSignals(const char* program) {
    if (signalPipe[0] >= 0) return;
    const sigset_t set = TerminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        action.sa_mask = set;  // one handler at a time
        action.sa_flags = SA_RESTART;
        for (const int signal : kSignals) sigaction(signal, &action, nullptr);
    } else {
        std::fprintf(stderr,
                     "%s: сигналы завершения не перехвачены (%s): kill и конец сеанса завершат "
                     "программу сразу, не по порядку\n",
                     program, SystemErrorText(errno).c_str());
        for (const int signal : kSignals) std::signal(signal, SIG_DFL);
    }
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool TerminationSignalPending() { return signalCame; }

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (signalPipe[0] < 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TerminationSignals::Drain);
}

void TerminationSignals::Drain() {
    char bytes[16];
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    emit received();
}

}  // namespace otbor
