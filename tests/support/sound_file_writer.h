#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <sndfile.h>

namespace otbor::testing {

// Writes interleaved samples given at 32-bit scale (a 16-bit sample s is s << 16), so
// one set of numbers serves every sample width the file may have.
inline void WriteSoundFile(const std::filesystem::path& file, int rate, int channels,
                           int format, const std::vector<std::int32_t>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &info);
    if (sound == nullptr) throw std::runtime_error(sf_strerror(nullptr));
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    const sf_count_t written = sf_writef_int(sound, samples.data(), frames);
    sf_close(sound);
    if (written != frames) throw std::runtime_error("short write of " + file.string());
}

inline std::int32_t At32Bits(std::int16_t sample) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(sample) << 16);
}

// A steady 440 Hz tone of `seconds`, 16-bit stereo at 44100 Hz, as a WAV file.
inline void WriteToneFile(const std::filesystem::path& file, double seconds) {
    constexpr int kRate = 44100;
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<std::int32_t> samples;
    samples.reserve(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double wave = std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / kRate);
        const auto sample = At32Bits(static_cast<std::int16_t>(std::lround(10000.0 * wave)));
        samples.insert(samples.end(), {sample, sample});
    }
    WriteSoundFile(file, kRate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, samples);
}

}  // namespace otbor::testing
