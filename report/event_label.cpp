#include "report/event_label.h"

namespace otbor {

QString EventLabel(const LogEvent& event) {
    switch (event.kind) {
        case LogEventKind::DephlegmatorOverheated: return "перегрев дефлегматора";
        case LogEventKind::DephlegmatorCooled: return "дефлегматор остыл";
        case LogEventKind::HeaterStopped: return "нагрев выключен";
        case LogEventKind::HeaterPermitted: return "нагрев разрешён";
        case LogEventKind::OldReadingsDropped: return "старые показания отброшены";
        case LogEventKind::WarmUpWaitStarted: return "ожидание прогрева";
        case LogEventKind::WarmUpWaitEnded: return "прогрев закончен";
        case LogEventKind::PressureCorrection: return "поправка на давление";
        case LogEventKind::CoolingWaterStopped: return "нет воды охлаждения";
        case LogEventKind::CoolingWaterBack: return "вода охлаждения есть";
        case LogEventKind::HeaterHold: return "закрыт без нагрева";
        case LogEventKind::HeaterHoldEnded: return "колонна снова прогрета";
        case LogEventKind::StoppedHung: return "программа зависала";
        case LogEventKind::Stage: return "стадия";
        case LogEventKind::ProgramPaused: return "прогон на паузе";
        case LogEventKind::ProgramResumed: return "прогон продолжен";
        case LogEventKind::ProgramStopped: return "прогон прекращён";
        case LogEventKind::Torn: return "запись события оборвана";
        case LogEventKind::Other: break;
    }
    return QString::fromStdString(event.kindName);
}

std::vector<ChartEvent> ChartEventsOfRun(const LogReader& reader, const std::vector<ReportRow>& rows,
                                         const std::vector<ReportRow>& shown, const TimeRange& range) {
    std::vector<ChartEvent> events;
    if (shown.empty()) return events;
    for (const ReportEvent& placed : PlaceEvents(reader.Records(), rows, reader.Events())) {
        if (placed.run != shown.front().run || !range.Contains(placed.seconds)) continue;
        const LogEvent& event = reader.Events()[placed.event];
        events.push_back({placed.seconds, EventLabel(event), QString::fromStdString(event.text)});
    }
    return events;
}

}  // namespace otbor
