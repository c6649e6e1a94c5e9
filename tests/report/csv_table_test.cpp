#include "report/csv_table.h"

#include <gtest/gtest.h>

#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fast_controller.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

// The fields of an RFC 4180 table, read back as a spreadsheet would.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text, char separator = ';') {
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                rows.back().back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                rows.back().back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            rows.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            rows.emplace_back(1);
        } else {
            rows.back().back() += c;
        }
    }
    if (rows.back() == std::vector<std::string>(1)) rows.pop_back();
    return rows;
}

// A number as the table's form writes it: with a decimal comma for a Russian spreadsheet.
double NumberIn(const std::string& field, char decimalPoint) {
    std::string number = field;
    std::replace(number.begin(), number.end(), decimalPoint, '.');
    std::size_t used = 0;
    const double value = std::stod(number, &used);
    EXPECT_EQ(used, number.size()) << field;
    return value;
}

TEST(CsvTableTest, OneRowPerRecordWithItsFiguresAndNoteInEitherForm) {
    const testing::ScratchDirectory dir;
    testing::FastController column(dir / "temp.txt");
    for (int i = 0; i < 6; ++i) column.Period(60, 78);
    column.State().Ch = true;
    column.State().Text = "долил \"воду\", проверил; охлаждение\nв норме";
    for (int i = 0; i < 12; ++i) column.Period(79, 78);

    LogReader reader;
    reader.Feed(column.Log());
    reader.Finish();
    const std::vector<LogEntry>& records = reader.Records();
    const std::vector<ReportRow> rows = BuildReportRows(records);
    const struct {
        CsvForm form;
        char separator;
        char decimalPoint;
    } forms[] = {{CsvForm::Russian, ';', ','}, {CsvForm::Scripts, ',', '.'}};
    for (const auto& [form, separator, decimalPoint] : forms) {
        const std::string csv = CsvTable(records, rows, form);
        ASSERT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u) << "UTF-8 byte order mark";
        const auto table = ParseCsv(csv.substr(3), separator);
        ASSERT_EQ(table.size(), records.size() + 1);
        const std::vector<std::string>& header = table[0];
        ASSERT_EQ(header.size(), 19u);
        EXPECT_EQ(header[0], "Прогон");
        EXPECT_EQ(header[2], "Часов от начала");
        EXPECT_EQ(header[16], "Заметка");
        EXPECT_EQ(header[17], "События программы");
        EXPECT_EQ(header[18], "Стадия прогона");

        const auto column_of = [&](const std::string& name) {
            return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
        };
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::vector<std::string>& row = table[i + 1];
            ASSERT_EQ(row.size(), header.size()) << i;
            EXPECT_EQ(row[0], "1");
            EXPECT_EQ(row[1], records[i].operatingTime);
            EXPECT_NEAR(NumberIn(row[2], decimalPoint) * 3600, records[i].secondsOfDay, 0.02);
            EXPECT_DOUBLE_EQ(NumberIn(row[column_of("T(1) дефлегматор, °C")], decimalPoint), records[i].dephlegmator);
            EXPECT_DOUBLE_EQ(NumberIn(row[column_of("Объем всего, мл")], decimalPoint), records[i].totalVolume);
        }
        const std::vector<std::string>& second = table[2];
        EXPECT_EQ(second[16], "долил \"воду\", проверил; охлаждение\r\nв норме");
        EXPECT_EQ(second[column_of("Клапан закрыт")], "дефлегматор выше порога");
        EXPECT_EQ(second[column_of("Открытие за период, мс")], "0");
        EXPECT_EQ(table[1][column_of("Открытие за период, мс")], "713");
        EXPECT_EQ(table[1][column_of("Периодов в цикле")], "5");
        EXPECT_NE(csv.find("\"долил \"\"воду\"\", проверил; охлаждение\r\nв норме\""), std::string::npos);
    }
}

