// otbor-sim's closed loop: every variant of the column run to its end, the command's
// report the very one the bench gets from the same setup, otbor's own files read and
// never written.

#include "sim/closed_loop.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>
#include <set>

#include "column/variants.h"
#include "controller/commands.h"
#include "sim/closed_loop_summary.h"
#include "sim/fixed_rate_front.h"
#include "sim/program_take_off.h"
#include "storage/calibration_file.h"
#include "storage/settings_file.h"
#include "controller/pressure_correction.h"
#include "storage/state_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor::sim {
namespace {

namespace fs = std::filesystem;

bool Finite(const column::Composition& part) {
    bool finite = std::isfinite(part.ethanol) && std::isfinite(part.water) && part.ethanol >= 0 && part.water >= 0;
    for (const double moles : part.congeners) finite = finite && std::isfinite(moles) && moles >= 0;
    return finite;
}

// Every variant through its stages at half of what it separates at the body's start: the
// program ends the run, not the time limit, with each of its jars filled (but for a
// column that separates nothing: then it ends at once), and nothing goes astray.
TEST(ClosedLoopCommandTest, EveryVariantRunsToItsEnd) {
    for (const column::Variant& variant : column::Variants()) {
        SCOPED_TRACE(variant.name);
        column::ColumnSetup setup;
        variant.apply(setup);
        FixedRateTakeOff probe(std::nullopt);
        const ClosedLoopRun atTheBody = RunClosedLoop(setup, 1, {}, &probe);
        if (probe.SeparableAtTheBody() == 0) {
            EXPECT_STREQ(variant.name, "short-column");  // six stages of 0.7 never reach 96 %
            EXPECT_LT(Hours(atTheBody.truth.time), 1);
            continue;
        }
        FixedRateTakeOff half(probe.SeparableAtTheBody() / 2);
        const column::ModelTime limit = std::chrono::hours(200);
        const ClosedLoopRun run = RunClosedLoop(setup, 1, {}, &half, limit);
        EXPECT_LT(run.truth.time, limit);
        std::vector<std::string> names;
        for (const StageTime& stage : run.stages) names.push_back(stage.name);
        EXPECT_EQ(names, (std::vector<std::string>{"Прогрев", "Стабилизация", "Головы", "Тело", "Хвосты"}));
        ASSERT_EQ(run.truth.jars.size(), 3u);
        for (std::size_t i = 0; i < 2; ++i) EXPECT_GT(run.truth.jars[i].blend.Millilitres(), 1) << run.truth.jars[i].name;
        EXPECT_EQ(run.truth.jars[1].name, "тело");
        EXPECT_TRUE(Finite(run.truth.collected.Total()));
        for (const double celsius : run.truth.stageCelsius) EXPECT_TRUE(std::isfinite(celsius));
        EXPECT_GT(run.truth.collected.Total().ethanol, 0.5 * column::ColumnModel(setup, 1).Charged().ethanol);
    }
}

// The run program through every variant of the column to its own end, every stage in
// order into its jars; a column that cannot make the body's strength ends the run at the
// stabilisation's end, saying why, with no jar at all.
TEST(ClosedLoopCommandTest, TheRunProgramRunsEveryVariantToItsEnd) {
    for (const column::Variant& variant : column::Variants()) {
        SCOPED_TRACE(variant.name);
        column::ColumnSetup setup;
        variant.apply(setup);
        ControllerSetup controller;
        controller.flow = {column::kModelValve.millilitresPerMs, column::kModelValve.deadTimeMs};
        controller.barometer = true;
        RunProgramTakeOff program(SettingsForTheColumn(setup), controller.flow);
        const column::ModelTime limit = std::chrono::hours(200);
        const ClosedLoopRun run = RunClosedLoop(setup, 1, controller, &program, limit);
        EXPECT_LT(run.truth.time, limit);
        EXPECT_EQ(program.Program().Record().stage, program::Stage::kEnd);
        std::vector<std::string> stages, jars;
        for (const StageTime& stage : run.stages) stages.push_back(stage.name);
        for (const column::Jar& jar : run.truth.jars) jars.push_back(jar.name);
        const bool weak = std::string_view(variant.name) == "short-column";
        std::vector<std::string> all;
        for (const program::Stage stage : program::kStages) all.emplace_back(program::StageName(stage));
        const std::vector<std::string> weakStages = {"Прогрев", "Стабилизация", "Конец"};
        const std::vector<std::string> takeOffJars = {"головы", "тело", "хвосты"};
        EXPECT_EQ(stages, weak ? weakStages : all);
        EXPECT_EQ(jars, weak ? std::vector<std::string>() : takeOffJars);
        ASSERT_FALSE(program.AllTold().empty());
        EXPECT_EQ(program.AllTold().back().text.find("колонна не даёт крепости тела") != std::string::npos, weak)
            << program.AllTold().back().text;
    }
}

struct Command {
    int status;
    std::string out;
    std::string json;
};

Command RunTheCommand(const QStringList& arguments, const fs::path& json) {
    QProcess sim;
    sim.start(OTBOR_SIM_BINARY, QStringList{"--closed-loop", "--summary-json", QString::fromStdString(json.string())} + arguments);
    EXPECT_TRUE(sim.waitForFinished(120000));
    return {sim.exitCode(), sim.readAllStandardOutput().toStdString(), fs::exists(json) ? testing::ReadFile(json) : ""};
}

// The command runs the same closed loop and the same front the bench does, so that for
// the same column and seed its report is the bench's to the last digit; its JSON has
// exactly the keys it documents.
TEST(ClosedLoopCommandTest, TheCommandsReportIsTheBenchsForTheSameSetup) {
    const testing::ScratchDirectory dir;
    const Command command = RunTheCommand({"--variant", "watts-1500", "--seed", "3"}, dir / "summary.json");
    ASSERT_EQ(command.status, 0) << command.out;
    column::ColumnSetup setup;
    column::FindVariant("watts-1500")->apply(setup);
    const ClosedLoopReport report = RunClosedLoopReport(setup, 3, {});
    EXPECT_EQ(command.out, ClosedLoopText(report, setup));
    EXPECT_EQ(command.json, ClosedLoopJson(report, setup));

    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(command.json)).object();
    const QStringList top = json.keys();
    EXPECT_EQ(std::set<QString>(top.begin(), top.end()),
              (std::set<QString>{"jars", "clean_body_ml", "hours", "stages", "front"}));
    const QJsonObject jar = json["jars"].toArray().first().toObject();
    const QStringList jarKeys = jar.keys();
    EXPECT_EQ(std::set<QString>(jarKeys.begin(), jarKeys.end()), (std::set<QString>{"name", "ml", "abv", "clean", "congeners"}));
    const QStringList congeners = jar["congeners"].toObject().keys();
    EXPECT_EQ(std::set<QString>(congeners.begin(), congeners.end()),
              (std::set<QString>{"methanol", "acetaldehyde", "ethyl_acetate", "isoamyl_alcohol"}));
    EXPECT_EQ(jar["name"].toString(), QString::fromUtf8(column::kOnlyJarName));
    EXPECT_NEAR(json["clean_body_ml"].toDouble(), report.run.cleanBody.Millilitres(), 0.001);
    EXPECT_GE(json["front"].toArray().size(), 8);
    const QStringList point = json["front"].toArray().first().toObject().keys();
    EXPECT_EQ(std::set<QString>(point.begin(), point.end()), (std::set<QString>{"rate_ml_h", "clean_body_ml", "hours"}));
    const QStringList stage = json["stages"].toArray().first().toObject().keys();
    EXPECT_EQ(std::set<QString>(stage.begin(), stage.end()), (std::set<QString>{"name", "start", "end"}));
}

