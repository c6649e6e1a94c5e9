// How soon the valve is closed when the built program is killed (SIGKILL) in the middle of a
// pulse, on each kind of output its guard (otbor-guard) closes, and when it is stopped
// (SIGSTOP), which the guard takes for a hang once the silence limit (6 s) has passed: from
// the signal to the closed level read back at the port, over several runs, median and
// maximum. The ports: a trace file; a plain file standing in for a ppdev parallel port (the
// preloaded FAKE_PARPORT library, as the tests use it); a line of the kernel's gpio-sim
// where the kernel has one (the kill only). Each run takes one program start and its first
// pulse, at the first cycle boundary (15 s). Prints a table beside each target; the exit
// code is 1 when one was missed or a run failed.
//
//   otbor_crash_guard_bench OTBOR FAKE_PARPORT [--runs N]

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "bench/report_table.h"
#include "bench/sample_summary.h"
#include "tests/support/file_contents.h"
#include "tests/support/process_threads.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/simulated_gpio_chip.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::ReadFile;

constexpr auto kPulseLimit = 30s;
constexpr auto kPoll = 200us;

// 70 under the dephlegmator's 78, the packing at its 78: a 713 ms pulse every period.
constexpr char kSensorReadings[] =
    "12:00:01     70.00     78.00     21.0\r\n"
    "12:00:02     70.00     78.00     21.0\r\n";

// How the program is taken from its pulse, and how soon the valve must be closed then. A
// closed level later than `closedLimit` counts as none: the guard did not write it.
struct Stop {
    int signal;
    double targetMs;
    Clock::duration closedLimit;
};

constexpr Stop kKill{SIGKILL, 100, 2s};
constexpr Stop kHang{SIGSTOP, 6000, 20s};

struct Settings {
    fs::path otbor;
    fs::path fakeParport;
    int runs = 5;
};

// One kind of output: its --port text in a run's folder, and how its level reads.
struct OutputKind {
    std::string name;
    std::function<std::string(const fs::path& folder)> port;
    std::function<bool(const fs::path& folder)> open;
    std::function<bool(const fs::path& folder)> closed;
};

struct KindFigures {
    std::vector<double> closedMs;
    int failures = 0;
};

