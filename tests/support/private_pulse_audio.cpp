#include "tests/support/private_pulse_audio.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "tests/support/file_contents.h"
#include "tests/support/wait_for.h"

extern char** environ;

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kServer[] = "/usr/bin/pulseaudio";
constexpr char kRecorder[] = "/usr/bin/parec";
constexpr char kSinkMonitor[] = "null.monitor";
// A recorder asking for a short latency makes the idle null sink wake every few
// milliseconds; otherwise it sleeps in two-second blocks and a new stream waits for
// the next one.
constexpr char kRecorderLatencyMs[] = "20";
constexpr int kLoudLevel = 1000;
constexpr double kWindowSeconds = 0.01;
constexpr double kLongestGapSeconds = 0.05;

// Starts `argv` with its output in `output` and its errors in `errors`; `home`, when
// given, replaces HOME for the child alone. Everything is prepared before the fork, since
// the test may run threads.
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& output, const fs::path& errors,
            const std::string& home = "") {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (home.empty() || std::strncmp(*entry, "HOME=", 5) != 0) environment.push_back(*entry);
    }
    if (!home.empty()) environment.push_back("HOME=" + home);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) {
            _exit(126);
        }
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

bool Exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

void End(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGCONT);
    kill(pid, SIGTERM);
    if (!WaitFor([pid] { return Exited(pid); }, 3s)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// The output of a shell command, in the C locale.
std::string CommandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen(("LC_ALL=C " + command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    pclose(pipe);
    return output;
}

}  // namespace

bool PrivatePulseAudio::Installed() { return fs::exists(kServer) && fs::exists(kRecorder); }

PrivatePulseAudio::PrivatePulseAudio() {
    const fs::path runtime = dir_ / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    WriteFile(AlsaConfig(), "pcm.!default { type pulse }\nctl.!default { type pulse }\n");
    const std::pair<const char*, std::string> environment[] = {
        {"XDG_RUNTIME_DIR", runtime.string()},
        {"PULSE_RUNTIME_PATH", (runtime / "pulse").string()},
        {"PULSE_SERVER", "unix:" + (runtime / "pulse" / "native").string()},
        {"ALSA_CONFIG_PATH", AlsaConfig().string()},
    };
    for (const auto& [name, value] : environment) {
        const char* previous = std::getenv(name);
        savedEnvironment_.emplace_back(name, previous != nullptr ? previous : "");
        setenv(name, value.c_str(), 1);
    }
    if (StartServer()) StartRecorder();
}

PrivatePulseAudio::~PrivatePulseAudio() {
    End(recorder_);
    End(server_);
    for (const auto& [name, value] : savedEnvironment_) {
        if (value.empty()) {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
}

bool PrivatePulseAudio::StartServer() {
    // -n: none of the machine's start-up script; only the sink and the local socket.
    server_ = Spawn({kServer, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                     "--load=module-null-sink", "--load=module-native-protocol-unix"},
                    "/dev/null", dir_ / "server.log", dir_.Path().string());
    const bool answers = WaitFor(
        [this] { return Exited(server_) || CommandOutput("pactl info").find("Server") == 0; }, 10s);
    if (!answers || Exited(server_)) {
        problem_ = "PulseAudio did not start: " + ReadFile(dir_ / "server.log");
        server_ = -1;
        return false;
    }
    return true;
}

bool PrivatePulseAudio::StartRecorder() {
    recorder_ = Spawn({kRecorder, "-d", kSinkMonitor, "--raw", "--format=s16le",
                       "--rate=" + std::to_string(kRate), "--channels=" + std::to_string(kChannels),
                       std::string("--latency-msec=") + kRecorderLatencyMs},
                      dir_ / "recorded.raw", dir_ / "recorder.log");
    if (!WaitFor([this] { return SinkLatencyIsLow(); }, 10s)) {
        problem_ = "the recorder did not start: " + ReadFile(dir_ / "recorder.log");
        return false;
    }
    return true;
}

bool PrivatePulseAudio::SinkLatencyIsLow() const {
    static const std::regex configured(R"(configured (\d+) usec)");
    const std::string sinks = CommandOutput("pactl list sinks");
    std::smatch match;
    return std::regex_search(sinks, match, configured) && std::stol(match[1]) <= 100'000;
}

std::vector<std::int16_t> PrivatePulseAudio::Recorded() const {
    const std::string bytes = ReadFile(dir_ / "recorded.raw");
    std::vector<std::int16_t> samples(bytes.size() / sizeof(std::int16_t));
    // An empty recording has no buffer to copy into, and memcpy wants one even for nothing.
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
    return samples;
}

void PrivatePulseAudio::Freeze() { kill(server_, SIGSTOP); }
void PrivatePulseAudio::Thaw() { kill(server_, SIGCONT); }

std::vector<SoundSpan> LoudSpans(const std::vector<std::int16_t>& interleaved) {
    const auto window =
        static_cast<std::size_t>(kWindowSeconds * PrivatePulseAudio::kRate) *
        PrivatePulseAudio::kChannels;
    std::vector<SoundSpan> spans;
    for (std::size_t begin = 0; begin + window <= interleaved.size(); begin += window) {
        const bool loud = std::any_of(interleaved.begin() + static_cast<std::ptrdiff_t>(begin),
                                      interleaved.begin() + static_cast<std::ptrdiff_t>(begin + window),
                                      [](std::int16_t sample) { return std::abs(sample) > kLoudLevel; });
        if (!loud) continue;
        const double start = static_cast<double>(begin) / window * kWindowSeconds;
        if (!spans.empty() && start - spans.back().end <= kLongestGapSeconds) {
            spans.back().end = start + kWindowSeconds;
        } else {
            spans.push_back({start, start + kWindowSeconds});
        }
    }
    return spans;
}

}  // namespace otbor::testing
