#pragma once

#include <QObject>

class QSocketNotifier;

namespace otbor {

// Holds SIGTERM, SIGINT and SIGHUP back from the calling thread and from every thread
// it starts from then on. Called first thing in main, so that a signal at any moment of
// the start waits until the program takes it, instead of killing it with the valve port
// open and the files half dealt with.
// A program started from here keeps the signal mask across its exec, and would then never
// receive the signals: `kill` could not end it. Every fork() through the C library lets
// them through in the child again; a child started another way (QProcess, which forks by
// a system call of its own) calls LetTerminationSignalsThroughInChild() before its exec,
// which is async-signal-safe. A thread that starts programs and puts its own mask back
// in the child (Qt's D-Bus thread, whose libdbus starts dbus-launch where no session bus
// exists) must be started after TerminationSignals has let them through.
void HoldTerminationSignals();
void LetTerminationSignalsThroughInChild();

// Whether one of them has come and waits to be taken.
bool TerminationSignalPending();

// Turns SIGTERM, SIGINT and SIGHUP into an ordinary Qt signal on the main thread
// (through a pipe the event loop watches), so that being killed politely ends the
// program like closing its window does. Made on the main thread, it lets the held
// signals through there, and in the threads the main thread starts from then on; the
// kernel gives a signal sent to the process to the main thread first. One that came
// before it existed is taken as soon as the event loop runs.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received();

private:
    void Drain();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace otbor
