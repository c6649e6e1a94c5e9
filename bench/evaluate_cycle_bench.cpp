// EvaluateCycle against the obvious implementation on a cycle of a million logger
// lines; prints the lines per second of both and how many times faster EvaluateCycle is.
// Then the follower's look between the ticks at a file of as many lines that it has
// followed to its end, as an undeletable file is followed cycle after cycle: what one
// line appended since the last look costs, against the first look at the whole file.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/naive_evaluate_cycle.h"
#include "controller/evaluate_cycle.h"
#include "controller/sensor_file_follower.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;

constexpr long long kLines = 1'000'000;
constexpr const char* kFast = "BM_EvaluateCycle";
constexpr const char* kNaive = "BM_NaiveBaseline";

// Logger lines in the fixed columns, one reading a second, ending in CR LF.
void WriteLoggerLines(const fs::path& file) {
    std::mt19937 random(1);
    std::uniform_real_distribution<double> dephlegmator(70, 78);
    std::uniform_real_distribution<double> packing(77.5, 78.5);
    std::uniform_real_distribution<double> third(50, 60);
    std::ofstream out(file, std::ios::binary);
    char line[64];
    for (long long i = 0; i < kLines; ++i) {
        const long long second = 12 * 3600 + i;
        const int length =
            std::snprintf(line, sizeof line, "%02lld:%02lld:%02lld  %6.3f    %6.3f    %4.1f\r\n",
                          second / 3600 % 24, second / 60 % 60, second % 60, dephlegmator(random),
                          packing(random), third(random));
        out.write(line, length);
    }
}

// A temporary folder with the generated cycle; since an evaluation deletes the sensor
// file, every run gets a fresh copy of it.
class CycleFiles {
public:
    CycleFiles() { WriteLoggerLines(Master()); }

    fs::path Master() const { return folder_ / "cycle.txt"; }
    fs::path SensorFile() const { return folder_ / "temp.txt"; }
    void PlaceSensorFile() const {
        fs::copy_file(Master(), SensorFile(), fs::copy_options::overwrite_existing);
    }

private:
    testing::ScratchDirectory folder_;
};

const CycleFiles* cycleFiles = nullptr;

using Evaluation = double (*)(ControlState&, const fs::path&);

// Each run's file is a fresh one that is deleted, so nothing is kept between runs.
double OpenTimeOfCycle(ControlState& state, const fs::path& sensorFile) {
    std::optional<KeptSensorFile> kept;
    return EvaluateCycle(state, sensorFile, kept).openTime;
}

void MeasureEvaluation(benchmark::State& state, Evaluation evaluate) {
    for (auto _ : state) {
        state.PauseTiming();
        cycleFiles->PlaceSensorFile();
        ControlState control;
        state.ResumeTiming();
        benchmark::DoNotOptimize(evaluate(control, cycleFiles->SensorFile()));
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_EvaluateCycle(benchmark::State& state) { MeasureEvaluation(state, &OpenTimeOfCycle); }
void BM_NaiveBaseline(benchmark::State& state) { MeasureEvaluation(state, &NaiveEvaluateCycle); }
BENCHMARK(BM_EvaluateCycle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NaiveBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// The look at start, which reads the file whole.
void BM_FollowerFirstLook(benchmark::State& state) {
    cycleFiles->PlaceSensorFile();
    long long fields = 0;
    for (auto _ : state) {
        SensorFileFollower follower(cycleFiles->SensorFile());
        follower.Look([&](std::string_view) { ++fields; });
    }
    if (fields != state.iterations() * kLines) state.SkipWithError("the look missed lines");
}

// Every later look reads only what was appended since the last one, whatever lies before.
void BM_FollowerLookAtOneNewLine(benchmark::State& state) {
    cycleFiles->PlaceSensorFile();
    SensorFileFollower follower(cycleFiles->SensorFile());
    follower.Look([](std::string_view) {});
    std::ofstream logger(cycleFiles->SensorFile(), std::ios::binary | std::ios::app);
    long long fields = 0;
    for (auto _ : state) {
        state.PauseTiming();
        logger << "12:00:00  70.125    78.000    55.0\r\n" << std::flush;
        state.ResumeTiming();
        follower.Look([&](std::string_view) { ++fields; });
    }
    if (fields != state.iterations()) state.SkipWithError("the look did not give the one new line");
}
BENCHMARK(BM_FollowerFirstLook)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FollowerLookAtOneNewLine)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A speed-up means nothing if the answers differ.
bool BothGiveTheSameResult() {
    ControlState fast;
    ControlState naive;
    cycleFiles->PlaceSensorFile();
    const double fastOpen = OpenTimeOfCycle(fast, cycleFiles->SensorFile());
    cycleFiles->PlaceSensorFile();
    const double naiveOpen = NaiveEvaluateCycle(naive, cycleFiles->SensorFile());
    const bool same = fastOpen == naiveOpen && fast.T == naive.T && fast.T3 == naive.T3;
    if (!same) {
        std::fprintf(stderr, "Результаты расходятся: T(1) %s и %s, T(2) %s и %s, T3 %s и %s\n",
                     fast.T[1].c_str(), naive.T[1].c_str(), fast.T[2].c_str(), naive.T[2].c_str(),
                     fast.T3.c_str(), naive.T3.c_str());
    }
    return same;
}

// Keeps the lines per second of every run, to compare the medians at the end.
class RateReporter : public benchmark::ConsoleReporter {
public:
    RateReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred &&
                rate != run.counters.end()) {
                rates_[run.run_name.function_name].push_back(rate->second.value);
            }
        }
    }

    void PrintRatio() {
        if (rates_[kFast].empty() || rates_[kNaive].empty()) return;
        const double fast = Median(rates_[kFast]);
        const double naive = Median(rates_[kNaive]);
        std::printf("\nСтрок в секунду (медиана): EvaluateCycle %.0f, простая реализация %.0f\n",
                    fast, naive);
        std::printf("EvaluateCycle быстрее в %.1f раза\n", fast / naive);
    }

private:
    static double Median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }

    std::map<std::string, std::vector<double>> rates_;
};

}  // namespace
}  // namespace otbor

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const otbor::CycleFiles files;
    otbor::cycleFiles = &files;
    if (!otbor::BothGiveTheSameResult()) return 1;

    otbor::RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio();
    benchmark::Shutdown();
    return 0;
}
