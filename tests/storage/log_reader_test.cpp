#include "storage/log_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/durable_directory.h"
#include "storage/log_event.h"
#include "storage/log_record.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

// A state as the controller holds it at a cycle boundary.
ControlState BoundaryState(const std::string& La, const std::string& packing, const std::string& ml) {
    ControlState state;
    state.La = La;
    state.T[1] = "64.125";
    state.T[2] = packing;
    state.T3 = "21.5";
    state.otkr = "713";
    state.mlcikl = "4.16";
    state.ml = ml;
    return state;
}

std::string Record(const std::string& La, const std::string& packing = "78.012",
                   const std::string& ml = "12.47") {
    return LogRecord(BoundaryState(La, packing, ml));
}

std::string RecordWithNote(const std::string& La, const std::string& note) {
    ControlState state = BoundaryState(La, "78.012", "12.47");
    state.Ch = true;
    state.Text = note;
    return LogRecord(state);
}

std::vector<LogEntry> ReadAll(const std::string& log, std::size_t* skipped = nullptr) {
    LogReader reader;
    reader.Feed(log);
    reader.Finish();
    if (skipped) *skipped = reader.SkippedLines();
    return reader.Records();
}

TEST(LogReaderTest, ReadsBackEveryFieldTheWriterWrote) {
    ControlState state = BoundaryState("01:02:03", "78.456", "1234.5");
    state.T2[0] = "6";
    state.V[0] = 60;
    state.T2[1] = "79.5";
    state.T2[2] = "78.1";
    state.T2[3] = "0.4";
    const std::vector<LogEntry> records = ReadAll(LogRecord(state));
    ASSERT_EQ(records.size(), 1u);
    const LogEntry& r = records[0];
    EXPECT_EQ(r.operatingTime, "01:02:03");
    EXPECT_EQ(r.secondsOfDay, 3723);
    EXPECT_FALSE(r.beforeFirstPeriod);
    EXPECT_DOUBLE_EQ(r.dephlegmator, 64.125);
    EXPECT_DOUBLE_EQ(r.dephlegmatorThreshold, 79.5);
    EXPECT_DOUBLE_EQ(r.packing, 78.456);
    EXPECT_DOUBLE_EQ(r.packingThreshold, 78.1);
    EXPECT_DOUBLE_EQ(r.tolerance, 0.4);
    ASSERT_TRUE(r.third.has_value());
    EXPECT_DOUBLE_EQ(*r.third, 21.5);
    EXPECT_DOUBLE_EQ(r.openTimePerCycle, 6 * 713);
    EXPECT_DOUBLE_EQ(r.cycleVolume, 4.16);
    EXPECT_DOUBLE_EQ(r.totalVolume, 1234.5);
    EXPECT_EQ(r.note, "");
}

TEST(LogReaderTest, TheFirstRecordOfAFreshStart) {
    const std::vector<LogEntry> records = ReadAll(LogRecord(ControlState{}));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].beforeFirstPeriod);
    EXPECT_FALSE(records[0].third.has_value());  // an empty field before the first cycle
    EXPECT_DOUBLE_EQ(records[0].packing, 55);
}

