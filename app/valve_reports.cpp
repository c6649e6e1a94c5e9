#include "app/valve_reports.h"

namespace otbor {
namespace {

EarlyExit NotOpened(const std::string& what, const std::string& portText,
                    const ValveOutput& output) {
    return {"otbor: " + what + " " + portText + " не открыт: " + output.Problem() + "\n", 1};
}

}  // namespace

std::optional<EarlyExit> PortRefusal(const Options& options, const ValveOutput& valve) {
    if (options.port.kind == PortKind::kAuto || options.port.kind == PortKind::kNone ||
        valve.IsOpen()) {
        return std::nullopt;
    }
    return NotOpened("выход на клапан", options.portText, valve);
}

std::optional<EarlyExit> HeaterRefusal(const Options& options, const ValveOutput* heater) {
    if (heater == nullptr || heater->IsOpen()) return std::nullopt;
    return NotOpened("выход разрешения нагрева", options.heaterText, *heater);
}

std::optional<ValveProblem> ValveProblemOf(PortKind kind, const ValveStatus& valve) {
    const QString detail = QString::fromStdString(valve.problem);
    if (kind == PortKind::kNone) {
        return ValveProblem{ProblemKind::kValveSimulated, QStringLiteral("Клапан отключён"), detail};
    }
    if (kind == PortKind::kTrace) {
        if (!detail.isEmpty()) {
            return ValveProblem{ProblemKind::kValve, QStringLiteral("Ошибка трассировки"), detail};
        }
        return ValveProblem{
            ProblemKind::kValveSimulated, QStringLiteral("Имитация клапана"),
            QStringLiteral("клапан не управляется: вывод порта идёт в файл трассировки")};
    }
    if (!valve.open) {
        return ValveProblem{ProblemKind::kValve, QStringLiteral("Клапан не подключён"), detail};
    }
    if (!detail.isEmpty()) {
        return ValveProblem{ProblemKind::kValve, QStringLiteral("Ошибка порта клапана"), detail};
    }
    return std::nullopt;
}

}  // namespace otbor
