#include "report/report_rows.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>

#include "controller/commands.h"
#include "controller/control_state.h"
#include "controller/text_forms.h"
#include "report/csv_table.h"
#include "report/read_out.h"
#include "storage/log_event.h"
#include "storage/log_record.h"
#include "tests/support/fast_controller.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

using testing::ScratchDirectory;
using testing::FastController;

constexpr double kThreshold = 78;  // the fresh start's T2(1) and T2(2)

std::vector<LogEntry> Records(const std::string& log) {
    LogReader reader;
    reader.Feed(log);
    reader.Finish();
    EXPECT_EQ(reader.SkippedLines(), 0u);
    return reader.Records();
}

class ReportRowsTest : public ::testing::Test {
protected:
    void Periods(int count, double dephlegmator = 60, double packing = kThreshold) {
        for (int i = 0; i < count; ++i) column_.Period(dephlegmator, packing);
    }
    std::vector<ReportRow> Rows() {
        records_ = Records(column_.Log());
        return BuildReportRows(records_);
    }

    const ScratchDirectory dir_;
    FastController column_{dir_ / "temp.txt"};
    std::vector<LogEntry> records_;
};

TEST_F(ReportRowsTest, OpenTimePerPeriodAndRateFollowTheCycleSetting) {
    Periods(6 * 5);                     // five cycles of 5 + 1 periods at the threshold: 713 ms
    MoveSpinner(column_.State(), 0, 100);  // ten periods per cycle from now on
    Periods(11 * 4);
    const std::vector<ReportRow> rows = Rows();
    ASSERT_GE(rows.size(), 8u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(records_[i].operatingTime);
        EXPECT_EQ(rows[i].run, 1);
        ASSERT_TRUE(rows[i].openTimePerPeriod);
        EXPECT_DOUBLE_EQ(*rows[i].openTimePerPeriod, 713);
        EXPECT_EQ(rows[i].closure, Closure::None);
    }
    EXPECT_EQ(rows[1].periodsPerCycle, 5);
    EXPECT_EQ(rows.back().periodsPerCycle, 10);
    // The first full cycle at 713 ms: 6 periods of 0.69 ml or so in 15 s.
    ASSERT_TRUE(rows[2].takeOffRate);
    EXPECT_NEAR(*rows[2].takeOffRate, records_[2].cycleVolume / 15 * 3600, 1e-9);
    EXPECT_DOUBLE_EQ(records_[2].cycleVolume, 6 * 0.69);  // rounded after every period
    EXPECT_FALSE(rows[0].takeOffRate);  // the first record has no cycle before it
}

TEST_F(ReportRowsTest, ARecordAtTheCloseKeepsTheOpenTimeOfItsCycle) {
    Periods(6 * 3 + 2, 60, 78.15);  // 129.72 → 130 ms, then two periods into a cycle
    column_.Close();
    const std::vector<ReportRow> rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.back().openTimePerPeriod, 130);
    EXPECT_EQ(rows.back().periodsPerCycle, 5);
    // The periods since the last boundary: that one and the two after it, 0.13 ml each.
    ASSERT_TRUE(rows.back().takeOffRate);
    EXPECT_NEAR(*rows.back().takeOffRate, 3 * 0.13 / 7.5 * 3600, 1e-9);
}

TEST_F(ReportRowsTest, EveryClosedCycleIsNamedFromTheRecords) {
    Periods(6);
    Periods(6, kThreshold + 1);  // the dephlegmator above its threshold
    Periods(6, 0, 0);            // the logger wrote nothing
    Periods(6, 0, kThreshold);   // the dephlegmator's sensor missing
    Periods(6, kThreshold);      // at its threshold: the controller keeps the valve open
    Periods(6, 60, kThreshold + 0.4);  // the packing above threshold and tolerance
    Periods(6, 60, kThreshold + 0.3);  // at the tolerance: the law still opens
    Periods(6);
    const std::vector<ReportRow> rows = Rows();
    ASSERT_EQ(rows.size(), 8u);
    const Closure expected[] = {Closure::None,         Closure::DephlegmatorAbove, Closure::NoSensorData,
                                Closure::NoSensorData, Closure::None,              Closure::PackingAbove,
                                Closure::None,         Closure::None};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].closure, expected[i]) << i;
        EXPECT_EQ(rows[i].openTimePerPeriod == 0, expected[i] != Closure::None) << i;
    }
}

