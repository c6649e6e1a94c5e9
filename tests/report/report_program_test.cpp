// otbor-report run as an operator runs it, without a display: the files it writes, what
// it says on stderr and its exit status.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>
#include <QTest>
#include <QXmlStreamReader>

#include <signal.h>
#include <sys/stat.h>
#include <string.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/descriptor_limit.h"
#include "storage/log_record.h"
#include "tests/support/closed_descriptors.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

struct Outcome {
    int status;
    std::string standardError;
};

// Without a display unless `display` names one; `inChild` runs in the new process just
// before the program.
Outcome RunReport(const std::filesystem::path& folder, const QStringList& arguments,
                  const QString& display = {}, const std::function<void()>& inChild = {}) {
    QProcess process;
    if (inChild) process.setChildProcessModifier(inChild);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(variable);
    if (!display.isEmpty()) environment.insert("DISPLAY", display);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    process.start(OTBOR_REPORT_BINARY, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), process.readAllStandardError().toStdString()};
}

std::string Record(const std::string& La) {
    ControlState state;
    state.La = La;
    state.T3 = "21.5";
    state.otkr = "713";
    return LogRecord(state);
}

TEST(ReportProgramTest, WritesTheFilesWithoutADisplayAndCountsTheLinesItSkipped) {
    const testing::ScratchDirectory dir;
    testing::WriteFile(dir / "mylog.log", Record("00:00:13") + "правка руками\r\n" + Record("00:00:28") +
                                              Record("00:00:43").substr(0, 30));
    const Outcome outcome = RunReport(dir.Path(), {"--csv", "ход.csv", "--chart", "ход.png"});
    EXPECT_EQ(outcome.status, 0) << outcome.standardError;
    // The hand edit follows a record, so it reads as that record's note; the cut-off
    // record at the end is skipped.
    EXPECT_NE(outcome.standardError.find("пропущено строк, не похожих на записи журнала: 1"), std::string::npos)
        << outcome.standardError;
    EXPECT_EQ(testing::ReadFile(dir / "ход.png").rfind("\x89PNG", 0), 0u);
    const std::string csv = testing::ReadFile(dir / "ход.csv");
    EXPECT_NE(csv.find("правка руками"), std::string::npos);
    // The header, two records and the line break that starts the note.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
}

TEST(ReportProgramTest, TooFewDescriptorsAllowedAreRefusedBeforeAnythingIsWritten) {
    const testing::ScratchDirectory dir;
    testing::WriteFile(dir / "mylog.log", Record("00:00:13"));
    const rlimit limit{kReportDescriptors - 1, kReportDescriptors - 1};
    const Outcome outcome =
        RunReport(dir.Path(), {"--csv", "ход.csv"}, {}, [limit] { setrlimit(RLIMIT_NOFILE, &limit); });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.standardError.starts_with("otbor-report: можно открыть не больше " +
                                                  std::to_string(kReportDescriptors - 1) + " файлов сразу"))
        << outcome.standardError;
    EXPECT_FALSE(std::filesystem::exists(dir / "ход.csv"));
}

// Whatever the reader makes of a line of NULs or of random bytes, what reaches the
// table is UTF-8 without control characters but its line breaks.
TEST(ReportProgramTest, DamagedLinesLeaveTheTableValidUtf8) {
    const testing::ScratchDirectory dir;
    std::string random;
    for (int i = 0; i < 200; ++i) random += static_cast<char>((i * 151 + 77) % 256);
    std::erase(random, '\n');
    testing::WriteFile(dir / "mylog.log", Record("00:00:13") + std::string(64, '\0') + "\r\n" + random + "\r\n" +
                                              Record("00:00:28"));
    const Outcome outcome = RunReport(dir.Path(), {"--csv", "ход.csv", "--chart", "ход.png"});
    EXPECT_EQ(outcome.status, 0) << outcome.standardError;
    const std::string csv = testing::ReadFile(dir / "ход.csv");
    ASSERT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(QByteArrayView(csv.data(), static_cast<qsizetype>(csv.size())));
    EXPECT_FALSE(utf8.hasError());
    for (const QChar c : text) {
        if (c != u'\r' && c != u'\n') {
            EXPECT_NE(c.category(), QChar::Other_Control) << static_cast<int>(c.unicode());
        }
    }
}

