// The status file's one writer and one reader agree, and a reader takes nothing it
// cannot trust.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "common/status_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_directory.h"

namespace {

using namespace otbor;
using otbor::testing::FileSizeLimit;
using otbor::testing::ReadFile;
using otbor::testing::ScratchDirectory;
using otbor::testing::WriteFile;

StatusSnapshot Full() {
    StatusSnapshot snapshot;
    snapshot.version = "1.2.0";
    snapshot.time = QDateTime::fromString("2026-12-25T20:30:01.250Z", Qt::ISODateWithMs);
    snapshot.periodMs = 2500;
    snapshot.dephlegmatorC = 70.1;
    snapshot.packingC = 78.05;
    snapshot.toleranceC = 0.3;
    snapshot.openTimeMs = 713;
    snapshot.volumeMl = 1234.56;
    snapshot.rateMlH = 520.5;
    snapshot.alarm = {true, false, 500, 230.25, "01:02:03"};
    snapshot.problems = {{"valve", "red", "Клапан", "порт не отвечает"}, {"sleep", "yellow", "Сон", "может уснуть"}};
    return snapshot;
}

TEST(StatusFile, WhatIsWrittenIsReadBack) {
    StatusSnapshot optional = Full();
    optional.dephlegmatorOverheated = true;
    optional.heaterPermitted = false;
    optional.pressureHpa = 1013.2;
    optional.program = StatusProgram{"Смените ёмкость: тело", false, true, 95, "подтверждение оператора", "ждёт 1:35",
                                     "", 60.5, 0, 0};
    for (const StatusSnapshot& written : {Full(), optional}) {
        const auto read = ReadStatusJson(StatusJson(written));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->version, written.version);
        EXPECT_EQ(read->time, written.time);
        EXPECT_EQ(read->running, written.running);
        EXPECT_EQ(read->packingC, written.packingC);
        EXPECT_EQ(read->dephlegmatorThresholdC, std::nullopt);  // never written: absent
        EXPECT_EQ(read->volumeMl, written.volumeMl);
        EXPECT_EQ(read->alarm.collectedMl, written.alarm.collectedMl);
        EXPECT_EQ(read->alarm.timeLeft, written.alarm.timeLeft);
        ASSERT_EQ(read->problems.size(), 2u);
        EXPECT_EQ(read->problems[1].colour, "yellow");
        EXPECT_EQ(read->problems[0].detail, "порт не отвечает");
        EXPECT_EQ(read->dephlegmatorOverheated, written.dephlegmatorOverheated);
        EXPECT_EQ(read->heaterPermitted, written.heaterPermitted);
        EXPECT_EQ(read->pressureHpa, written.pressureHpa);
        EXPECT_EQ(read->program, written.program);
    }
    // The run program's run has a member of its own: "program" names the program.
    const QJsonObject json = QJsonDocument::fromJson(StatusJson(optional)).object();
    EXPECT_EQ(json["program"].toString(), "otbor");
    EXPECT_EQ(json["run_program"]["stage"].toString(), QStringLiteral("Смените ёмкость: тело"));
    EXPECT_FALSE(json["run_program"].toObject().contains("jar")) << "between the jars";
}

TEST(StatusFile, MembersAnInstallationHasNotAreAbsent) {
    const QJsonObject json = QJsonDocument::fromJson(StatusJson(Full())).object();
    for (const char* key : {"dephlegmator_overheated", "heater_permitted", "pressure_hpa", "packing_threshold_c",
                            "run_program"}) {
        EXPECT_FALSE(json.contains(key)) << key;
    }
    EXPECT_EQ(json["program"].toString(), "otbor");
    EXPECT_EQ(json["time"].toString(), "2026-12-25T20:30:01.250Z");
}

TEST(StatusFile, WhatCannotBeTrustedIsNotRead) {
    for (const char* text : {"", "{", "[]", R"({"format": 2, "time": "2026-12-25T20:30:01Z"})",
                             R"({"format": 1, "time": "yesterday"})"}) {
        EXPECT_FALSE(ReadStatusJson(text)) << text;
    }
}

TEST(StatusFile, ItIsReplacedWholeAndOnlyItStays) {
    ScratchDirectory directory;
    ASSERT_FALSE(WriteStatusFile(directory.Path(), Full()));
    StatusSnapshot later = Full();
    later.packingC = 79;
    ASSERT_FALSE(WriteStatusFile(directory.Path(), later));
    EXPECT_EQ(ReadStatusFile(directory.Path())->packingC, 79);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory.Path())) ++files;
    EXPECT_EQ(files, 1u);  // no temporary left behind

    const auto problem = WriteStatusFile(directory / "missing", Full());
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("status.json"), std::string::npos);
}

// A write cut short (the disk full half-way) is told and never takes the place of the
// good file: a reader goes on finding the last whole snapshot.
TEST(StatusFile, AWriteCutShortLeavesTheGoodFileInPlace) {
    ScratchDirectory directory;
    ASSERT_FALSE(WriteStatusFile(directory.Path(), Full()));
    const std::string good = ReadFile(directory / kStatusFileName);
    StatusSnapshot later = Full();
    later.packingC = 79;
    std::optional<std::string> problem;
    {
        const FileSizeLimit limit(good.size() / 2);
        problem = WriteStatusFile(directory.Path(), later);
    }
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("файл слишком велик"), std::string::npos) << *problem;
    EXPECT_EQ(ReadFile(directory / kStatusFileName), good);
    EXPECT_FALSE(std::filesystem::exists(directory / "status.json.tmp"));
}

}  // namespace