// otbor's directory for the run program: the demo's settings (into settings.txt, with a
// barometer's reference pressure) and the model valve's own flow as its calibration.
fs::path ProgramDirectory(const fs::path& under) {
    const fs::path otbor = under / "otbor";
    fs::create_directories(otbor);
    OperatorSettings settings;
    settings.referencePressure = kStandardHpa;
    settings.program = DemoProgramSettings();
    EXPECT_EQ(SaveSettings(settings, otbor), std::nullopt);
    EXPECT_FALSE(WriteCalibration(otbor, {{column::kModelValve.millilitresPerMs, column::kModelValve.deadTimeMs}, {}}));
    return otbor;
}

// With --program the command runs the run program itself, with the settings of otbor's
// directory, through the same closed loop the bench runs it on: its report is the
// bench's for the same setup, text and JSON, its stages the program's, its jars each
// take-off stage's, and its hours the end of «Тело».
TEST(ClosedLoopCommandTest, TheProgramsReportIsTheBenchsForTheSameSetup) {
    const testing::ScratchDirectory dir;
    const fs::path otbor = ProgramDirectory(dir.Path());
    const Command command =
        RunTheCommand({"--program", "--dir", QString::fromStdString(otbor.string()), "--variant", "watts-1500", "--seed", "2"},
                      dir / "program.json");
    ASSERT_EQ(command.status, 0) << command.out;
    column::ColumnSetup setup;
    column::FindVariant("watts-1500")->apply(setup);
    ControllerSetup controller = ControllerSetupFrom(otbor);
    controller.barometer = true;
    RunProgramTakeOff program(controller.settings.program, controller.flow);
    const ClosedLoopReport report = RunClosedLoopReport(setup, 2, controller, &program);
    EXPECT_EQ(command.out, ClosedLoopText(report, setup));
    EXPECT_EQ(command.json, ClosedLoopJson(report, setup));

    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(command.json)).object();
    QStringList stages, jars;
    double bodyEnd = 0;
    for (const QJsonValue& stage : json["stages"].toArray()) {
        stages.push_back(stage.toObject()["name"].toString());
        if (stages.back() == QStringLiteral("Тело")) bodyEnd = stage.toObject()["end"].toDouble();
    }
    for (const QJsonValue& jar : json["jars"].toArray()) jars.push_back(jar.toObject()["name"].toString());
    QStringList all;
    for (const program::Stage stage : program::kStages) all.push_back(QString::fromUtf8(program::StageName(stage).data()));
    EXPECT_EQ(stages, all);
    EXPECT_EQ(jars, (QStringList{"головы", "тело", "хвосты"}));
    EXPECT_NEAR(json["hours"].toDouble(), bodyEnd, 0.001);
    EXPECT_GT(json["clean_body_ml"].toDouble(), 0.8 * report.run.chargedAlcoholMl);
    EXPECT_NE(command.out.find("Против фронта:"), std::string::npos) << command.out;
}