bool WaitUntil(const std::function<bool()>& condition, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

// Milliseconds from the signal to the closed level; nothing when the run failed.
std::optional<double> StopOnce(const Settings& settings, const OutputKind& kind, const Stop& stop) {
    const testing::ScratchDirectory scratch;
    const fs::path& folder = scratch.Path();
    testing::WriteFile(folder / "temp.txt", kSensorReadings);
    ChildProcess program(settings.otbor,
                         {"--sensor-file", (folder / "temp.txt").string(), "--port", kind.port(folder)},
                         folder);
    // The program sets aside what the sensor file holds at its start: the readings that
    // open the valve come once it has.
    if (!WaitUntil([&] { return !fs::exists(folder / "temp.txt"); }, kPulseLimit)) return std::nullopt;
    testing::WriteFile(folder / "temp.txt", kSensorReadings);
    if (!WaitUntil([&] { return kind.open(folder); }, kPulseLimit)) return std::nullopt;
    const pid_t guard = testing::ChildNamed(program.Pid(), "otbor-guard");
    const auto signalled = Clock::now();
    ::kill(program.Pid(), stop.signal);
    const bool closed = WaitUntil([&] { return kind.closed(folder); }, stop.closedLimit);
    const auto closedAt = Clock::now();
    WaitUntil([&] { return guard == 0 || testing::Ended(guard); }, stop.closedLimit);
    if (!closed) return std::nullopt;
    return std::chrono::duration<double, std::milli>(closedAt - signalled).count();
}

KindFigures Measure(const Settings& settings, const OutputKind& kind, const Stop& stop) {
    KindFigures figures;
    for (int run = 0; run < settings.runs; ++run) {
        if (const auto ms = StopOnce(settings, kind, stop)) {
            figures.closedMs.push_back(*ms);
        } else {
            ++figures.failures;
        }
    }
    return figures;
}

bool EndsWith(const fs::path& file, const std::string& end) { return ReadFile(file).ends_with(end); }

OutputKind TraceKind() {
    return {"trace",
            [](const fs::path& folder) { return "trace:" + (folder / "trace.txt").string(); },
            [](const fs::path& folder) { return EndsWith(folder / "trace.txt", " 1\n"); },
            [](const fs::path& folder) { return EndsWith(folder / "trace.txt", " 0\n"); }};
}

// The stand-in port's bytes are every write of its data register.
OutputKind ParportKind() {
    return {"ppdev (файл вместо порта)",
            [](const fs::path& folder) {
                testing::WriteFile(folder / "parport", "");
                return "ppdev:" + (folder / "parport").string();
            },
            [](const fs::path& folder) { return EndsWith(folder / "parport", std::string(1, '\1')); },
            [](const fs::path& folder) { return EndsWith(folder / "parport", std::string(1, '\0')); }};
}

OutputKind GpioKind(const testing::SimulatedGpioChip& chip) {
    return {"gpio (gpio-sim)",
            [&chip](const fs::path&) { return "gpio:" + chip.Name() + ":VALVE"; },
            [&chip](const fs::path&) { return chip.Level(5) == "1"; },
            [&chip](const fs::path&) { return chip.Level(5) == "0"; }};
}

// Whether the kind met the target.
bool AddKind(ReportTable& table, const std::string& name, const KindFigures& figures, const Stop& stop) {
    const SampleSummary summary = Summarize(figures.closedMs);
    const bool met = figures.failures == 0 && summary.count > 0 && summary.max <= stop.targetMs;
    std::string value = summary.count == 0
                            ? "—"
                            : Figure(summary.median, 2, "") + " / " + Figure(summary.max, 2, "мс");
    value += " (" + std::to_string(summary.count) + " из " +
             std::to_string(summary.count + figures.failures) + ")";
    table.Add(name + ": медиана / максимум", value, "≤ " + Figure(stop.targetMs, 0, "мс"),
              ReportTable::Judge(met));
    return met;
}

std::optional<Settings> ParseSettings(int argc, char* argv[]) {
    if (argc != 3 && argc != 5) return std::nullopt;
    // The program starts in a folder of its own.
    Settings settings{.otbor = fs::absolute(argv[1]), .fakeParport = fs::absolute(argv[2])};
    if (argc == 5) {
        if (std::string(argv[3]) != "--runs") return std::nullopt;
        settings.runs = std::atoi(argv[4]);
        if (settings.runs <= 0) return std::nullopt;
    }
    return settings;
}

}  // namespace
}  // namespace otbor

int main(int argc, char* argv[]) {
    using namespace otbor;
    const auto settings = ParseSettings(argc, argv);
    if (!settings) {
        std::fputs("Использование: otbor_crash_guard_bench OTBOR FAKE_PARPORT [--runs N]\n", stderr);
        return 2;
    }
    bool met = true;
    ReportTable killed("Закрытие клапана после SIGKILL посреди импульса (от kill до закрытого уровня)");
    ReportTable stopped("Закрытие клапана после SIGSTOP посреди импульса (от остановки до закрытого "
                        "уровня: зависшую программу защита убивает через 6 с молчания)");
    const OutputKind trace = TraceKind();
    met &= AddKind(killed, trace.name, Measure(*settings, trace, kKill), kKill);
    met &= AddKind(stopped, trace.name, Measure(*settings, trace, kHang), kHang);
    // Only the programs started from here load it: the bench itself is already running.
    setenv("LD_PRELOAD", settings->fakeParport.c_str(), 1);
    const OutputKind parport = ParportKind();
    met &= AddKind(killed, parport.name, Measure(*settings, parport, kKill), kKill);
    met &= AddKind(stopped, parport.name, Measure(*settings, parport, kHang), kHang);
    unsetenv("LD_PRELOAD");
    const testing::SimulatedGpioChip chip(8);
    if (testing::GpioSimMissing(chip)) {
        killed.Add("gpio (gpio-sim)", std::string("не измерено: нет gpio-sim (") +
                                          testing::SimulatedGpioChip::kRoot + ")");
    } else {
        // gpio-sim sets a released line to its pull-down, so the kernel may close it first.
        const OutputKind gpio = GpioKind(chip);
        met &= AddKind(killed, gpio.name, Measure(*settings, gpio, kKill), kKill);
    }
    killed.Print();
    stopped.Print();
    return met ? 0 : 1;
}