LogEvent EventAfter(std::size_t recordsBefore, const std::string& line) {
    std::optional<LogEvent> event = ReadLogEventLine(line);
    EXPECT_TRUE(event) << line;
    event->recordsBefore = recordsBefore;
    return *event;
}

// A cycle's records 15 s apart at the default setpoints, the dephlegmator cool.
std::vector<LogEntry> CycleRecords(std::size_t count, double packing) {
    std::vector<LogEntry> records(count);
    for (std::size_t i = 0; i < records.size(); ++i) {
        LogEntry& r = records[i];
        r.secondsOfDay = static_cast<int>(15 * (i + 1));
        r.third = 21.5;
        r.dephlegmator = 60;
        r.dephlegmatorThreshold = r.packingThreshold = kThreshold;
        r.packing = packing;
        r.tolerance = 0.3;
    }
    return records;
}

// The waits are known from the program's events alone, each decided at a boundary (or
// within the cycle its record opened), whose record it follows: from that record on to
// the last before the record its end follows. The heating's hold is the heating off
// until the permit ("heater-on", within a cycle: its record is still off), the column
// warming after it, off again from a new withdrawal's record. A record whose open time
// is not 0 is never closed: its pulses ran until the hold began within its cycle.
TEST(ReportRowsEventTest, TheProgramsWaitsNameTheCyclesTheyCover) {
    std::vector<LogEntry> records = CycleRecords(12, kThreshold);  // 15 s, 30 s, … 180 s
    records[4].openTimePerCycle = 5 * 713;
    for (std::size_t i = 5; i < records.size(); ++i) records[i].totalVolume = 2.08;  // record 4's pulses
    records[6].dephlegmator = kThreshold + 1;  // the records' own reason comes first
    const std::vector<LogEvent> events = {
        EventAfter(2, "#! 00:00:30 warm-up-wait колонна прогревается"),
        EventAfter(3, "#! 00:00:50 heater-on нагрев разрешён оператором"),  // no hold before it: nothing to end
        EventAfter(4, "#! 00:01:00 warm-up-wait-end ожидание прогрева колонны кончилось"),
        EventAfter(5, "#! 00:01:20 heater-off нагрев выключен оператором"),
        EventAfter(5, "#! 00:01:20 heater-hold нагрев не разрешён"),
        EventAfter(7, "#! 00:01:50 heater-hold ещё раз: ничего нового"),
        EventAfter(8, "#! 00:02:05 heater-on нагрев разрешён оператором"),
        EventAfter(10, "#! 00:02:30 heater-off линия изменена"),
        EventAfter(10, "#! 00:02:40 heater-on нагрев разрешён оператором"),
        EventAfter(12, "#! 00:03:00 heater-hold-end насадка прогрелась"),
    };
    const std::vector<ReportRow> rows = BuildReportRows(records, events);
    const Closure expected[] = {Closure::None,          Closure::WarmUpWait,        Closure::WarmUpWait,
                                Closure::None,          Closure::None,              Closure::HeaterStopped,
                                Closure::DephlegmatorAbove, Closure::HeaterStopped, Closure::WarmUpWait,
                                Closure::HeaterStopped, Closure::WarmUpWait,        Closure::None};
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].closure, expected[i]) << i;
        EXPECT_EQ(rows[i].shutFrom, i == 4 ? std::optional(80.0) : std::nullopt) << i;
    }
}

