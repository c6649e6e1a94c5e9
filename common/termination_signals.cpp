#include "common/termination_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace otbor {
namespace {

// The handler may only do async-signal-safe work: it writes one byte to a pipe
// that the event loop watches (the self-pipe trick).
int signalPipe[2] = {-1, -1};

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t TerminationSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kSignals) sigaddset(&set, signal);
    return set;
}

void OnSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// Made before any fork, so that the child's handler only lets them through: between
// fork and exec a child may do no more than async-signal-safe calls.
const sigset_t heldSignals = TerminationSet();

}  // namespace

void LetTerminationSignalsThroughInChild() { pthread_sigmask(SIG_UNBLOCK, &heldSignals, nullptr); }

// Libraries fork on their own, so every fork through the C library lets them through.
void HoldTerminationSignals() {
    static const bool childrenLetThrough =
        pthread_atfork(nullptr, nullptr, LetTerminationSignalsThroughInChild) == 0;
    if (!childrenLetThrough) {
        std::fputs("otbor: запущенные программы унаследуют заблокированные сигналы завершения\n",
                   stderr);
    }
    pthread_sigmask(SIG_BLOCK, &heldSignals, nullptr);
}

bool TerminationSignalPending() {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0) return false;
    for (const int signal : kSignals) {
        if (sigismember(&pending, signal) == 1) return true;
    }
    return false;
}

// Only this thread lets the signals through again: threads started while they were
// held go on holding them. The handler may run on a thread started later, which only
// puts the byte in the pipe as it would here. A signal held until now comes through at
// once and waits in the pipe for the event loop.
TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fputs("otbor: сигналы завершения не перехвачены, закрывайте программу окном\n", stderr);
        return;
    }
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::Drain);

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals) sigaction(signal, &action, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &heldSignals, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (notifier_ == nullptr) return;
    for (int signal : kSignals) std::signal(signal, SIG_DFL);
    delete notifier_;  // before the descriptor it watches
    close(signalPipe[0]);
    close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void TerminationSignals::Drain() {
    char bytes[16];
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    emit received();
}

}  // namespace otbor
