#include "app/valve_reports.h"

namespace otbor {

std::optional<EarlyExit> PortRefusal(const Options& options, const ValveOutput& valve) {
    if (options.port.kind == PortKind::kAuto || options.port.kind == PortKind::kNone ||
        valve.IsOpen()) {
        return std::nullopt;
    }
    return EarlyExit{"otbor: выход на клапан " + options.portText + " не открыт: " +
                         valve.Problem() + "\n",
                     1};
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