// A failing cooling names the cycles it shut: an overheating its readings showed (though
// the averages stayed under the threshold) from its start within a cycle to the record
// its end follows, which opens again; the water's stop within a cycle to the last record
// before its return.
TEST(ReportRowsEventTest, AFailingCoolingNamesTheCyclesItShut) {
    std::vector<LogEntry> records = CycleRecords(8, kThreshold);
    for (LogEntry& record : records) record.openTimePerCycle = 5 * 713;
    for (const std::size_t shut : {2, 3, 5, 6}) records[shut].openTimePerCycle = 0;
    const std::vector<LogEvent> events = {
        EventAfter(2, "#! 00:00:40 overheat температура дефлегматора 79 °C выше порога 78 °C два показания подряд"),
        EventAfter(5, "#! 00:01:15 overheat-end средняя температура дефлегматора 60 °C не выше порога 78 °C"),
        EventAfter(5, "#! 00:01:20 water-stopped расход воды охлаждения 0.1 л/мин ниже 0.3 л/мин дольше 2 с"),
        EventAfter(7, "#! 00:01:50 water-back расход воды охлаждения 0.9 л/мин не ниже 0.3 л/мин"),
    };
    const std::vector<ReportRow> rows = BuildReportRows(records, events);
    ASSERT_EQ(rows.size(), records.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool shut = i == 2 || i == 3 || i == 5 || i == 6;
        EXPECT_EQ(rows[i].closure, shut ? Closure::CoolingFailed : Closure::None) << i;
    }
    EXPECT_NE(CsvTable(records, rows, CsvForm::Scripts, events).find(",отказ охлаждения,"), std::string::npos);
}

// A power cut inside the wait's end leaves a torn line where the program stopped: the
// wait ends there, and the cycles the next start closes are named by their own reasons,
// wherever the line was cut.
TEST(ReportRowsEventTest, ATornEventEndsTheWaitsOfTheProgramThatStopped) {
    const std::vector<LogEntry> records = CycleRecords(6, kThreshold + 0.4);  // all closed
    const std::string end = LogEventLine("00:00:50", LogEventKind::WarmUpWaitEnded, "ожидание кончилось");
    for (std::size_t cut = kLogEventPrefix.size(); cut < end.size() - 2; ++cut) {
        SCOPED_TRACE(end.substr(0, cut));
        std::optional<LogEvent> torn = ReadLogEventLine(end.substr(0, cut), LineEnd::Cut);
        ASSERT_TRUE(torn);
        torn->recordsBefore = 4;
        const std::vector<LogEvent> events = {
            EventAfter(2, "#! 00:00:30 warm-up-wait колонна прогревается"),
            EventAfter(2, "#! 00:00:35 heater-hold нагрев не разрешён"), *torn};
        const std::vector<ReportRow> rows = BuildReportRows(records, events);
        ASSERT_EQ(rows.size(), records.size());
        EXPECT_EQ(rows[0].closure, Closure::PackingAbove);
        EXPECT_EQ(rows[1].closure, Closure::HeaterStopped);
        EXPECT_EQ(rows[2].closure, Closure::HeaterStopped);
        for (std::size_t i = 3; i < rows.size(); ++i) EXPECT_EQ(rows[i].closure, Closure::PackingAbove) << i;
    }
}

// A log of the version that let the law open after the heater was cut names nothing
// closed that opened: the 750 ms cycles after its "heater-off" are no closures.
TEST(ReportRowsEventTest, ACycleThatOpenedIsNeverNamedClosed) {
    std::vector<LogEntry> records = CycleRecords(4, kThreshold - 5);
    for (LogEntry& record : records) record.openTimePerCycle = 5 * 750;
    records[0].dephlegmator = kThreshold + 1;  // the law's own stop, as the record says
    records[0].openTimePerCycle = 0;
    const std::vector<LogEvent> events = {EventAfter(1, "#! 00:00:15 heater-off перегрев дефлегматора")};
    const std::vector<ReportRow> rows = BuildReportRows(records, events);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].closure, Closure::DephlegmatorAbove);
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].closure, Closure::None) << i;
    const std::string table = CsvTable(records, rows, CsvForm::Scripts, events);
    EXPECT_EQ(table.find(",нагрев выключен,"), std::string::npos) << table;
}