TEST(ReportProgramTest, ProblemsAreToldInRussian) {
    const testing::ScratchDirectory dir;
    const Outcome missing = RunReport(dir.Path(), {"--csv", "ход.csv"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.standardError.find("otbor-report: не удалось открыть журнал mylog.log: "), std::string::npos)
        << missing.standardError;

    testing::WriteFile(dir / "mylog.log", Record("00:00:13"));
    const Outcome late = RunReport(dir.Path(), {"--chart", "ход.svg", "--from", "5:00:00"});
    EXPECT_EQ(late.status, 1);
    EXPECT_NE(late.standardError.find("нет записей за выбранное время"), std::string::npos) << late.standardError;

    const Outcome window = RunReport(dir.Path(), {});
    EXPECT_EQ(window.status, 1);
    EXPECT_NE(window.standardError.find("нет графического дисплея"), std::string::npos) << window.standardError;

    // A display that is set but gone, as an autostart before the desktop meets it.
    int unused = 90;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
    const Outcome stale = RunReport(dir.Path(), {}, ":" + QString::number(unused));
    EXPECT_EQ(stale.status, 1);
    EXPECT_NE(stale.standardError.find("otbor-report: дисплей недоступен (DISPLAY=:" +
                                       std::to_string(unused) + ")"),
              std::string::npos)
        << stale.standardError;
}

// Only a regular file is read as the log: a pipe would hold the report for good, a link
// to /dev/zero feed it for ever.
TEST(ReportProgramTest, ALogThatIsNotARegularFileIsRefusedAtOnce) {
    const struct {
        const char* what;
        void (*plant)(const std::filesystem::path& log);
        const char* said;
    } cases[] = {
        {"a pipe", [](const std::filesystem::path& log) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); },
         "это канал (FIFO), а не обычный файл"},
        {"a link to /dev/zero", [](const std::filesystem::path& log) { std::filesystem::create_symlink("/dev/zero", log); },
         "это устройство, а не обычный файл"},
        {"a folder", [](const std::filesystem::path& log) { std::filesystem::create_directory(log); },
         "это каталог, а не обычный файл"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const testing::ScratchDirectory dir;
        c.plant(dir / "mylog.log");
        const Outcome outcome = RunReport(dir.Path(), {"--csv", "ход.csv"});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.standardError.find(std::string("otbor-report: не удалось открыть журнал mylog.log: ") +
                                             c.said + "\n"),
                  std::string::npos)
            << outcome.standardError;
        EXPECT_FALSE(std::filesystem::exists(dir / "ход.csv"));
    }
}

// A range without records says so and writes no table, whatever the table's form.
TEST(ReportProgramTest, ARangeWithoutRecordsWritesNothingAndFails) {
    const testing::ScratchDirectory dir;
    testing::WriteFile(dir / "mylog.log", Record("00:00:13") + Record("00:00:28"));
    for (const QStringList& form : {QStringList{}, QStringList{"--csv-for-scripts"}}) {
        const Outcome outcome = RunReport(dir.Path(), QStringList{"--csv", "ход.csv", "--from", "30", "--to", "40"} + form);
        EXPECT_NE(outcome.status, 0);
        EXPECT_NE(outcome.standardError.find("otbor-report: в журнале mylog.log нет записей за выбранное время: "
                                             "таблица не записана"),
                  std::string::npos)
            << outcome.standardError;
        EXPECT_FALSE(std::filesystem::exists(dir / "ход.csv"));
    }
    const Outcome empty = RunReport(dir.Path(), {"--csv", "ход.csv", "--from", "1:00:00"});
    EXPECT_NE(empty.status, 0);
    const Outcome alone = RunReport(dir.Path(), {"--csv-for-scripts"});
    EXPECT_EQ(alone.status, 2) << alone.standardError;
    EXPECT_NE(alone.standardError.find("без «--csv ФАЙЛ»"), std::string::npos) << alone.standardError;
}

// The cells of a spreadsheet that LibreOffice wrote as flat ODF: each row's cells, a
// number as its value, text as itself.
std::vector<std::vector<std::string>> FlatSpreadsheetCells(const std::string& fods) {
    std::vector<std::vector<std::string>> rows;
    QXmlStreamReader xml(QByteArray::fromStdString(fods));
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"table-row") rows.emplace_back();
        if (xml.name() != u"table-cell" || rows.empty()) continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        const QString type = attributes.value("office:value-type").toString();
        const int repeated = std::max(1, attributes.value("table:number-columns-repeated").toInt());
        std::string cell;
        if (type == "float")
            cell = "=" + attributes.value("office:value").toString().toStdString();
        else
            cell = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().toStdString();
        for (int i = 0; i < std::min(repeated, 64); ++i) rows.back().push_back(cell);
    }
    return rows;
}

