// The alarm as the operator meets it: the real session with its real timers, the
// ALSA player on a private PulseAudio server, a 4 s "18.WAV" and a trace for the port.
// The sound plays while the valve keeps its pulses and the window keeps answering.

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QThread>

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "app/session.h"
#include "storage/state_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/private_pulse_audio.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/sound_file_writer.h"
#include "tests/support/trace_pulses.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ReadFile;

class AlarmSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::PrivatePulseAudio::Installed()) GTEST_SKIP() << "PulseAudio is not installed";
        pulse_ = std::make_unique<testing::PrivatePulseAudio>();
        ASSERT_EQ(pulse_->Problem(), "");
        snd_config_update_free_global();
        fs::current_path(dir_.Path());
    }

    void TearDown() override {
        session_.reset();
        fs::current_path(previous_);
        pulse_.reset();
        snd_config_update_free_global();
    }

    // The event loop runs until `condition` holds, at most `limit`.
    static bool RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }

    std::vector<testing::TracePulse> Pulses() const { return testing::TracePulses(ReadFile(trace_)); }

    // Posts a mouse click on `Che` to the event loop, as the windowing system would.
    // A mouse click on `widget` as the windowing system delivers it: through the event
    // queue. Callable from any thread, so the positions are taken beforehand.
    static std::function<void()> ClickOn(QWidget* widget) {
        const QPointF inside(widget->rect().center());
        const QPointF global(widget->mapToGlobal(inside.toPoint()));
        return [=] {
            QApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, inside, global,
                                                            Qt::LeftButton, Qt::LeftButton,
                                                            Qt::NoModifier));
            QApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, inside,
                                                            global, Qt::LeftButton, Qt::NoButton,
                                                            Qt::NoModifier));
        };
    }

    const testing::ScratchDirectory dir_;
    const fs::path previous_ = fs::current_path();
    const fs::path trace_ = dir_ / "trace.txt";
    std::unique_ptr<testing::PrivatePulseAudio> pulse_;
    std::unique_ptr<Session> session_;
    const std::chrono::steady_clock::time_point programStart_ = std::chrono::steady_clock::now();
};

TEST_F(AlarmSoundTest, TheValveKeepsItsPulsesAndUntickingAnswersAtOnceWhileTheSoundPlays) {
    testing::WriteToneFile(dir_ / "18.WAV", 4.0);
    ControlState saved;
    MoveSpinner(saved, kAlarmVolumeSpinner, 0);  // the alarm is due from the first tick
    ASSERT_FALSE(SaveAndLog(saved, dir_.Path()));

    Options options;
    options.sensorFile = dir_ / "temp.txt";
    options.port = *ParsePortSpec("trace:" + trace_.string());
    session_ = std::make_unique<Session>(options, OpenValveOutput(options.port, programStart_));
    session_->Start();
    testing::WriteFile(dir_ / "temp.txt", "12:00:00     70.000    78.000    20.000\n");  // 713 ms
    auto* che = session_->Window().findChild<QCheckBox*>("Che");
    ASSERT_NE(che, nullptr);
    che->click();
    // The five ticks of the first cycle by hand; the first starts the sound. The
    // period timer's own ticks follow: the boundary, then one every period, each with
    // a pulse; the second starts the sound again.
    for (int tick = 0; tick < 5; ++tick) session_->RunPeriodTick();
    ASSERT_TRUE(RunUntil([&] { return !testing::LoudSpans(pulse_->Recorded()).empty(); }, 5s))
        << "the alarm was not heard";
    ASSERT_TRUE(RunUntil([&] { return Pulses().size() == 1; }, 5s)) << ReadFile(trace_);

    // The operator unticks `Che` a moment after the second tick has started the sound;
    // the click comes from outside, as the windowing system's would.
    const auto firstPulse = programStart_ + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                std::chrono::duration<double>(Pulses()[0].opened));
    std::atomic<std::chrono::steady_clock::time_point> clicked{};
    std::thread operatorHand([&, click = ClickOn(che)] {
        std::this_thread::sleep_until(firstPulse + 2600ms);
        clicked = std::chrono::steady_clock::now();
        click();
    });
    bool answered = false;
    std::chrono::steady_clock::time_point answeredAt;
    const auto connection =
        QObject::connect(&session_->Window(), &OperatorWindow::AlarmClicked, [&](bool) {
            answered = true;
            answeredAt = std::chrono::steady_clock::now();
        });
    const bool clickHandled = RunUntil([&] { return answered; }, 10s);
    operatorHand.join();
    QObject::disconnect(connection);
    ASSERT_TRUE(clickHandled);
    EXPECT_LT(answeredAt - clicked.load(), 100ms);
    EXPECT_FALSE(che->isChecked());

    ASSERT_TRUE(RunUntil([&] { return Pulses().size() == 3; }, 5s)) << ReadFile(trace_);
    ASSERT_TRUE(RunUntil([&] { return Pulses().back().closed > 0; }, 3s)) << ReadFile(trace_);
    for (const auto& pulse : Pulses()) {
        EXPECT_NEAR(pulse.Width(), 0.713, 0.005) << "pulse at " << pulse.opened;
    }

    // Unticking silenced the sound it cut: the recording has been quiet since.
    RunUntil([] { return false; }, 700ms);
    const auto heard = testing::LoudSpans(pulse_->Recorded());
    const double recorded = double(pulse_->Recorded().size()) /
                            (testing::PrivatePulseAudio::kRate * testing::PrivatePulseAudio::kChannels);
    ASSERT_FALSE(heard.empty());
    EXPECT_LT(heard.back().end, recorded - 0.5) << "the sound went on after the untick";
    EXPECT_LT(heard.back().Length(), 3.9) << "the cut sound had played whole";
}

// A sound server that has stopped answering holds the check inside the sound library,
// where it can tell nothing; the alarm is found silent all the same.
TEST_F(AlarmSoundTest, AFrozenSoundServerMakesTheAlarmSilent) {
    Options options;
    options.sensorFile = dir_ / "temp.txt";
    options.port = *ParsePortSpec("none");
    session_ = std::make_unique<Session>(options, OpenValveOutput(options.port, programStart_));
    session_->Start();
    auto* che = session_->Window().findChild<QCheckBox*>("Che");
    ASSERT_NE(che, nullptr);
    pulse_->Freeze();
    che->click();
    const bool silent = RunUntil([&] { return session_->Problems().Has(ProblemKind::kAlarmSilent); }, 15s);
    che->click();
    const bool cleared = !session_->Problems().Has(ProblemKind::kAlarmSilent);
    session_.reset();  // before the server runs again, as at an exit while it is frozen
    pulse_->Thaw();
    EXPECT_TRUE(silent);
    EXPECT_TRUE(cleared);
}

}  // namespace
}  // namespace otbor
