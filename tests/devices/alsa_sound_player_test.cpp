#include "devices/alsa_sound_player.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include "tests/support/sound_file_writer.h"
#include "tests/support/file_contents.h"
#include "tests/support/private_pulse_audio.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

namespace otbor {
namespace {

using namespace std::chrono_literals;
using testing::WaitFor;
using testing::WriteSoundFile;

// Only a guard against hanging: the bound is far beyond any normal run.
bool WaitUntilQuiet(const AlsaSoundPlayer& player) {
    return WaitFor([&] { return !player.Playing(); }, 10s);
}

// What a player told of its sounds, from its thread.
class Outcomes {
public:
    std::function<void(SoundOutcome)> Handler() {
        return [this](SoundOutcome outcome) {
            const std::lock_guard lock(mutex_);
            told_.push_back(outcome);
        };
    }
    // All told so far, once at least `count` have come (the wait only guards against hanging).
    std::vector<SoundOutcome> Told(std::size_t count = 0) {
        WaitFor([&] { return Copy().size() >= count; }, 10s);
        return Copy();
    }

private:
    std::vector<SoundOutcome> Copy() {
        const std::lock_guard lock(mutex_);
        return told_;
    }

    std::mutex mutex_;
    std::vector<SoundOutcome> told_;
};

using Told = std::vector<SoundOutcome>;
constexpr SoundOutcome kPlayed = SoundOutcome::kPlayed;
constexpr SoundOutcome kSilent = SoundOutcome::kSilent;

// Runs the player against an ALSA configuration of the test's own, normally one whose
// default device writes every sample it is given to a raw file.
class AlsaSoundPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { UseAlsaConfig(FileDeviceConfig()); }

    void TearDown() override {
        ::unsetenv("ALSA_CONFIG_PATH");
        snd_config_update_free_global();
    }

    std::string FileDeviceConfig() const {
        return "pcm.!default {\n"
               "    type file\n"
               "    slave.pcm { type null }\n"
               "    file \"" + RawFile().string() + "\"\n"
               "    format \"raw\"\n"
               "}\n";
    }

    // ALSA keeps its configuration once read, so it is dropped for the new one.
    void UseAlsaConfig(const std::string& text) {
        const auto config = dir_ / "asound.conf";
        std::ofstream(config) << text;
        ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        snd_config_update_free_global();
    }

    std::filesystem::path RawFile() const { return dir_ / "played.raw"; }

    // Play returns at once; the file device takes the sound as fast as it is given.
    void PlayToTheEnd(const std::filesystem::path& file) {
        player_.Play(file);
        ASSERT_TRUE(WaitUntilQuiet(player_)) << file;
    }

    std::vector<std::int16_t> PlayedSamples() const {
        const std::string bytes = testing::ReadFile(RawFile());
        std::vector<std::int16_t> samples(bytes.size() / sizeof(std::int16_t));
        std::copy_n(bytes.data(), samples.size() * sizeof(std::int16_t),
                    reinterpret_cast<char*>(samples.data()));
        return samples;
    }

    testing::ScratchDirectory dir_;
    Outcomes outcomes_;
    AlsaSoundPlayer player_{outcomes_.Handler()};
};

std::vector<std::int16_t> Ramp(std::size_t count) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<std::int16_t>(static_cast<int>(i) * 37 - 20000);
    }
    return samples;
}

// The samples as the sound file writer takes them.
std::vector<std::int32_t> Widened(const std::vector<std::int16_t>& samples) {
    std::vector<std::int32_t> wide;
    for (std::int16_t sample : samples) wide.push_back(testing::At32Bits(sample));
    return wide;
}

TEST_F(AlsaSoundPlayerTest, TheWholeSoundIsPlayed) {
    const auto samples = Ramp(1600);  // 0.2 s at 8000 Hz
    WriteSoundFile(dir_ / "18.WAV", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Widened(samples));

    PlayToTheEnd(dir_ / "18.WAV");

    EXPECT_EQ(PlayedSamples(), samples);
    EXPECT_EQ(outcomes_.Told(1), Told{kPlayed});
}

TEST_F(AlsaSoundPlayerTest, ABuiltInToneIsPlayedWhole) {
    const SoundSamples siren = OverheatTone();
    player_.PlayTone(siren);
    ASSERT_TRUE(WaitUntilQuiet(player_));

    EXPECT_EQ(PlayedSamples(), siren.interleaved);
    EXPECT_EQ(outcomes_.Told(1), Told{kPlayed});
}

