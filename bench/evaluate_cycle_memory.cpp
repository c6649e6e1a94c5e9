// EvaluateCycle on a sensor file of one line of 1 GB without a line break: prints the
// peak resident memory and the time, and fails when the memory passes 20 MB.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "controller/evaluate_cycle.h"
#include "tests/support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kFileSize = 1ULL << 30;
constexpr long kMemoryLimitKb = 20 * 1024;

// The line's head holds readings; the rest is a hole of zero bytes, so the file is
// made at once and takes no disk space.
void WriteOneLineFile(const fs::path& file) {
    std::ofstream(file, std::ios::binary) << "12:00:01  78.123    78.456    55.5";
    fs::resize_file(file, kFileSize);
}

long PeakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main() {
    const otbor::testing::ScratchDirectory folder;
    const fs::path sensorFile = folder / "temp.txt";
    WriteOneLineFile(sensorFile);

    otbor::ControlState state;
    const auto start = std::chrono::steady_clock::now();
    std::optional<otbor::KeptSensorFile> kept;
    const double open = otbor::EvaluateCycle(state, sensorFile, kept).openTime;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const long peakKb = PeakResidentKb();

    std::printf(
        "Одна строка в 1 ГБ: пиковая память %.1f МБ, время %.2f с "
        "(T(1) %s, T(2) %s, T3 %s, открытие %.3f мс)\n",
        peakKb / 1024.0, elapsed.count(), state.T[1].c_str(), state.T[2].c_str(), state.T3.c_str(),
        open);
    if (peakKb > kMemoryLimitKb) {
        std::fprintf(stderr, "Пиковая память больше 20 МБ\n");
        return 1;
    }
    return 0;
}