// Without otbor's directory the program runs with its defaults and the charge of the
// column entered; a start it refuses is said, with the command failing.
TEST(ClosedLoopCommandTest, TheProgramWithoutADirectoryTakesTheColumnsChargeAndARefusalFails) {
    const testing::ScratchDirectory dir;
    const Command defaults = RunTheCommand({"--program", "--variant", "watts-1500"}, dir / "defaults.json");
    ASSERT_EQ(defaults.status, 0) << defaults.out;
    column::ColumnSetup setup;
    column::FindVariant("watts-1500")->apply(setup);
    ControllerSetup controller;
    EnterTheCharge(controller.settings.program, setup.charge);
    controller.barometer = true;
    RunProgramTakeOff program(controller.settings.program, controller.flow);
    EXPECT_EQ(defaults.json, ClosedLoopJson(RunClosedLoopReport(setup, 1, controller, &program), setup));
    const QJsonObject heads =
        QJsonDocument::fromJson(QByteArray::fromStdString(defaults.json)).object()["jars"].toArray().first().toObject();
    EXPECT_EQ(heads["name"].toString(), QStringLiteral("головы"));
    // A tenth of 1.5 l at 40 % as counted with the standard flow, which the model valve
    // passes less of (30 l's would be 1200 ml).
    EXPECT_LE(heads["ml"].toDouble(), controller.settings.program.HeadsMl());
    EXPECT_GT(heads["ml"].toDouble(), 0.7 * controller.settings.program.HeadsMl());

    QProcess sim;
    sim.start(OTBOR_SIM_BINARY, {"--closed-loop", "--program", "--still-sensor", "no"});
    ASSERT_TRUE(sim.waitForFinished(120000));
    EXPECT_EQ(sim.exitCode(), 1);
    EXPECT_NE(sim.readAllStandardError().toStdString().find("программа прогона не начала: в последнем цикле нет показания куба"),
              std::string::npos);
}

// With otbor's directory the law runs with the operator's setpoints and settings: here a
// packing threshold a tenth higher. The directory is read, never written.
TEST(ClosedLoopCommandTest, TheCommandRunsTheLawWithTheSetpointsOfOtborsDirectory) {
    const testing::ScratchDirectory dir;
    const fs::path otbor = dir / "otbor";
    fs::create_directories(otbor);
    ControlState saved;
    ASSERT_TRUE(MoveSpinner(saved, kPackingThresholdSpinner, 781));
    ASSERT_FALSE(SaveAndLog(saved, otbor));
    std::set<std::pair<std::string, std::string>> before;
    for (const fs::directory_entry& file : fs::directory_iterator(otbor)) {
        before.emplace(file.path().filename(), testing::ReadFile(file.path()));
    }

    const Command withTheirs = RunTheCommand({"--dir", QString::fromStdString(otbor.string())}, dir / "theirs.json");
    const Command withDefaults = RunTheCommand({}, dir / "defaults.json");
    ASSERT_EQ(withTheirs.status, 0);
    ASSERT_EQ(withDefaults.status, 0);
    const ClosedLoopReport report = RunClosedLoopReport(column::ColumnSetup{}, 1, ControllerSetupFrom(otbor));
    EXPECT_EQ(withTheirs.json, ClosedLoopJson(report, column::ColumnSetup{}));
    EXPECT_NE(withTheirs.json, withDefaults.json);
    EXPECT_EQ(report.run.state.T2[2], "78.1");

    std::set<std::pair<std::string, std::string>> after;
    for (const fs::directory_entry& file : fs::directory_iterator(otbor)) {
        after.emplace(file.path().filename(), testing::ReadFile(file.path()));
    }
    EXPECT_EQ(after, before);

    const Command missing = RunTheCommand({"--dir", QString::fromStdString((dir / "none").string())}, dir / "none.json");
    EXPECT_EQ(missing.status, 1);
}

}  // namespace
}  // namespace otbor::sim
