#pragma once

#include <QObject>

class QSocketNotifier;

namespace otbor {

// Holds SIGTERM, SIGINT and SIGHUP back from the calling thread and from every thread
// it starts from then on. Called first thing in main, so that a signal at any moment of
// the start waits until the program takes it, instead of killing it with the valve port
// open and the files half dealt with.
void HoldTerminationSignals();

// Whether one of them has come and waits to be taken.
bool TerminationSignalPending();

// Takes the held signals on the main thread (through a signalfd watched by the event
// loop) and turns them into an ordinary Qt signal, so that being killed politely ends
// the program like closing its window does. Signals that came before it existed are
// taken as soon as the event loop runs.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received();

private:
    void Drain();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace otbor
