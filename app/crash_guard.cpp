#include "app/crash_guard.h"

namespace otbor {
namespace {

const QString kNoGuard = QStringLiteral("Нет защиты от сбоя");

}  // namespace

std::vector<std::string> GuardedPortSpecs(const Options& options, const ValveOutput& valve) {
    std::vector<std::string> specs;
    if (options.port.kind != PortKind::kAuto) {
        specs.push_back(options.portText);
    } else if (valve.IsOpen()) {  // auto found the parallel port
        specs.push_back("ppdev:" + std::string(kDefaultParallelPort));
    }
    // De-energised, the heater's line stops the heating as the valve's closes the valve.
    if (options.heater.kind != PortKind::kNone) specs.push_back(options.heaterText);
    return specs;
}

void ReportGuard(const OutputGuard& guard, OperatorProblems& problems) {
    const std::string& problem = guard.Problem();
    std::string detail;
    switch (guard.CurrentState()) {
    case OutputGuard::State::kNothingToGuard:
    case OutputGuard::State::kWatching: break;
    case OutputGuard::State::kNotStarted:
        detail = "защита клапана не запущена (" + problem +
                 "): если otbor аварийно завершится или зависнет, клапан останется открытым до "
                 "следующего запуска; переустановите пакет otbor";
        break;
    case OutputGuard::State::kReplacing:
        detail = "защита клапана не работает (" + problem +
                 "): пока новая не следит, клапан останется открытым, если otbor аварийно "
                 "завершится или зависнет";
        break;
    }
    if (detail.empty()) {
        problems.Clear(ProblemKind::kCrashGuard);
    } else {
        problems.Set(ProblemKind::kCrashGuard, kNoGuard, QString::fromStdString(detail));
    }
}

GuardHeartbeat::GuardHeartbeat(OutputGuard& guard, OperatorProblems& problems)
    : guard_(guard), problems_(problems) {
    ReportGuard(guard_, problems_);
    WatchDiskWaits(this);
}

GuardHeartbeat::~GuardHeartbeat() { WatchDiskWaits(nullptr); }

void GuardHeartbeat::AtPeriod() {
    guard_.Keep();
    ReportGuard(guard_, problems_);
    beating_ = true;
    guard_.TellAlive();
}

void GuardHeartbeat::AtRest() {
    beating_ = false;
    guard_.TellResting();
}

void GuardHeartbeat::DiskWaitBegins() {
    if (beating_) guard_.TellDiskWait();
}

void GuardHeartbeat::DiskWaitEnded() {
    if (beating_) guard_.TellAlive();
}

std::string HangEventText(const HangRecord& record) {
    const std::string how = record.inDiskWrite ? "запись на диск не кончилась за " : "без признаков жизни ";
    const std::string when = record.when.empty() ? "(время не записано)" : record.when;
    return "программа otbor зависла (" + how + std::to_string(record.silentSeconds) +
           " с) и была остановлена защитой otbor-guard " + when + ": клапан закрыт, нагрев выключен";
}

void ShowHangAtLastRun(const HangRecord& record, OperatorProblems& problems) {
    const QString title = QStringLiteral("Программа зависала");
    problems.Set(ProblemKind::kHungStopped, title,
                 QString::fromStdString(HangEventText(record)) +
                     QStringLiteral("; проверьте колонну и клапан, нагрев разрешите снова, если он "
                                    "нужен; «Понятно» убирает эту строку"),
                 ProblemAction{QStringLiteral("Понятно"), QStringLiteral("Понятно: программа зависала"),
                               [&problems] { problems.Clear(ProblemKind::kHungStopped); }});
}

}  // namespace otbor
