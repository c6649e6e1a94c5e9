#pragma once

#include <QObject>

class QSocketNotifier;

namespace otbor {

// Turns SIGTERM, SIGINT and SIGHUP into an ordinary Qt signal on the main thread,
// so that being killed politely ends the program like closing its window does.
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