// The law compared the packing with the threshold the events "pressure-correction" say,
// from the record of the boundary each one follows until the next or the run's end,
// whatever the operator's threshold became meanwhile; the read-out says both.
TEST(ReportRowsEventTest, ThePressureCorrectedThresholdHoldsFromItsEventOn) {
    std::vector<LogEntry> records = CycleRecords(8, 77.85);
    records[5].packingThreshold = 78.2;  // a spinner's click
    records[6].beforeFirstPeriod = true;  // a restart
    const std::vector<LogEvent> events = {
        EventAfter(2, "#! 00:00:30 pressure-correction 77.50 °C — порог насадки 78.0 °C с поправкой −0.50 °C на "
                      "давление 993.5 гПа (при уставке — 1013.0 гПа)"),
        // Only a correction's text begins with the threshold.
        EventAfter(2, "#! 00:00:31 future-kind 79.00 °C — событие более новой версии"),
        EventAfter(3, "#! 00:00:45 pressure-correction поправка непонятна"),
        EventAfter(4, "#! 00:01:00 pressure-correction 77.80 °C — порог насадки 78.0 °C с поправкой −0.20 °C на "
                      "давление 1005.3 гПа (при уставке — 1013.0 гПа)"),
    };
    const std::vector<ReportRow> rows = BuildReportRows(records, events);
    const double thresholds[] = {78, 77.5, 77.5, 77.8, 77.8, 78.0, 78, 78};
    ASSERT_EQ(rows.size(), std::size(thresholds));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(rows[i].packingThreshold, thresholds[i], 1e-9);
        // 77.85 °C is above 77.5 °C by more than the tolerance.
        EXPECT_EQ(rows[i].closure, thresholds[i] == 77.5 ? Closure::PackingAbove : Closure::None);
    }
    const QString corrected = ReadOutText(records[1], rows[1], {});
    EXPECT_NE(corrected.indexOf("порог 77.50 (78.0 с поправкой на давление), допуск 0.3"), -1) << corrected.toStdString();
    EXPECT_NE(corrected.indexOf("Клапан закрыт: насадка выше порога и допуска"), -1) << corrected.toStdString();
    const QString plain = ReadOutText(records[0], rows[0], {});
    EXPECT_NE(plain.indexOf("порог 78.0, допуск 0.3"), -1) << plain.toStdString();
}

// An event sits at its own time on the run's axis, even when the day's clock passed
// midnight between it and its record; one before the first record goes with that.
TEST(ReportRowsEventTest, EventsArePlacedOnTheirRunsTimeAxis) {
    std::vector<LogEntry> records(3);
    const int times[] = {86390, 5, 20};  // 23:59:50, then over midnight
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].secondsOfDay = times[i];
        records[i].third = 21.5;
        records[i].totalVolume = static_cast<double>(i);
    }
    const std::vector<LogEvent> events = {
        EventAfter(0, "#! 0 old-readings при запуске"),
        EventAfter(1, "#! 23:59:58 overheat перед полуночью"),
        EventAfter(2, "#! 00:00:10 overheat-end после"),
        EventAfter(3, "#! 00:00:30 heater-off после последней записи"),
    };
    const std::vector<ReportRow> rows = BuildReportRows(records, events);
    const std::vector<ReportEvent> placed = PlaceEvents(records, rows, events);
    ASSERT_EQ(placed.size(), events.size());
    const double expected[] = {86390, 86398, 86410, 86430};
    for (std::size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(placed[i].event, i);
        EXPECT_EQ(placed[i].run, 1);
        EXPECT_DOUBLE_EQ(placed[i].seconds, expected[i]) << i;
    }
    EXPECT_TRUE(PlaceEvents({}, {}, events).empty());
}

TEST_F(ReportRowsTest, TheOperatingTimeGoesOnPastMidnightOfItsClock) {
    column_.State().cici = "34530";  // 23:58:45 of operating time
    Periods(6 * 8);
    const std::vector<ReportRow> rows = Rows();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_LT(records_.back().secondsOfDay, 120);  // the clock has started again
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].run, 1);
        EXPECT_NEAR(rows[i].seconds - rows[i - 1].seconds, 15, 1) << i;  // shown to the second
        EXPECT_TRUE(rows[i].takeOffRate) << i;
    }
    EXPECT_GT(rows.back().seconds, 24 * 3600);
}

