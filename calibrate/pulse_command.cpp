#include "calibrate/pulse_command.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "calibrate/pulse_run.h"
#include "common/directory_lock.h"
#include "common/realtime_priority.h"
#include "common/sleep_guard.h"
#include "common/termination_signals.h"
#include "common/wakeup_latency_limit.h"
#include "devices/valve_driver.h"
#include "devices/valve_outputs.h"

namespace otbor {
namespace {

void Say(FILE* stream, const std::string& text) {
    std::fputs(("otbor-calibrate: " + text + "\n").c_str(), stream);
}

// On a terminal the count is one line that changes; elsewhere one line per pulse.
void ShowProgress(const PulseRun& run, int openMs) {
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    std::printf("%sимпульс %d из %d по %d мс%s", terminal ? "\r" : "", run.Given(), run.Wanted(),
                openMs, terminal ? "" : "\n");
    std::fflush(stdout);
}

std::string InterruptedText(const PulseRun& run, const std::string& why) {
    std::string text = why + ": клапан закрыт, дано " + std::to_string(run.Given()) +
                       " импульсов из " + std::to_string(run.Wanted());
    if (const auto cut = run.CutShortMs()) {
        text += " и ещё один прерван через " + std::to_string(std::lround(*cut)) +
                " мс: объём в цилиндре больше, чем дали эти импульсы";
    }
    return text + "; для расчёта годится только это число";
}

// The valve's thread counts the pulses' widths: at a real-time priority a busy
// computer does not stretch them. The refusal is worded for otbor, whose text it shares.
void RequestPrecisePulses(const ValveDriver& driver) {
    const RealtimeOutcome outcome = RequestRealtimePriority(driver.ThreadId());
    if (outcome.grant != RealtimeGrant::kRefused) return;
    std::string refusal = outcome.refusal;
    const std::string otbor = "otbor: ";
    if (refusal.starts_with(otbor)) refusal.erase(0, otbor.size());
    std::fputs(("otbor-calibrate: " + refusal).c_str(), stderr);
}

}  // namespace

int RunPulses(const PulseRequest& request, int argc, char* argv[]) {
    const DirectoryLock lock(request.directory);
    if (lock.HeldByAnother()) {
        Say(stderr, lock.Problem());
        return 1;
    }
    if (!lock.Held()) Say(stderr, lock.Problem());
    auto valve = OpenValveOutput(request.port);
    if (!valve->IsOpen() || !valve->Problem().empty()) {
        Say(stderr, "выход на клапан " + request.portText + " не открыт: " + valve->Problem());
        return 1;
    }

    QCoreApplication application(argc, argv);
    if (TerminationSignalPending()) {
        Say(stderr, "прервано до первого импульса: клапан не открывался");
        return 1;
    }
    const WakeupLatencyLimit wakeupLatency(kValveWakeupLatency);
    ValveDriver driver(*valve);
    RequestPrecisePulses(driver);
    int status = 1;
    PulseRun run(driver, request.openMs, request.pulses, [&] {
        ShowProgress(run, request.openMs);
        if (!run.Ended()) return;
        if (::isatty(STDOUT_FILENO) == 1) std::printf("\n");
        if (!run.Problem().empty()) {
            Say(stderr, InterruptedText(run, "импульсы прерваны: " + run.Problem()));
        } else {
            std::printf("Импульсов дано: %d по %d мс. Измерьте объём в цилиндре и запишите "
                        "измерение как %d:ОБЪЁМ:%d.\n",
                        run.Given(), request.openMs, request.openMs, run.Given());
            status = 0;
        }
        QCoreApplication::quit();
    });
    const auto interrupt = [&](const char* why) {
        if (run.Ended()) return;
        run.Stop();
        if (::isatty(STDOUT_FILENO) == 1) std::printf("\n");
        Say(stderr, InterruptedText(run, why));
        QCoreApplication::quit();
    };

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, [&] { interrupt("прервано"); });
    SleepGuard sleepGuard(QDBusConnection::systemBus());
    QObject::connect(&sleepGuard, &SleepGuard::MaySleep,
                     [](const QString& detail) { Say(stderr, detail.toStdString()); });
    QObject::connect(&sleepGuard, &SleepGuard::SleepComing,
                     [&] { interrupt("компьютер засыпает"); });
    QObject::connect(&sleepGuard, &SleepGuard::ShutdownComing,
                     [&] { interrupt("компьютер выключается"); });
    sleepGuard.Start();

    run.Start();
    QCoreApplication::exec();
    return status;
}

}  // namespace otbor
