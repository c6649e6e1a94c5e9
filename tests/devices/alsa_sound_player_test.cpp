#include "devices/alsa_sound_player.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include "tests/devices/sound_file_writer.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

using testing::WriteSoundFile;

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

    std::vector<std::int16_t> PlayedSamples() const {
        const std::string bytes = testing::ReadFile(RawFile());
        std::vector<std::int16_t> samples(bytes.size() / sizeof(std::int16_t));
        std::copy_n(bytes.data(), samples.size() * sizeof(std::int16_t),
                    reinterpret_cast<char*>(samples.data()));
        return samples;
    }

    testing::ScratchDirectory dir_;
    AlsaSoundPlayer player_;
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

TEST_F(AlsaSoundPlayerTest, WholeSoundIsPlayedBeforePlayReturns) {
    const auto samples = Ramp(1600);  // 0.2 s at 8000 Hz
    WriteSoundFile(dir_ / "18.WAV", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Widened(samples));

    player_.Play(dir_ / "18.WAV");

    EXPECT_EQ(PlayedSamples(), samples);
}

TEST_F(AlsaSoundPlayerTest, Wide24BitStereoIsPlayed) {
    const auto samples = Ramp(2 * 4800);  // 0.1 s of two channels at 48000 Hz
    WriteSoundFile(dir_ / "18.WAV", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, Widened(samples));

    player_.Play(dir_ / "18.WAV");

    EXPECT_EQ(PlayedSamples(), samples);
}

TEST_F(AlsaSoundPlayerTest, UnplayableFileGivesTheDefaultTone) {
    std::ofstream(dir_ / "text.wav") << "this is not a sound\n";
    for (const auto& file : {dir_ / "missing.wav", dir_ / "text.wav"}) {
        std::filesystem::remove(RawFile());
        UseAlsaConfig(FileDeviceConfig());

        player_.Play(file);

        const auto played = PlayedSamples();
        const double seconds = played.size() / 44100.0;
        EXPECT_GT(seconds, 0.2) << file;
        EXPECT_LT(seconds, 0.5) << file;
        const auto loudest = std::max_element(played.begin(), played.end());
        ASSERT_NE(loudest, played.end()) << file;
        EXPECT_GT(*loudest, 5000) << file << ": a tone, not silence";
    }
}

TEST_F(AlsaSoundPlayerTest, ReturnsQuietlyWithoutAUsableDevice) {
    WriteSoundFile(dir_ / "18.WAV", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Widened(Ramp(800)));
    const char* configs[] = {
        "pcm.!default { type hw; card 99 }\n",
        "pcm.!default { type hw; card 0; device 99 }\n",
        "this is { not an ALSA configuration\n",
    };
    for (const char* config : configs) {
        UseAlsaConfig(config);
        ::testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();

        player_.Play(dir_ / "18.WAV");

        // Only a guard against hanging: the bound is far beyond any normal run.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << config;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << config;
    }
}

}  // namespace
}  // namespace otbor