TEST_F(AlsaSoundPlayerTest, Wide24BitStereoIsPlayed) {
    const auto samples = Ramp(2 * 4800);  // 0.1 s of two channels at 48000 Hz
    WriteSoundFile(dir_ / "18.WAV", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, Widened(samples));

    PlayToTheEnd(dir_ / "18.WAV");

    EXPECT_EQ(PlayedSamples(), samples);
}

TEST_F(AlsaSoundPlayerTest, UnplayableFileGivesTheDefaultTone) {
    std::ofstream(dir_ / "text.wav") << "this is not a sound\n";
    for (const auto& file : {dir_ / "missing.wav", dir_ / "text.wav"}) {
        std::filesystem::remove(RawFile());
        UseAlsaConfig(FileDeviceConfig());

        PlayToTheEnd(file);

        const auto played = PlayedSamples();
        const double seconds = played.size() / 44100.0;
        EXPECT_GT(seconds, 0.2) << file;
        EXPECT_LT(seconds, 0.5) << file;
        const auto loudest = std::max_element(played.begin(), played.end());
        ASSERT_NE(loudest, played.end()) << file;
        EXPECT_GT(*loudest, 5000) << file << ": a tone, not silence";
    }
    EXPECT_EQ(outcomes_.Told(2), (Told{kPlayed, kPlayed}));
}

// The device is asked whether it takes sound without a sound being heard.
TEST_F(AlsaSoundPlayerTest, ACheckPlaysAMomentOfSilenceAndTellsThatTheDeviceTakesSound) {
    player_.Check();

    EXPECT_EQ(outcomes_.Told(1), Told{kPlayed});
    const auto played = PlayedSamples();
    EXPECT_NEAR(played.size() / 44100.0, 0.1, 0.02);
    EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](std::int16_t s) { return s == 0; }));
}

// Neither the file nor the default tone can play, and a check finds the same; the
// sound library prints nothing of it.
TEST_F(AlsaSoundPlayerTest, WithoutAUsableDeviceItSaysSilentAndPrintsNothing) {
    WriteSoundFile(dir_ / "18.WAV", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Widened(Ramp(800)));
    const char* configs[] = {
        "pcm.!default { type hw; card 99 }\n",
        "pcm.!default { type hw; card 0; device 99 }\n",
        "this is { not an ALSA configuration\n",
    };
    std::size_t told = 0;
    for (const char* config : configs) {
        UseAlsaConfig(config);
        ::testing::internal::CaptureStderr();

        player_.Play(dir_ / "18.WAV");
        EXPECT_TRUE(WaitUntilQuiet(player_)) << config;
        player_.Check();

        told += 2;
        EXPECT_EQ(outcomes_.Told(told), Told(told, kSilent)) << config;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << config;
    }
}

// The scheduling class of each of this process's threads but the calling one
// (field 41 of /proc/self/task/*/stat).
std::vector<int> OtherThreadsPolicies() {
    std::vector<int> policies;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == std::to_string(gettid())) continue;
        const std::string stat = testing::ReadFile(task.path() / "stat");
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        for (int number = 3; number <= 41 && fields >> field; ++number) {}
        policies.push_back(std::stoi(field));
    }
    return policies;
}

TEST_F(AlsaSoundPlayerTest, TheSoundThreadLeavesARealTimeClassBehind) {
    sched_param realTime{};
    realTime.sched_priority = 1;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &realTime) != 0) {
        GTEST_SKIP() << "this user may not run real-time threads";
    }
    std::vector<int> policies;
    {
        AlsaSoundPlayer player;  // its thread starts real-time, as the program's would
        WriteSoundFile(dir_ / "18.WAV", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                       Widened(Ramp(800)));
        player.Play(dir_ / "18.WAV");
        EXPECT_TRUE(WaitUntilQuiet(player));
        policies = OtherThreadsPolicies();
    }
    const sched_param ordinary{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &ordinary);

    ASSERT_FALSE(policies.empty());
    for (int policy : policies) EXPECT_EQ(policy, SCHED_OTHER);
}