TEST_F(ReportRowsTest, AResetOrAFreshStartBeginsANewRun) {
    Periods(6 * 30);  // 7.5 minutes
    ResetStatistics(column_.State());
    Periods(6 * 3);
    FastController fresh(dir_ / "temp.txt");  // started without a state file
    fresh.Close();
    fresh.Period(60, kThreshold);
    for (int i = 0; i < 12; ++i) fresh.Period(60, kThreshold);
    records_ = Records(column_.Log() + fresh.Log());
    const std::vector<ReportRow> rows = BuildReportRows(records_);

    std::vector<int> runs;
    for (const ReportRow& row : rows) runs.push_back(row.run);
    std::vector<int> expected(30, 1);
    expected.insert(expected.end(), 3, 2);
    expected.insert(expected.end(), 3, 3);  // "0", then two boundaries
    EXPECT_EQ(runs, expected);
    EXPECT_LT(rows[30].seconds, 60);  // the new run starts near zero
    EXPECT_FALSE(rows[30].takeOffRate);
    EXPECT_DOUBLE_EQ(rows[33].seconds, 0);
}

// A record as the log writer makes it, at the shortest cycle (5 + 1 periods).
struct Written {
    const char* La;
    double ml;
    double mlcikl;
    int otkr = 750;
};

std::vector<LogEntry> RecordsOf(const std::vector<Written>& written) {
    std::string log;
    for (const Written& w : written) {
        ControlState state;
        state.La = w.La;
        state.T3 = "21.5";
        state.T[1] = "60";
        state.T[2] = "78.1";
        state.ml = NumberText(w.ml);
        state.mlcikl = NumberText(w.mlcikl);
        state.otkr = std::to_string(w.otkr);
        log += LogRecord(state);
    }
    return Records(log);
}

constexpr double kFullCycle = 6 * 0.73;  // six periods at 750 ms

// A sleep's record and the boundary's after it carry the same cycle volume; a close's
// record announces the open time of a cycle the valve then sat out. The total volume
// counts each period once.
TEST(ReportRowsVolumeTest, EveryMillilitreCountsOnceWhateverTheRecords) {
    const std::vector<LogEntry> records = RecordsOf({
        {"00:00:15", kFullCycle, kFullCycle},
        {"00:00:30", 2 * kFullCycle, kFullCycle},
        {"00:00:35", 2 * kFullCycle + 1.46, 1.46, 0},  // asleep two periods into a cycle
        {"00:00:45", 2 * kFullCycle + 1.46, 1.46},     // awake, shut until this boundary
        {"00:01:00", 3 * kFullCycle + 1.46, kFullCycle},
        {"00:01:08", 3 * kFullCycle + 2.92, 1.46},    // closed two periods in
        {"00:01:23", 3 * kFullCycle + 2.92, 0},       // started again, shut a cycle
        {"00:01:38", 4 * kFullCycle + 2.92, kFullCycle},
    });
    const std::vector<ReportRow> rows = BuildReportRows(records);
    ASSERT_EQ(rows.size(), 8u);
    double counted = 0;
    for (const ReportRow& row : rows) {
        SCOPED_TRACE(records[row.record].operatingTime);
        EXPECT_EQ(row.run, 1);
        counted += row.volumeSincePrevious.value_or(0);
        if (row.takeOffRate) {
            EXPECT_LE(*row.takeOffRate, 1051.2 + 1e-9);
        }
    }
    EXPECT_NEAR(counted, records.back().totalVolume - records.front().totalVolume, 1e-9);
    EXPECT_NEAR(*rows[1].takeOffRate, 1051.2, 1e-9);
    EXPECT_NEAR(*rows[2].takeOffRate, 1051.2, 1e-9);  // the two periods before the sleep
    EXPECT_EQ(*rows[3].takeOffRate, 0);
    EXPECT_EQ(*rows[6].takeOffRate, 0);
    const bool shut[] = {false, false, true, false, false, true, false, false};
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].shutUntilNext, shut[i]) << i;
}

