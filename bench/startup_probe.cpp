// The program's own start-up, in process: from the top of main to the window's first
// paint, with the show event beside it. Prints "show <ms> paint <ms>" (paint -1 when
// none came) and ends. Run it in an empty folder: the session writes its files there.

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/command_line.h"
#include "app/session.h"
#include "devices/valve_outputs.h"

namespace {

using Clock = std::chrono::steady_clock;

// An offscreen window may never be exposed; the show event is then all there is.
constexpr int kPaintWaitMs = 5000;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(Clock::time_point start) : start_(start) {}

    double ShowMs() const { return showMs_; }
    double PaintMs() const { return paintMs_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && showMs_ < 0) {
            showMs_ = MsSince(start_);
        } else if (event->type() == QEvent::Paint && paintMs_ < 0) {
            paintMs_ = MsSince(start_);
            // Queued, so that this paint still reaches the screen before the loop ends.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Clock::time_point start_;
    double showMs_ = -1;
    double paintMs_ = -1;
};

}  // namespace

int main(int argc, char* argv[]) {
    const Clock::time_point programStart = Clock::now();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    otbor::Options options;
    options.sensorFile = std::filesystem::current_path() / "temp.txt";
    options.port = *otbor::ParsePortSpec("none");
    otbor::Session session(options, otbor::OpenValveOutput(options.port, programStart));

    FirstPaintWatch watch(programStart);
    session.Window().installEventFilter(&watch);
    session.Start();
    QTimer::singleShot(kPaintWaitMs, &application, &QCoreApplication::quit);
    QApplication::exec();

    std::printf("show %.3f paint %.3f\n", watch.ShowMs(), watch.PaintMs());
    return 0;
}
