#include "app/crash_guard.h"

namespace otbor {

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
    if (guard.Problem().empty()) return;
    problems.Set(ProblemKind::kCrashGuard, QStringLiteral("Нет защиты от сбоя"),
                 QString::fromStdString(
                     "защита клапана не запущена (" + guard.Problem() +
                     "): если otbor аварийно завершится, клапан останется открытым до следующего "
                     "запуска; переустановите пакет otbor"));
}

}  // namespace otbor