// A restored start, then a statistics reset before its first boundary: the total
// falls from the restored 100 ml to the new cycle's, and the time goes on from zero as
// the start's record does, so the run seems to go on. What fell is no take-off.
TEST(ReportRowsVolumeTest, AResetInsideTheFirstCycleCountsNoNegativeVolume) {
    const std::vector<LogEntry> records = RecordsOf({
        {"0", 100, 0, 0},
        {"00:00:15", kFullCycle, kFullCycle},
        {"00:00:30", 2 * kFullCycle, kFullCycle},
    });
    const std::vector<ReportRow> rows = BuildReportRows(records);
    ASSERT_EQ(rows.size(), 3u);
    for (const ReportRow& row : rows) {
        SCOPED_TRACE(records[row.record].operatingTime);
        EXPECT_GE(row.volumeSincePrevious.value_or(0), 0);
        EXPECT_GE(row.takeOffRate.value_or(0), 0);
    }
    EXPECT_NEAR(rows[2].volumeSincePrevious.value_or(-1), kFullCycle, 1e-9);
}

// The operating time's clock starts again at midnight; the run goes on, however often.
TEST(ReportRowsRunTest, MidnightsAndRepeatedTimesKeepTheRun) {
    const std::vector<LogEntry> records = RecordsOf({
        {"23:59:50", 500, 0, 0},
        {"00:00:05", 500, 0, 0},  // past midnight, the valve shut: the same volume
        {"12:00:00", 900, 4.38},
        {"23:59:55", 1200, 4.38},
        {"00:00:10", 1204.38, 4.38},
        {"00:00:10", 1204.38, 4.38},  // a sleep's record, then the close's at the same time
        {"00:00:25", 1204.38, 0},
    });
    const std::vector<ReportRow> rows = BuildReportRows(records);
    ASSERT_EQ(rows.size(), 7u);
    const double day = 24 * 3600;
    const double seconds[] = {day - 10, day + 5, 1.5 * day, 2 * day - 5, 2 * day + 10, 2 * day + 10, 2 * day + 25};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].run, 1) << i;
        EXPECT_DOUBLE_EQ(rows[i].seconds, seconds[i]) << i;
    }
    EXPECT_FALSE(rows[5].takeOffRate);  // no time between the two
    EXPECT_EQ(rows[5].volumeSincePrevious, 0);
}

// The run program's stages from its `stage` events: each record carries the stage it
// falls in, and while the program drives the valve a shut cycle is the program's, not the
// law's; once it is stopped the law's reasons hold again.
TEST_F(ReportRowsTest, RecordsCarryTheRunProgramsStageAndItsClosures) {
    std::string events;  // the log with the event lines put where they were written
    std::size_t written = 0;
    const auto event = [&](LogEventKind kind, const std::string& text) {
        events += column_.Log().substr(written);
        written = column_.Log().size();
        events += LogEventLine(column_.State().La, kind, text);
    };
    Periods(12);
    event(LogEventKind::Stage, "Стабилизация: пар дошёл до насадки: 74.4 °C");
    Periods(12, 60, kThreshold + 0.4);  // the valve shut, as the program holds it
    event(LogEventKind::Stage, "Головы: насадка неизменна 10 мин после 30 мин на себя");
    Periods(12);
    event(LogEventKind::ProgramStopped, "прогон прекращён оператором");
    Periods(12, 60, kThreshold + 0.4);
    events += column_.Log().substr(written);

    LogReader reader;
    reader.Feed(events);
    reader.Finish();
    const std::vector<ReportRow> rows = BuildReportRows(reader.Records(), reader.Events());
    ASSERT_EQ(rows.size(), 8u);
    const struct {
        const char* stage;
        Closure closure;
    } expected[] = {
        {"", Closure::None},
        {"", Closure::None},
        {"Стабилизация", Closure::ProgramHeld},
        {"Стабилизация", Closure::ProgramHeld},
        {"Головы", Closure::None},
        {"Головы", Closure::None},
        {"", Closure::PackingAbove},
        {"", Closure::PackingAbove},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].stage, expected[i].stage);
        EXPECT_EQ(rows[i].closure, expected[i].closure);
    }
    const std::string csv = CsvTable(reader.Records(), rows, CsvForm::Scripts, reader.Events());
    EXPECT_NE(csv.find(",Стабилизация\r\n"), std::string::npos) << csv;
}

}  // namespace
}  // namespace otbor