// The averages of a record before the first cycle (a fresh start's 55 °C) and of a
// channel without a reading are no temperatures: their cells are empty, in either form.
TEST(CsvTableTest, NoReadingIsAnEmptyCellNeverANumber) {
    const testing::ScratchDirectory dir;
    testing::FastController column(dir / "temp.txt");
    column.Close();  // the record of a start without a state file
    for (int i = 0; i < 6; ++i) column.Period(60, 78);
    for (int i = 0; i < 6; ++i) column.Period(0, 78.1);  // the dephlegmator's sensor missing
    for (int i = 0; i < 6; ++i) column.Period(60, 0);
    LogReader reader;
    reader.Feed(column.Log());
    reader.Finish();
    std::vector<LogEntry> records = reader.Records();
    ASSERT_EQ(records.size(), 4u);
    ASSERT_EQ(records[0].packing, 55);
    // A restart's record before its first cycle: the averages restored from before,
    // an overheated dephlegmator's among them, judge nothing.
    LogEntry restarted = records[1];
    restarted.secondsOfDay += 60;
    restarted.third.reset();
    restarted.dephlegmator = 85;
    restarted.openTimePerCycle = 0;
    records.push_back(restarted);
    const struct {
        const char* dephlegmator;
        const char* packing;
        const char* closed;
    } expected[] = {{"", "", ""}, {"60", "78", ""}, {"", "78.1", "нет данных датчиков"}, {"60", "", "нет данных датчиков"},
                    {"", "", ""}};
    const auto table = ParseCsv(CsvTable(records, BuildReportRows(records), CsvForm::Scripts).substr(3), ',');
    ASSERT_EQ(table.size(), records.size() + 1);
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table[i + 1][3], expected[i].dephlegmator);
        EXPECT_EQ(table[i + 1][5], expected[i].packing);
        EXPECT_EQ(table[i + 1][15], expected[i].closed);
    }
}

// A spreadsheet would read "1e+06" as text, and a decimal point as text under Russian
// settings.
TEST(CsvTableTest, NumbersAreWrittenWithoutExponents) {
    LogEntry record;
    record.operatingTime = "00:00:15";
    record.secondsOfDay = 15;
    record.third = 21.5;
    record.totalVolume = 1000000;
    record.packing = 78.125;
    const auto table = ParseCsv(CsvTable({record}, BuildReportRows({record})).substr(3));
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1][13], "1000000");
    EXPECT_EQ(table[1][5], "78,125");
}

// The program's events go with the record after them, each on a line of its own.
TEST(CsvTableTest, EventsGoWithTheRecordAfterThem) {
    std::vector<LogEntry> records(3);
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].operatingTime = "00:00:" + std::to_string(15 * (i + 1));
        records[i].secondsOfDay = static_cast<int>(15 * (i + 1));
        records[i].third = 21.5;
    }
    const auto event = [](std::size_t recordsBefore, const std::string& line) {
        std::optional<LogEvent> read = ReadLogEventLine(line);
        EXPECT_TRUE(read) << line;
        read->recordsBefore = recordsBefore;
        return *read;
    };
    const std::vector<LogEvent> events = {
        event(1, "#! 00:00:20 overheat Дефлегматор 85.000 °C выше порога 78.0 °C"),
        event(1, "#! 00:00:25 heater-off перегрев держится"),
        event(3, "#! 00:00:50 something-new из новой версии"),
    };
    const auto table = ParseCsv(CsvTable(records, BuildReportRows(records), CsvForm::Russian, events).substr(3));
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[1][17], "");
    EXPECT_EQ(table[2][17], "00:00:20 перегрев дефлегматора: Дефлегматор 85.000 °C выше порога 78.0 °C\r\n"
                            "00:00:25 нагрев выключен: перегрев держится");
    EXPECT_EQ(table[3][17], "00:00:50 something-new: из новой версии");
}

// A power cut or a foreign file can leave any bytes in a note: NULs, escapes, a lone
// byte of a Cyrillic letter. The table stays UTF-8 a spreadsheet opens, and readable.
TEST(CsvTableTest, ADamagedNoteStaysReadableUtf8) {
    const struct {
        std::string note;
        std::string tabled;
    } cases[] = {
        {"долил" + std::string(3, '\0') + " воды", "долил воды"},
        {"\x1b[31mкрасный\x7f\tтекст", "[31mкрасный текст"},
        {"обрыв \xd2\x28\xff\xfe строки\nвторая", "обрыв �(� строки\nвторая"},
        {std::string(8, '\0'), ""},
    };
    for (const auto& [note, tabled] : cases) {
        LogEntry record;
        record.operatingTime = "00:00:15";
        record.secondsOfDay = 15;
        record.third = 21.5;
        record.note = note;
        const std::string csv = CsvTable({record}, BuildReportRows({record}));
        ASSERT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded = utf8(QByteArrayView(csv.data(), static_cast<qsizetype>(csv.size())));
        EXPECT_FALSE(utf8.hasError()) << tabled;
        const auto table = ParseCsv(csv.substr(3));
        ASSERT_EQ(table.size(), 2u) << tabled;
        std::string expected = tabled;
        for (std::size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2) expected.insert(at, "\r");
        EXPECT_EQ(table[1][16], expected);
    }
}

TEST(CsvTableTest, AnEmptyLogGivesTheHeaderAlone) {
    const auto table = ParseCsv(CsvTable({}, {}).substr(3));
    EXPECT_EQ(table.size(), 1u);
}

}  // namespace
}  // namespace otbor
