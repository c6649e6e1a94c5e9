#include "devices/alsa_sound_player.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <alsa/asoundlib.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "devices/sound_samples.h"

namespace otbor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kLatencyMicroseconds = 100'000;
// An idle PulseAudio null sink (the "dummy output" of a desktop without a sound card)
// takes up to two seconds to start a new stream.
constexpr auto kGraceAfterSound = std::chrono::seconds(3);
constexpr auto kDrainCheckInterval = std::chrono::milliseconds(10);
// How long the end of the program gives a thread held inside the sound library (a
// frozen sound server, a stream that takes seconds to start): the exit waits for this.
// A thread that is not held answers within microseconds.
constexpr auto kEndWait = std::chrono::milliseconds(100);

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

// A thread started by a real-time main thread inherits its class; a real-time thread
// that fed a slow device in a loop could starve the valve timing or be killed by the
// real-time CPU limit.
void RunAtOrdinaryPriority() {
    const sched_param ordinary{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &ordinary);
}

// The player's "stop now": an eventfd that every wait of the playing thread watches.
class StopSignal {
public:
    StopSignal() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~StopSignal() {
        if (fd_ >= 0) close(fd_);
    }
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    bool Usable() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    void Raise() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
    }
    void Lower() const {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(fd_, &count, sizeof count);
    }
    // True when raised within `timeout`.
    bool WaitFor(std::chrono::milliseconds timeout) const {
        pollfd stop{fd_, POLLIN, 0};
        return poll(&stop, 1, static_cast<int>(timeout.count())) > 0;
    }
    bool Raised() const { return WaitFor(std::chrono::milliseconds(0)); }

private:
    int fd_;
};

enum class Wait { kRoom, kStopped, kGiveUp };

// Sleeps until the device takes samples again, the stop signal is raised or the
// deadline has passed.
Wait WaitForRoom(snd_pcm_t* pcm, const StopSignal& stop, Clock::time_point deadline) {
    const int count = snd_pcm_poll_descriptors_count(pcm);
    if (count <= 0) return Wait::kGiveUp;
    std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
    snd_pcm_poll_descriptors(pcm, fds.data(), static_cast<unsigned>(count));
    pollfd& stopFd = fds.back();
    stopFd = {stop.Fd(), POLLIN, 0};
    while (true) {
        const int timeout = MillisecondsUntil(deadline);
        if (timeout == 0) return Wait::kGiveUp;
        const int ready = poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) return Wait::kGiveUp;
        if (ready <= 0) continue;
        if (stopFd.revents != 0) return Wait::kStopped;
        unsigned short events = 0;
        if (snd_pcm_poll_descriptors_revents(pcm, fds.data(), static_cast<unsigned>(count),
                                             &events) < 0) {
            return Wait::kGiveUp;
        }
        // An error is left to the next write to report and recover from.
        if ((events & (POLLOUT | POLLERR)) != 0) return Wait::kRoom;
    }
}

// Non-blocking writes with waits that end at the deadline or at a stop, so that a
// stalled device cannot hold the thread. False when the sound was not handed over whole.
bool WriteAll(snd_pcm_t* pcm, const SoundSamples& sound, const StopSignal& stop,
              Clock::time_point deadline) {
    const std::size_t frames = sound.Frames();
    std::size_t done = 0;
    while (done < frames) {
        const snd_pcm_sframes_t written =
            snd_pcm_writei(pcm, sound.interleaved.data() + done * sound.channels, frames - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
        } else if (written == 0 || written == -EAGAIN) {
            if (WaitForRoom(pcm, stop, deadline) != Wait::kRoom) return false;
        } else if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) {
            return false;
        }
    }
    return true;
}

// In non-blocking mode drain only starts the draining; the state says when it is over.
// Mixing plugins such as dmix notice the end only when asked for the buffer's fill
// level, hence the snd_pcm_avail on every round. False when stopped or out of time.
bool DrainUntil(snd_pcm_t* pcm, const StopSignal& stop, Clock::time_point deadline) {
    snd_pcm_drain(pcm);
    while (snd_pcm_state(pcm) == SND_PCM_STATE_DRAINING) {
        if (Clock::now() >= deadline || stop.WaitFor(kDrainCheckInterval)) return false;
        snd_pcm_avail(pcm);
    }
    return true;
}

enum class Played { kWhole, kCut, kFailed };

Played PlaySamples(const SoundSamples& sound, const StopSignal& stop) {
    if (stop.Raised()) return Played::kCut;
    const Clock::time_point deadline = Clock::now() + sound.Length() + kGraceAfterSound;

    snd_pcm_t* opened = nullptr;
    if (snd_pcm_open(&opened, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        return Played::kFailed;
    }
    const Pcm pcm(opened);

    const bool softResample = true;
    if (snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(sound.channels),
                           static_cast<unsigned>(sound.rate), softResample,
                           kLatencyMicroseconds) < 0) {
        return Played::kFailed;
    }
    if (WriteAll(pcm.get(), sound, stop, deadline) && DrainUntil(pcm.get(), stop, deadline)) {
        return Played::kWhole;
    }
    snd_pcm_drop(pcm.get());
    return stop.Raised() ? Played::kCut : Played::kFailed;
}

std::optional<SoundOutcome> OutcomeOf(Played played) {
    switch (played) {
    case Played::kWhole:
        return SoundOutcome::kPlayed;
    case Played::kFailed:
        return SoundOutcome::kSilent;
    case Played::kCut:
        break;
    }
    return std::nullopt;
}