// Against a sound device that takes samples at the pace of the clock, as real ones do.
class AlsaSoundPlayerOnPulseAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::PrivatePulseAudio::Installed()) GTEST_SKIP() << "PulseAudio is not installed";
        pulse_ = std::make_unique<testing::PrivatePulseAudio>();
        ASSERT_EQ(pulse_->Problem(), "");
        snd_config_update_free_global();  // ALSA reads the server's configuration anew
        testing::WriteToneFile(dir_ / "18.WAV", 4.0);
    }

    void TearDown() override {
        player_.reset();
        pulse_.reset();
        snd_config_update_free_global();
    }

    std::vector<testing::SoundSpan> Heard() const { return testing::LoudSpans(pulse_->Recorded()); }

    // The recorder hands over what it heard in small blocks.
    std::vector<testing::SoundSpan> HeardOnceSettled() const {
        std::this_thread::sleep_for(300ms);
        return Heard();
    }

    // Only a guard against hanging: far beyond what any of these calls takes.
    static void ExpectAtOnce(const std::function<void()>& call, const char* what) {
        const auto start = std::chrono::steady_clock::now();
        call();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << what;
    }

    testing::ScratchDirectory dir_;
    std::unique_ptr<testing::PrivatePulseAudio> pulse_;
    Outcomes outcomes_;
    std::unique_ptr<AlsaSoundPlayer> player_ = std::make_unique<AlsaSoundPlayer>(outcomes_.Handler());
};

TEST_F(AlsaSoundPlayerOnPulseAudioTest, AFourSecondSoundPlaysWholeOnceWhilePlayReturnsAtOnce) {
    ExpectAtOnce([&] { player_->Play(dir_ / "18.WAV"); }, "first Play");
    ASSERT_TRUE(WaitFor([&] { return !Heard().empty(); }, 5s)) << "nothing reached the sink";
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(player_->Playing());
    ExpectAtOnce([&] { player_->Play(dir_ / "18.WAV"); }, "Play during the sound");

    ASSERT_TRUE(WaitUntilQuiet(*player_));
    const auto heard = HeardOnceSettled();
    ASSERT_EQ(heard.size(), 1u) << "the sound was cut or doubled";
    EXPECT_NEAR(heard[0].Length(), 4.0, 0.1);
}

TEST_F(AlsaSoundPlayerOnPulseAudioTest, StopEndsTheSoundAtOnceAndTheNextPlayStartsAgain) {
    player_->Play(dir_ / "18.WAV");
    ASSERT_TRUE(WaitFor([&] { return !Heard().empty(); }, 5s)) << "nothing reached the sink";
    std::this_thread::sleep_for(500ms);
    ExpectAtOnce([&] { player_->Stop(); }, "Stop");
    ASSERT_TRUE(WaitFor([&] { return !player_->Playing(); }, 1s));
    const auto stopped = HeardOnceSettled();
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_LT(stopped[0].Length(), 1.0) << "went on after the stop";
    EXPECT_EQ(outcomes_.Told(), Told{}) << "a sound cut short is neither played nor silent";

    player_->Play(dir_ / "18.WAV");
    ASSERT_TRUE(WaitUntilQuiet(*player_));
    const auto again = HeardOnceSettled();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_NEAR(again[1].Length(), 4.0, 0.1);
    EXPECT_EQ(outcomes_.Told(1), Told{kPlayed});
}

TEST_F(AlsaSoundPlayerOnPulseAudioTest, ClosingThePlayerDuringASoundEndsItWithoutWaiting) {
    player_->Play(dir_ / "18.WAV");
    ASSERT_TRUE(WaitFor([&] { return !Heard().empty(); }, 5s)) << "nothing reached the sink";
    ExpectAtOnce([&] { player_.reset(); }, "closing");
    EXPECT_LT(HeardOnceSettled().at(0).Length(), 1.0);
}

// A sound server that stops answering (frozen, swapped out) holds neither Play, Stop
// nor the end of the player, whether it froze before the sound or during it. The end
// gives the thread held inside the sound library only a moment, since the program's
// exit waits for it.
TEST_F(AlsaSoundPlayerOnPulseAudioTest, AFrozenSoundServerHoldsNothing) {
    for (const bool duringTheSound : {false, true}) {
        SCOPED_TRACE(duringTheSound ? "frozen during the sound" : "frozen before the sound");
        auto player = std::make_unique<AlsaSoundPlayer>();
        if (duringTheSound) {
            player->Play(dir_ / "18.WAV");
            ASSERT_TRUE(WaitFor([&] { return !Heard().empty(); }, 5s));
        }
        pulse_->Freeze();
        ExpectAtOnce([&] { player->Play(dir_ / "18.WAV"); }, "Play");
        std::this_thread::sleep_for(200ms);
        ExpectAtOnce([&] { player->Stop(); }, "Stop");
        const auto start = std::chrono::steady_clock::now();
        player.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms) << "closing";
        pulse_->Thaw();
    }
}

}  // namespace
}  // namespace otbor
