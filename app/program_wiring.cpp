#include "app/program_wiring.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "controller/commands.h"
#include "controller/text_forms.h"
#include "program/period_tick_feed.h"
#include "program/stage_rules.h"
#include "storage/run_program_file.h"
#include "window/program_frame.h"
#include "window/program_settings_window.h"

namespace otbor {
namespace {

using program::Stage;
using program::Told;

// The stages the frame's start menu offers, in its order.
constexpr std::array kStartPoints = {Stage::kWarmUp, Stage::kStabilising, Stage::kHeads, Stage::kBody,
                                     Stage::kTails};

// A waiting jar change is sounded again every minute.
constexpr int kPeriodsBetweenJarSounds = 24;

std::string NameOf(Stage stage) { return std::string(program::StageName(stage)); }

}  // namespace

ProgramWiring::ProgramWiring(Links links, const program::ProgramSettings& settings, const ValveFlow& flow,
                             QObject* parent)
    : QObject(parent), links_(std::move(links)), program_(settings, flow) {
    Connect();
    ShowFrame();
}

ProgramWiring::~ProgramWiring() = default;

void ProgramWiring::Connect() {
    ProgramFrame& frame = links_.window.Program();
    connect(&frame, &ProgramFrame::StartAsked, this, &ProgramWiring::StartAt);
    connect(&frame, &ProgramFrame::PauseAsked, this, [this] {
        program_.Pause("пауза по кнопке оператора");
        Tell();
    });
    connect(&frame, &ProgramFrame::ResumeAsked, this, [this] {
        program_.Resume();
        Tell();
    });
    const auto next = [this] {
        Refused(program_.Next());
        Tell();
    };
    connect(&frame, &ProgramFrame::JarChanged, this, next);
    connect(&frame, &ProgramFrame::NextAsked, this, next);
    connect(&frame, &ProgramFrame::StopAsked, this, [this] {
        program_.Stop();
        Tell();
    });
    connect(&frame, &ProgramFrame::SettingsAsked, this, &ProgramWiring::ShowSettings);
}

void ProgramWiring::RestoreKeptRun() {
    std::string refusal;
    const std::optional<program::RunRecord> kept = LoadRunRecord(links_.directory, &refusal);
    if (!refusal.empty()) {
        std::fprintf(stderr, "otbor: прогон из %s не восстановлен: %s\n", kRunProgramFileName, refusal.c_str());
    }
    if (!kept) return;
    program_.Restore(*kept, "otbor перезапущен: прогон на стадии «" + NameOf(kept->stage) +
                                "» ждёт оператора, клапан закрыт");
    Tell();
}

double ProgramWiring::DrivesTheValve(const CycleEvaluation& cycle, double lawOpenMs) {
    return program_.AtBoundary(program::SeenAtBoundary(links_.ticker, links_.state, cycle.sensors, links_.pressure()),
                               lawOpenMs);
}

void ProgramWiring::BeforeTick() { program::FeedThePeriod(program_, links_.ticker); }

void ProgramWiring::AfterTick(bool boundary) {
    // A boundary keeps the run's progress, unless what was told has just kept it.
    const bool kept = Tell();
    if (boundary && !kept) Keep();
    if (program_.WaitsForJar() && ++periodsSinceJarSound_ >= kPeriodsBetweenJarSounds) {
        periodsSinceJarSound_ = 0;
        jarSound_.Play(links_.jarSound);
    }
}

void ProgramWiring::SafetyStop(const std::string& why) {
    program_.Pause(why);
    Tell();
}

void ProgramWiring::Keep() {
    if (!program_.Started()) return;
    if (const auto problem = SaveRunRecord(program_.Record(), links_.directory)) {
        links_.problems.Set(ProblemKind::kSave, QStringLiteral("Ошибка сохранения"), QString::fromStdString(*problem));
    }
}

void ProgramWiring::StartAt(int point) {
    Refused(program_.Start(kStartPoints.at(static_cast<std::size_t>(point))));
    Tell();
}

void ProgramWiring::Refused(const std::optional<std::string>& refusal) {
    if (!refusal) {
        links_.problems.Clear(ProblemKind::kProgramRefused);
        return;
    }
    links_.problems.Set(ProblemKind::kProgramRefused, QStringLiteral("Команда прогона не выполнена"),
                        QStringLiteral("Прогон: ") + QString::fromStdString(*refusal) + QStringLiteral("."));
}

// Whatever the program told is said, in its order; the valve closes at once where it
// now holds it, and the record is kept.
bool ProgramWiring::Tell() {
    std::vector<Told> told = program_.TakeTold();
    for (const Told& each : told) {
        switch (each.kind) {
            case Told::Kind::kStageStarted: StageStarted(each); break;
            case Told::Kind::kPaused:
                links_.logEvent(LogEventKind::ProgramPaused, each.text);
                links_.problems.Set(ProblemKind::kProgramPaused, QStringLiteral("Прогон на паузе"),
                                    QStringLiteral("Прогон на паузе на стадии «") + QString::fromUtf8(NameOf(each.stage)) +
                                        QStringLiteral("»: ") + QString::fromStdString(each.text) +
                                        QStringLiteral(". Клапан закрыт; продолжите прогон кнопкой «Продолжить»."));
                break;
            case Told::Kind::kResumed:
                links_.logEvent(LogEventKind::ProgramResumed, each.text);
                links_.problems.Clear(ProblemKind::kProgramPaused);
                break;
            case Told::Kind::kStopped:
                links_.logEvent(LogEventKind::ProgramStopped, each.text);
                for (const ProblemKind kind : {ProblemKind::kJarChange, ProblemKind::kProgramPaused, ProblemKind::kRunEnded}) {
                    links_.problems.Clear(kind);
                }
                break;
            case Told::Kind::kPackingThreshold:
                if (const auto position = PackingThresholdPositionOf(RoundedText(each.celsius, 3))) {
                    links_.window.MoveSpinnerTo(kPackingThresholdSpinner, *position);
                }
                break;
        }
    }
    program::CloseWhereHeld(program_, links_.ticker);
    if (!told.empty()) {
        if (program_.Started()) {
            Keep();
        } else if (const auto problem = RemoveRunRecord(links_.directory)) {
            links_.problems.Set(ProblemKind::kSave, QStringLiteral("Ошибка сохранения"), QString::fromStdString(*problem));
        }
    }
    ShowFrame();
    return !told.empty();
}

void ProgramWiring::StageStarted(const Told& told) {
    links_.logEvent(LogEventKind::Stage, NameOf(told.stage) + ": " + told.text);
    if (program_.WaitsForJar() && program_.Record().stage == told.stage) {
        AskForTheJar();
    } else {
        links_.problems.Clear(ProblemKind::kJarChange);
    }
    if (told.stage == Stage::kEnd) {
        links_.heater.Withdraw(QStringLiteral("прогон окончен"));
        links_.problems.Set(ProblemKind::kRunEnded, QStringLiteral("Прогон окончен"),
                            QStringLiteral("Прогон окончен: ") + QString::fromStdString(told.text) +
                                QStringLiteral(". Клапан закрыт, нагрев выключен."));
    } else {
        links_.problems.Clear(ProblemKind::kRunEnded);
    }
}

// The valve is closed: the operator puts the next jar under it and says so.
void ProgramWiring::AskForTheJar() {
    const std::string stage = NameOf(program_.Record().stage);
    const std::string jar = std::string(*program::JarOf(program_.Record().stage == Stage::kBodyJar ? Stage::kBody
                                                                                                    : Stage::kTails));
    const QString title = QString::fromUtf8(stage);
    links_.problems.Set(ProblemKind::kJarChange, title,
                        title + QStringLiteral(": клапан закрыт. Поставьте под него ёмкость «") + QString::fromUtf8(jar) +
                            QStringLiteral("» и нажмите «Ёмкость сменена»."),
                        ProblemAction{QStringLiteral("Ёмкость сменена"), QStringLiteral("Ёмкость сменена: ") + title,
                                      [this] {
                                          Refused(program_.Next());
                                          Tell();
                                      }});
    periodsSinceJarSound_ = 0;
    jarSound_.Play(links_.jarSound);
}

void ProgramWiring::ShowFrame() {
    ProgramShown shown;
    shown.started = program_.Started();
    if (shown.started) {
        const program::StageView view = program_.View();
        shown.paused = view.paused;
        shown.waitsForJar = program_.WaitsForJar();
        shown.ended = view.stage == Stage::kEnd;
        shown.stage = QString::fromUtf8(program::StageName(view.stage));
        shown.time = QString::fromStdString(program::DurationText(view.secondsInStage));
        shown.progress = QString::fromStdString(view.progress);
        shown.ends = QString::fromStdString(view.endsWhen);
    }
    links_.window.Program().Show(shown);
}

void ProgramWiring::ShowSettings() {
    if (!settingsWindow_) {
        settingsWindow_ = std::make_unique<ProgramSettingsWindow>();
        connect(settingsWindow_.get(), &ProgramSettingsWindow::Changed, this,
                [this](const program::ProgramSettings& settings) {
                    program_.ChangeSettings(settings);
                    links_.saveSettings(settings);
                    ShowFrame();
                });
    }
    settingsWindow_->ShowSettings(program_.Settings());
    settingsWindow_->show();
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
}

void ProgramWiring::AddTo(StatusSnapshot& snapshot) const {
    if (!program_.Started()) return;
    const program::StageView view = program_.View();
    const program::RunRecord& record = program_.Record();
    const std::optional<std::string_view> jar = program::JarOf(view.stage);
    snapshot.program = StatusProgram{NameOf(view.stage), view.paused, program_.WaitsForJar(), view.secondsInStage,
                                     view.endsWhen, view.progress, jar ? std::string(*jar) : std::string(),
                                     record.headsMl, record.bodyMl, record.tailsMl};
}

}  // namespace otbor