TEST(LogReaderTest, AFieldLongerThanItsZonePushesTheRestAlong) {
    const std::vector<LogEntry> records = ReadAll(Record("23:59:59", "78.012", "1234567890.25"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_DOUBLE_EQ(records[0].totalVolume, 1234567890.25);
}

struct LogCase {
    const char* name;
    std::string log;
    std::vector<std::string> times;  // field 1 of every record read
    std::vector<std::string> notes;  // the note of every record read
    std::size_t skipped;
};

// A record whose line, without its line end, is `length` bytes long.
std::string RecordOfLength(const std::string& La, std::size_t length) {
    return RecordWithNote(La, std::string(length - 140, 'x'));
}

std::string WithoutLineEnd(const std::string& record) {
    return record.substr(0, record.size() - 2);
}

std::vector<LogCase> LogCases() {
    const std::string cut = Record("00:00:45").substr(0, 40);  // a power cut mid-write
    const std::string longest = std::string(LogReader::kMaxLineLength - 140, 'x');
    return {
        {"plain records", Record("00:00:15") + Record("00:00:30"), {"00:00:15", "00:00:30"},
         {"", ""}, 0},
        {"a note of three lines", RecordWithNote("00:00:15", "колонна\nвышла\r\nна режим") +
                                      Record("00:00:30"),
         {"00:00:15", "00:00:30"}, {"колонна\nвышла\nна режим", ""}, 0},
        {"a note that starts and ends with a line break",
         RecordWithNote("00:00:15", "\nсмена\n") + Record("00:00:30"),
         {"00:00:15", "00:00:30"}, {"\nсмена\n", ""}, 0},
        {"a note line that begins with a time",
         RecordWithNote("00:00:15", "долил воду\n12:00:00 проверить") + Record("00:00:30"),
         {"00:00:15", "00:00:30"}, {"долил воду\n12:00:00 проверить", ""}, 0},
        {"the 24-hour wrap", Record("23:59:45") + Record("00:00:00") + Record("00:00:15"),
         {"23:59:45", "00:00:00", "00:00:15"}, {"", "", ""}, 0},
        {"a statistics reset", Record("05:00:00") + Record("00:00:15", "78.012", "0.69"),
         {"05:00:00", "00:00:15"}, {"", ""}, 0},
        {"foreign lines before the first record",
         "журнал колонны\r\n\r\n" + Record("00:00:15"), {"00:00:15"}, {""}, 2},
        {"a record cut short and the next written after it on the same line",
         Record("00:00:30") + cut + Record("00:00:50") + Record("00:01:05"),
         {"00:00:30", "00:01:05"}, {"", ""}, 1},
        {"a record cut short by the end of the file", Record("00:00:30") + cut,
         {"00:00:30"}, {""}, 1},
        {"a last record without its line end is whole once it reaches the note",
         Record("00:00:30") + RecordWithNote("00:00:45", "конец").substr(0, 140 + 10),
         {"00:00:30", "00:00:45"}, {"", "конец"}, 0},
        {"a damaged line ends the note before it",
         RecordWithNote("00:00:15", "заметка") + "12:00:00      55.0\r\nхвост\r\n" +
             Record("00:00:30"),
         {"00:00:15", "00:00:30"}, {"заметка", ""}, 2},
        {"an event ends the note before it",
         RecordWithNote("00:00:15", "заметка") +
             LogEventLine("00:00:20", LogEventKind::HeaterStopped, "перегрев") + "хвост\r\n" +
             Record("00:00:30"),
         {"00:00:15", "00:00:30"}, {"заметка", ""}, 1},
        {"a note line that would read as an event stays the note's",
         RecordWithNote("00:00:15", "заметка\n#! 00:00:20 heater-off нет") + Record("00:00:30"),
         {"00:00:15", "00:00:30"}, {"заметка\n #! 00:00:20 heater-off нет", ""}, 0},
        {"a damaged line with a negative reading ends the note before it",
         RecordWithNote("00:00:15", "заметка") + "12:00:00      -5.0\r\nхвост\r\n" +
             Record("00:00:30"),
         {"00:00:15", "00:00:30"}, {"заметка", ""}, 2},
        {"an impossible time", Record("00:00:15") + Record("24:00:00") + Record("00:61:00"),
         {"00:00:15"}, {""}, 2},
        // The writer ends a line cut by a power cut before it writes the next record.
        {"a record cut inside its time", Record("00:00:30") + "00:00:4\r\n" + Record("00:00:50"),
         {"00:00:30", "00:00:50"}, {"", ""}, 1},
        {"a record cut after its time", RecordWithNote("00:00:30", "заметка") +
                                            "00:00:45    \r\n" + Record("00:00:50"),
         {"00:00:30", "00:00:50"}, {"заметка", ""}, 1},
        {"a fresh start's record cut after its time", Record("00:00:30") + "0\r\n" +
                                                          Record("00:00:50"),
         {"00:00:30", "00:00:50"}, {"", ""}, 1},
        {"a record cut inside its time by the end of the file", Record("00:00:30") + "00:0",
         {"00:00:30"}, {""}, 1},
        {"a record cut at its first zone's end by the end of the file",
         Record("00:00:30") + Record("00:00:45").substr(0, 14), {"00:00:30"}, {""}, 1},
        {"a last record cut inside the total volume", Record("00:00:30") +
                                                          Record("00:00:45").substr(0, 132),
         {"00:00:30"}, {""}, 1},
        {"a last record cut after the total volume, before the note",
         Record("00:00:30") + Record("00:00:45").substr(0, 139), {"00:00:30"}, {""}, 1},
        {"a last record cut at the note's column", Record("00:00:30") +
                                                       Record("00:00:45").substr(0, 140),
         {"00:00:30", "00:00:45"}, {"", ""}, 0},
        {"zeros a power cut left in the log",
         Record("00:00:30") + std::string(40, '\0') + "\r\n" + Record("00:00:50") +
             std::string(150, '\0'),
         {"00:00:30", "00:00:50"}, {"", ""}, 2},
        {"control characters and broken characters are no note",
         RecordWithNote("00:00:30", "заметка") + "звонок\x07\r\n" + "\xD0\r\n" +
             Record("00:00:50") + "a\rb\r\n" + Record("00:01:05"),
         {"00:00:30", "00:00:50", "00:01:05"}, {"заметка", "", ""}, 3},
        {"a record whose note holds a control character",
         WithoutLineEnd(Record("00:00:30")) + "x\x01y\r\n" + Record("00:00:50"),
         {"00:00:50"}, {""}, 1},
        {"tabs and a pasted control character in a note",
         RecordWithNote("00:00:30", "звонок\x07\n\tконец\t") + Record("00:00:50"),
         {"00:00:30", "00:00:50"}, {"звонок \n\tконец\t", ""}, 0},
        {"a line of the longest length", RecordOfLength("00:00:30", LogReader::kMaxLineLength) +
                                              Record("00:00:50"),
         {"00:00:30", "00:00:50"}, {longest, ""}, 0},
        {"a line one byte longer", RecordOfLength("00:00:30", LogReader::kMaxLineLength + 1) +
                                       Record("00:00:50"),
         {"00:00:50"}, {""}, 1},
        {"a line one byte longer ended by LF alone",
         WithoutLineEnd(RecordOfLength("00:00:30", LogReader::kMaxLineLength + 1)) + "\n" +
             Record("00:00:50"),
         {"00:00:50"}, {""}, 1},
        {"a last line of the longest length without a line end",
         WithoutLineEnd(RecordOfLength("00:00:30", LogReader::kMaxLineLength)) + "\r",
         {"00:00:30"}, {longest}, 0},
    };
}

TEST(LogReaderTest, RecordsNotesAndSkippedLines) {
    for (const LogCase& c : LogCases()) {
        std::size_t skipped = 0;
        const std::vector<LogEntry> records = ReadAll(c.log, &skipped);
        std::vector<std::string> times, notes;
        for (const LogEntry& r : records) {
            times.push_back(r.operatingTime);
            notes.push_back(r.note);
        }
        EXPECT_EQ(times, c.times) << c.name;
        EXPECT_EQ(notes, c.notes) << c.name;
        EXPECT_EQ(skipped, c.skipped) << c.name;
    }
}

// A power cut may stop a record's write after any byte; the next save ends that line
// before its own record (as DurableDirectory::Append does). The torn record is never
// read as a whole one with smaller numbers: it is skipped until its note's column, and
// read with all its fields from there on.
TEST(LogReaderTest, ARecordTornAtAnyByteAndEndedByTheNextSave) {
    ControlState state = BoundaryState("05:02:05", "78.012", "1248.5");
    state.Ch = true;
    state.Text = "конец";
    const std::string torn = LogRecord(state);
    const std::vector<LogEntry> whole = ReadAll(torn);
    ASSERT_EQ(whole.size(), 1u);
    const std::size_t noteColumn = torn.find("конец");

    for (std::size_t cut = 0; cut < torn.size(); ++cut) {
        const std::string kept = torn.substr(0, cut);
        const std::string lineEnd = kept.empty() ? "" : kept.ends_with('\r') ? "\n" : "\r\n";
        const std::vector<LogEntry> records =
            ReadAll(Record("05:01:50") + kept + lineEnd + Record("05:02:20"));

        ASSERT_GE(records.size(), 2u) << "cut after " << cut;
        EXPECT_EQ(records.front().operatingTime, "05:01:50") << "cut after " << cut;
        EXPECT_EQ(records.back().operatingTime, "05:02:20") << "cut after " << cut;
        const bool insideCharacter = (static_cast<unsigned char>(torn[cut]) & 0xC0) == 0x80;
        const bool readable = cut >= noteColumn && !insideCharacter;
        ASSERT_EQ(records.size(), readable ? 3u : 2u) << "cut after " << cut;
        if (!readable) continue;
        const LogEntry& read = records[1];
        EXPECT_DOUBLE_EQ(read.totalVolume, whole[0].totalVolume) << "cut after " << cut;
        EXPECT_DOUBLE_EQ(read.cycleVolume, whole[0].cycleVolume) << "cut after " << cut;
        EXPECT_TRUE(whole[0].note.starts_with(read.note)) << "cut after " << cut;
    }
}

// The ends of an episode, whose kind words begin like its start's. A power cut may stop
// the line's write after any byte; the next save (the writer's own append) ends that
// line before its record. What is left is never read as another kind: it is a torn
// event where the program stopped, whole only once all but its LF was written.
TEST(LogReaderTest, AnEventTornAtAnyByteAndEndedByTheNextSave) {
    const std::string lines[] = {
        LogEventLine("05:02:05", LogEventKind::WarmUpWaitEnded, "ожидание прогрева колонны кончилось"),
        LogEventLine("05:02:05", LogEventKind::DephlegmatorCooled,
                     "средняя температура дефлегматора 70.1 °C не выше порога 78 °C"),
    };
    const std::size_t timeEnd = std::string("#! 05:02:05 ").size();
    for (const std::string& line : lines) {
        const LogEventKind whole = ReadLogEventLine(line.substr(0, line.size() - 2))->kind;
        for (std::size_t cut = 0; cut < line.size(); ++cut) {
            SCOPED_TRACE(line.substr(0, cut));
            const testing::ScratchDirectory dir;
            testing::WriteFile(dir / "mylog.log", Record("05:01:50") + line.substr(0, cut));
            ASSERT_FALSE(DurableDirectory(dir.Path()).Append("mylog.log", Record("05:02:20")));
            LogReader reader;
            reader.Feed(testing::ReadFile(dir / "mylog.log"));
            reader.Finish();

            ASSERT_EQ(reader.Records().size(), 2u);
            if (cut < kLogEventPrefix.size()) {
                EXPECT_TRUE(reader.Events().empty()) << "no event begun";
                continue;
            }
            ASSERT_EQ(reader.Events().size(), 1u);
            const LogEvent& event = reader.Events()[0];
            EXPECT_EQ(event.recordsBefore, 1u);
            EXPECT_EQ(event.kind, cut == line.size() - 1 ? whole : LogEventKind::Torn);
            EXPECT_EQ(event.operatingTime, cut >= timeEnd ? "05:02:05" : "");
            if (event.kind == LogEventKind::Torn && cut >= timeEnd) {
                EXPECT_EQ(event.text, line.substr(timeEnd, cut - timeEnd)) << "what was left after the time";
            }
        }
    }
}

// Older versions ended a torn line by CR LF, as if whole: the kind is still never read
// from a word cut short, and a cut inside the text leaves the kind it follows.
TEST(LogReaderTest, AnEventTornAndEndedByCrLfIsNeverAnotherKind) {
    const std::string line =
        LogEventLine("05:02:05", LogEventKind::WarmUpWaitEnded, "ожидание прогрева колонны кончилось");
    const std::size_t timeEnd = std::string("#! 05:02:05 ").size();
    const std::size_t textStart = line.find("ожидание");
    for (std::size_t cut = 2; cut < line.size() - 2; ++cut) {
        SCOPED_TRACE(line.substr(0, cut));
        LogReader reader;
        reader.Feed(Record("05:01:50") + line.substr(0, cut) + "\r\n" + Record("05:02:20"));
        ASSERT_EQ(reader.Records().size(), 2u);
        const bool insideCharacter = (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80;
        if (cut <= timeEnd || insideCharacter) {
            EXPECT_TRUE(reader.Events().empty()) << "no event begun: a damaged line";
            continue;
        }
        ASSERT_EQ(reader.Events().size(), 1u);
        EXPECT_EQ(reader.Events()[0].kind, cut >= textStart ? LogEventKind::WarmUpWaitEnded : LogEventKind::Torn);
    }
}

// The live window feeds whatever has been appended since it last looked.
TEST(LogReaderTest, PiecesOfAnySizeReadAsTheWhole) {
    for (const LogCase& c : LogCases()) {
        for (const std::size_t pieceSize : {1u, 7u, 150u}) {
            LogReader reader;
            for (std::size_t at = 0; at < c.log.size(); at += pieceSize)
                reader.Feed(std::string_view(c.log).substr(at, pieceSize));
            reader.Finish();
            const std::vector<LogEntry> whole = ReadAll(c.log);
            ASSERT_EQ(reader.Records().size(), whole.size()) << c.name << ", pieces of " << pieceSize;
            for (std::size_t i = 0; i < whole.size(); ++i)
                EXPECT_EQ(reader.Records()[i].note, whole[i].note) << c.name;
        }
    }
}

TEST(LogReaderTest, EventsStandBetweenTheRecords) {
    LogReader reader;
    reader.Feed(LogEventLine("0", LogEventKind::OldReadingsDropped, "отброшено 300 строк") +
                Record("00:00:15") +
                LogEventLine("00:00:20", LogEventKind::DephlegmatorOverheated, "85.000 °C\x07") +
                "#! 00:00:21 heater-off \r\n" + "#! 00:00:21 heater-off\r\n" +
                "#! 00:00:22 future-kind из новой версии\r\n" +
                "#! 25:00:00 heater-off неверное время\r\n" + "#! 00:00:23 Heater-off\r\n" +
                "#!00:00:24 heater-off\r\n" + Record("00:00:30"));
    reader.Finish();

    ASSERT_EQ(reader.Records().size(), 2u);
    const std::vector<LogEvent>& events = reader.Events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_TRUE(events[0].beforeFirstPeriod);
    EXPECT_EQ(events[0].kind, LogEventKind::OldReadingsDropped);
    EXPECT_EQ(events[0].text, "отброшено 300 строк");
    EXPECT_EQ(events[0].recordsBefore, 0u);
    EXPECT_EQ(events[1].secondsOfDay, 20);
    EXPECT_EQ(events[1].kind, LogEventKind::DephlegmatorOverheated);
    EXPECT_EQ(events[1].text, "85.000 °C ");  // the control character written as a blank
    EXPECT_EQ(events[1].recordsBefore, 1u);
    EXPECT_EQ(events[2].kind, LogEventKind::HeaterStopped);
    EXPECT_EQ(events[2].text, "");
    // The writer puts a blank after every kind: without it the word may be cut short.
    EXPECT_EQ(events[3].kind, LogEventKind::Torn);
    EXPECT_EQ(events[3].operatingTime, "00:00:21");
    EXPECT_EQ(events[4].kind, LogEventKind::Other);
    EXPECT_EQ(events[4].kindName, "future-kind");
    EXPECT_EQ(reader.SkippedLines(), 3u);  // the impossible time, the capital, no blank
}

TEST(LogReaderTest, ALineIsTakenOnlyOnceItsEndHasArrived) {
    const std::string record = Record("00:00:15");
    LogReader reader;
    reader.Feed(record.substr(0, record.size() - 1));  // all but the LF
    EXPECT_TRUE(reader.Records().empty());
    EXPECT_EQ(reader.SkippedLines(), 0u);
    reader.Feed("\n");
    ASSERT_EQ(reader.Records().size(), 1u);
    EXPECT_EQ(reader.Records()[0].note, "");  // the CR is the line end's, not the note's
}

TEST(LogReaderTest, ALineTooLongToHoldIsSkipped) {
    LogReader reader;
    reader.Feed(std::string(LogReader::kMaxLineLength + 10, 'x'));
    reader.Feed("yyy\r\n" + Record("00:00:15"));
    reader.Finish();
    EXPECT_EQ(reader.Records().size(), 1u);
    EXPECT_EQ(reader.SkippedLines(), 1u);
}

}  // namespace
}  // namespace otbor