// The table as LibreOffice Calc opens it under Russian settings: ";" between fields, a
// decimal comma, the text UTF-8 (as the byte order mark says): every field in a column
// of its own and every number a number.
TEST(ReportProgramTest, ARussianSpreadsheetOpensTheTableAsColumnsOfNumbers) {
    if (!std::filesystem::exists("/usr/bin/soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    const testing::ScratchDirectory dir;
    ControlState state;
    state.T3 = "21.5";
    state.otkr = "713";
    state.La = "00:00:13";
    state.T[2] = "78.125";
    state.ml = "1234.5";
    state.Ch = true;
    state.Text = "долил воду; проверил";
    std::string log = LogRecord(state);
    state.La = "00:00:28";
    state.Ch = false;
    log += LogRecord(state);
    testing::WriteFile(dir / "mylog.log", log);
    ASSERT_EQ(RunReport(dir.Path(), {"--csv", "ход.csv"}).status, 0);

    QProcess office;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(dir.Path().string()));  // a profile of its own
    office.setProcessEnvironment(environment);
    office.setWorkingDirectory(QString::fromStdString(dir.Path().string()));
    // Separator 59 (";"), text in 34 (quotes), character set 76 (UTF-8), from line 1,
    // the language 1049: Russian.
    office.start("/usr/bin/soffice", {"--headless", "--norestore", "--infilter=CSV:59,34,76,1,,1049",
                                      "--convert-to", "fods", "--outdir", "out", "ход.csv"});
    ASSERT_TRUE(office.waitForFinished(120000));
    ASSERT_EQ(office.exitCode(), 0) << office.readAllStandardError().toStdString();
    const auto cells = FlatSpreadsheetCells(testing::ReadFile(dir / "out" / "ход.fods"));
    ASSERT_GE(cells.size(), 3u);
    ASSERT_GE(cells[0].size(), 18u);
    EXPECT_EQ(cells[0][0], "Прогон");
    EXPECT_EQ(cells[0][5], "T(2) насадка, °C");
    EXPECT_EQ(cells[0][17], "События программы");
    EXPECT_EQ(cells[1][0], "=1");
    EXPECT_EQ(cells[1][5], "=78.125");
    EXPECT_EQ(cells[1][13], "=1234.5");
    EXPECT_EQ(cells[1][16], "долил воду; проверил");
    EXPECT_EQ(cells[2][5], "=78.125");
}

// The window watches the log's directory once it is up, after the signals are taken.
bool WatchesFiles(qint64 pid) {
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        if (std::filesystem::read_symlink(fd.path(), error).string() == "anon_inode:inotify") return true;
    }
    return false;
}

// The window offscreen in `dir`, once it follows the log there; `inChild` runs in the new
// process just before the program.
bool StartWindow(QProcess& process, const std::filesystem::path& dir, const std::function<void()>& inChild = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(dir.string()));
    if (inChild) process.setChildProcessModifier(inChild);
    process.start(OTBOR_REPORT_BINARY, {});
    return process.waitForStarted() && QTest::qWaitFor([&] { return WatchesFiles(process.processId()); }, 20000);
}

class ReportSignalTest : public ::testing::TestWithParam<int> {};

// A logout sends SIGHUP or SIGTERM, a terminal SIGINT: the window ends as when closed.
TEST_P(ReportSignalTest, TheWindowEndsWithStatusZero) {
    const testing::ScratchDirectory dir;
    QProcess process;
    ASSERT_TRUE(StartWindow(process, dir.Path()));

    ::kill(static_cast<pid_t>(process.processId()), GetParam());
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, ReportSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// The window says on stderr, once, why it reads nothing, and in its heading; a signal
// still ends it as ever.
TEST(ReportProgramTest, TheWindowTellsOfAPipeInPlaceOfItsLogAndEndsOnSigterm) {
    const testing::ScratchDirectory dir;
    ASSERT_EQ(::mkfifo((dir / "mylog.log").c_str(), 0600), 0);
    QProcess process;
    ASSERT_TRUE(StartWindow(process, dir.Path()));
    const std::string told = "otbor-report: журнал mylog.log не читается: это канал (FIFO), а не обычный файл\n";
    std::string said;
    const bool saidSo = QTest::qWaitFor(
        [&] {
            said += process.readAllStandardError().toStdString();
            return said.find(told) != std::string::npos;
        },
        20000);

    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(20000));
    said += process.readAllStandardError().toStdString();
    EXPECT_TRUE(saidSo) << said;
    EXPECT_EQ(said.find(told), said.rfind(told)) << "told once: " << said;
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

// Started with standard descriptors closed, the window must not give their numbers to
// what it opens (the log it follows, Qt's own wake-up pipes), or its stderr would write
// into them; it still ends as asked.
TEST(ReportProgramTest, WithStandardDescriptorsClosedTheWindowRunsWithNothingOnThem) {
    for (const testing::ClosedDescriptors& closed : testing::kClosedDescriptors) {
        SCOPED_TRACE(closed.name);
        const testing::ScratchDirectory dir;
        QProcess process;
        ASSERT_TRUE(StartWindow(process, dir.Path(), [&] { testing::CloseDescriptors(closed.descriptors); }));
        for (const int descriptor : closed.descriptors) {
            EXPECT_EQ(testing::DescriptorTarget(static_cast<pid_t>(process.processId()), descriptor), "/dev/null")
                << descriptor;
        }
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }
}

}  // namespace
}  // namespace otbor