// A file the device refuses (a rate or a channel count it cannot take, say) gives the
// default tone, as one that cannot be read does.
std::optional<SoundOutcome> PlaySound(const std::filesystem::path& wavFile, const StopSignal& stop) {
    if (const std::optional<SoundSamples> sound = DecodeSoundFile(wavFile)) {
        const Played played = PlaySamples(*sound, stop);
        if (played != Played::kFailed) return OutcomeOf(played);
    }
    return OutcomeOf(PlaySamples(DefaultTone(), stop));
}

std::optional<SoundOutcome> PlaySound(const SoundSamples& tone, const StopSignal& stop) {
    return OutcomeOf(PlaySamples(tone, stop));
}

// A tenth of a second of silence in the default tone's format: what a device that can
// play the tone must take.
std::optional<SoundOutcome> CheckDevice(const StopSignal& stop) {
    SoundSamples silence = DefaultTone();
    silence.interleaved.assign(static_cast<std::size_t>(silence.rate / 10 * silence.channels), 0);
    return OutcomeOf(PlaySamples(silence, stop));
}

}  // namespace

// Shared by the player and its thread; `mutex` guards every member but `stop`.
struct AlsaSoundPlayer::Worker {
    void Run();
    // What became of a sound, told unless the player is going away.
    void Tell(SoundOutcome outcome) const {
        if (onOutcome && !ending) onOutcome(outcome);
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::optional<Sound> next;  // a sound asked for, not yet begun
    bool checkAsked = false;                     // a check asked for, not yet begun
    bool playing = false;  // from the Play to the end of its sound
    bool busy = false;     // the thread is at a sound or a check
    bool broken = false;   // no thread or no stop signal: nothing can ever play
    bool ending = false;
    bool ended = false;
    const StopSignal stop;  // raised only while busy; lowered when that is over
    std::function<void(SoundOutcome)> onOutcome;
};

void AlsaSoundPlayer::Worker::Run() {
    RunAtOrdinaryPriority();
    std::unique_lock lock(mutex);
    while (true) {
        changed.wait(lock, [this] { return next || checkAsked || ending; });
        if (ending) break;
        // A sound asked for with a check answers both.
        const std::optional<Sound> sound = std::exchange(next, std::nullopt);
        checkAsked = false;
        busy = true;
        lock.unlock();
        std::optional<SoundOutcome> outcome;
        try {
            outcome = sound ? std::visit([this](const auto& s) { return PlaySound(s, stop); }, *sound)
                            : CheckDevice(stop);
        } catch (...) {
            // A sound that fails in any way (no memory for a huge file) is not heard;
            // the program goes on.
            outcome = SoundOutcome::kSilent;
        }
        lock.lock();
        stop.Lower();
        busy = false;
        if (sound) playing = false;
        if (outcome) Tell(*outcome);
    }
    ended = true;
    changed.notify_all();
}

AlsaSoundPlayer::AlsaSoundPlayer(std::function<void(SoundOutcome)> onOutcome)
    : worker_(std::make_shared<Worker>()) {
    snd_lib_error_set_handler(IgnoreAlsaError);
    worker_->onOutcome = std::move(onOutcome);
    worker_->broken = !worker_->stop.Usable();
    if (worker_->broken) return;
    try {
        thread_ = std::thread([worker = worker_] { worker->Run(); });
    } catch (const std::system_error&) {
        worker_->broken = true;  // no thread to be had: the program runs on without sound
    }
}

AlsaSoundPlayer::~AlsaSoundPlayer() {
    if (!thread_.joinable()) return;
    std::unique_lock lock(worker_->mutex);
    worker_->ending = true;
    if (worker_->busy) worker_->stop.Raise();
    worker_->changed.notify_all();
    const bool ended = worker_->changed.wait_for(lock, kEndWait, [this] { return worker_->ended; });
    lock.unlock();
    // A thread stuck in the sound library (a frozen sound server) keeps the shared part
    // alive by itself and ends with the process.
    if (ended) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

void AlsaSoundPlayer::Play(const std::filesystem::path& wavFile) { Start(wavFile); }

void AlsaSoundPlayer::PlayTone(const SoundSamples& tone) { Start(tone); }

void AlsaSoundPlayer::Start(Sound sound) {
    const std::lock_guard lock(worker_->mutex);
    if (worker_->broken) return worker_->Tell(SoundOutcome::kSilent);
    if (worker_->playing || worker_->ending) return;
    worker_->playing = true;
    worker_->next = std::move(sound);
    worker_->changed.notify_all();
}

void AlsaSoundPlayer::Stop() {
    const std::lock_guard lock(worker_->mutex);
    if (worker_->busy) worker_->stop.Raise();
    if (worker_->next) worker_->playing = false;
    worker_->next.reset();
    worker_->checkAsked = false;
}

void AlsaSoundPlayer::Check() {
    const std::lock_guard lock(worker_->mutex);
    if (worker_->broken) return worker_->Tell(SoundOutcome::kSilent);
    if (worker_->busy || worker_->next || worker_->ending) return;
    worker_->checkAsked = true;
    worker_->changed.notify_all();
}

bool AlsaSoundPlayer::Playing() const {
    const std::lock_guard lock(worker_->mutex);
    return worker_->playing;
}

}  // namespace otbor
