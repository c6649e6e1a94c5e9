#include "devices/alsa_sound_player.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <alsa/asoundlib.h>

#include "devices/sound_samples.h"

namespace otbor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kLatencyMicroseconds = 100'000;
constexpr auto kGraceAfterSound = std::chrono::seconds(1);
constexpr auto kDrainPollInterval = std::chrono::milliseconds(10);

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

void IgnoreAlsaError(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
                     const char* /*format*/, ...) {}

int MillisecondsUntil(Clock::time_point deadline) {
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<milliseconds::rep>(left.count(), 0));
}

// Non-blocking writes, waiting for room no later than the deadline, so that a stalled
// device cannot hold the caller. False when the sound could not be handed over whole.
bool WriteAll(snd_pcm_t* pcm, const SoundSamples& sound, Clock::time_point deadline) {
    const std::size_t frames = sound.Frames();
    std::size_t done = 0;
    while (done < frames) {
        if (Clock::now() >= deadline) return false;
        const snd_pcm_sframes_t written =
            snd_pcm_writei(pcm, sound.interleaved.data() + done * sound.channels, frames - done);
        if (written >= 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        int error = static_cast<int>(written);
        if (error == -EAGAIN) error = std::min(snd_pcm_wait(pcm, MillisecondsUntil(deadline)), 0);
        if (error < 0 && snd_pcm_recover(pcm, error, 1) < 0) return false;
    }
    return true;
}

// In non-blocking mode drain only starts the draining; the state says when it is over.
// Mixing plugins such as dmix notice the end only when asked for the buffer's fill
// level, hence the snd_pcm_avail on every round.
void DrainUntil(snd_pcm_t* pcm, Clock::time_point deadline) {
    snd_pcm_drain(pcm);
    while (snd_pcm_state(pcm) == SND_PCM_STATE_DRAINING) {
        if (Clock::now() >= deadline) {
            snd_pcm_drop(pcm);
            return;
        }
        std::this_thread::sleep_for(kDrainPollInterval);
        snd_pcm_avail(pcm);
    }
}

void PlaySamples(const SoundSamples& sound) {
    const Clock::time_point deadline = Clock::now() + sound.Length() + kGraceAfterSound;

    snd_pcm_t* opened = nullptr;
    if (snd_pcm_open(&opened, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return;
    const Pcm pcm(opened);

    const bool softResample = true;
    if (snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(sound.channels),
                           static_cast<unsigned>(sound.rate), softResample,
                           kLatencyMicroseconds) < 0) {
        return;
    }
    if (WriteAll(pcm.get(), sound, deadline)) {
        DrainUntil(pcm.get(), deadline);
    } else {
        snd_pcm_drop(pcm.get());
    }
}

}  // namespace

AlsaSoundPlayer::AlsaSoundPlayer() { snd_lib_error_set_handler(IgnoreAlsaError); }

void AlsaSoundPlayer::Play(const std::filesystem::path& wavFile) {
    std::optional<SoundSamples> sound = DecodeSoundFile(wavFile);
    if (!sound) sound = DefaultTone();
    PlaySamples(*sound);
}

}  // namespace otbor
