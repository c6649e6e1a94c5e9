#pragma once

#include <cstdint>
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

}  // namespace otbor::testing
