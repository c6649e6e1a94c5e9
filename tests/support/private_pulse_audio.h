#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"

namespace otbor::testing {

// A PulseAudio server of the test's own, as a desktop has one: a private runtime
// directory, one null sink that takes samples at the pace of the clock, and ALSA's
// "default" device routed to it through the pulse plugin, for this process and the
// programs it starts. A recorder on the sink's monitor keeps what reached the sink.
//
// Root may run it: it is a per-user server in a directory of its own that touches
// neither the real user's files nor a system server.
class PrivatePulseAudio {
public:
    static constexpr int kRate = 44100;    // the null sink's and the recording's format:
    static constexpr int kChannels = 2;    // 16-bit stereo

    // Whether this machine has the server at all; tests skip without it.
    static bool Installed();

    PrivatePulseAudio();
    ~PrivatePulseAudio();
    PrivatePulseAudio(const PrivatePulseAudio&) = delete;
    PrivatePulseAudio& operator=(const PrivatePulseAudio&) = delete;

    // Empty when the server runs and records; otherwise what went wrong.
    const std::string& Problem() const { return problem_; }

    // The ALSA configuration whose default device is this server.
    std::filesystem::path AlsaConfig() const { return dir_ / "asound.conf"; }

    // Everything that reached the sink since the start, interleaved.
    std::vector<std::int16_t> Recorded() const;

    // Holds the server as a frozen one would be (SIGSTOP), and lets it go on.
    void Freeze();
    void Thaw();

private:
    bool StartServer();
    bool StartRecorder();
    bool SinkLatencyIsLow() const;

    ScratchDirectory dir_;
    std::string problem_;
    pid_t server_ = -1;
    pid_t recorder_ = -1;
    std::vector<std::pair<std::string, std::string>> savedEnvironment_;
};

// The parts of a recording louder than silence, in seconds from its start.
struct SoundSpan {
    double start;
    double end;
    double Length() const { return end - start; }
};
std::vector<SoundSpan> LoudSpans(const std::vector<std::int16_t>& interleaved);

}  // namespace otbor::testing
