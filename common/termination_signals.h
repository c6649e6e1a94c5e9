#pragma once

#include <QObject>

namespace otbor {

// Catches SIGTERM, SIGINT and SIGHUP from here on: each one puts a byte into a pipe
// (close-on-exec) instead of ending the program, and waits there until the event loop's
// TerminationSignals takes it. Called early in main, so that a signal at any moment of
// the start waits until the program takes it, instead of killing it with the valve port
// open and the files half dealt with; one the program's starter left blocked and pending
// comes in at once. No thread ever holds the signals blocked for it: a thread's mask is
// what a program started from that thread begins with, however it is started (fork,
// posix_spawn, QProcess's clone, libdbus's fork that puts its thread's own mask back in
// the child), and a child with them blocked could not be ended by `kill`. A handler's
// dispositions end at exec, so children start with the signals' defaults. Where the pipe
// cannot be made, the signals keep their defaults and `program` says so on stderr.
void CatchTerminationSignals(const char* program);

// Whether one of them has come since they were caught.
bool TerminationSignalPending();

// Turns the caught signals into an ordinary Qt signal on the thread it is made on (the
// main thread), through the pipe the event loop watches, so that being killed politely
// ends the program like closing its window does. One that came before it existed is
// taken as soon as the event loop runs. Needs CatchTerminationSignals() first. The
// signals stay caught after it is gone: one that comes while the program ends after its
// event loop is taken as already answered.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);

signals:
    void received();

private:
    void Drain();
};

}  // namespace otbor
