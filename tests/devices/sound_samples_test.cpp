#include "devices/sound_samples.h"

#include <cstdint>
#include <cstddef>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "tests/support/sound_file_writer.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

using testing::At32Bits;
using testing::WriteSoundFile;

TEST(DecodeSoundFileTest, WideStereoBecomesInterleaved16Bit) {
    const testing::ScratchDirectory dir;
    const std::vector<std::int16_t> expected = {1000, -1000, 32767, -32768, 0, 5, -7, 12345};
    std::vector<std::int32_t> at24Bits;
    for (std::int16_t sample : expected) at24Bits.push_back(At32Bits(sample) | 0x5500);
    WriteSoundFile(dir / "wide.wav", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, at24Bits);

    const auto sound = DecodeSoundFile(dir / "wide.wav");
    ASSERT_TRUE(sound.has_value());
    EXPECT_EQ(sound->rate, 48000);
    EXPECT_EQ(sound->channels, 2);
    EXPECT_EQ(sound->Frames(), expected.size() / 2);
    EXPECT_EQ(sound->interleaved, expected);
}

TEST(DecodeSoundFileTest, NothingPlayableGivesNothing) {
    const testing::ScratchDirectory dir;
    WriteSoundFile(dir / "empty.wav", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, {});
    std::ofstream(dir / "text.wav") << "this is not a sound\n";
    for (const auto& file :
         {dir / "missing.wav", dir / "empty.wav", dir / "text.wav", dir.Path()}) {
        EXPECT_FALSE(DecodeSoundFile(file).has_value()) << file;
    }
}

TEST(DecodeSoundFileTest, OverlongSoundIsCutShort) {
    const testing::ScratchDirectory dir;
    const int rate = 8000;
    const auto seconds = kLongestSound.count() + 1;
    WriteSoundFile(dir / "long.wav", rate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                   std::vector<std::int32_t>(static_cast<std::size_t>(rate * seconds)));

    const auto sound = DecodeSoundFile(dir / "long.wav");
    ASSERT_TRUE(sound.has_value());
    EXPECT_EQ(sound->Frames(), static_cast<std::size_t>(rate * kLongestSound.count()));
    EXPECT_EQ(sound->Length(), kLongestSound);
}

// The pitch of `seconds` of a mono sound from `from`, by its rising zero crossings.
double PitchHertz(const SoundSamples& sound, double from, double seconds) {
    const auto first = static_cast<std::size_t>(from * sound.rate);
    const auto last = first + static_cast<std::size_t>(seconds * sound.rate);
    int rising = 0;
    for (std::size_t i = first + 1; i < last && i < sound.interleaved.size(); ++i) {
        if (sound.interleaved[i - 1] < 0 && sound.interleaved[i] >= 0) ++rising;
    }
    return rising / seconds;
}

// The overheating must not sound like the receiver's alarm, nor like the beep that
// stands in for a missing "18.WAV".
TEST(BuiltInToneTest, TheOverheatSirenAlternatesTwoNotesAndIsNotTheDefaultBeep) {
    const SoundSamples beep = DefaultTone();
    EXPECT_NEAR(beep.Length().count() / 1e6, 0.3, 0.001);
    EXPECT_NEAR(PitchHertz(beep, 0, 0.3), 880, 10);

    const SoundSamples siren = OverheatTone();
    EXPECT_EQ(siren.channels, 1);
    EXPECT_NEAR(siren.Length().count() / 1e6, 1.5, 0.001);
    for (int note = 0; note < 6; ++note) {
        const double expected = note % 2 == 0 ? 988 : 659;
        EXPECT_NEAR(PitchHertz(siren, note * 0.25, 0.25), expected, 10) << "note " << note;
    }
}

}  // namespace
}  // namespace otbor
