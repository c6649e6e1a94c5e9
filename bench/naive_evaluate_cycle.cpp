/*
 * Cuts three fixed-width fields from each line of the sensor file and keeps a running sum and
 * count for the first two, leaving out readings of 10 or less. The third goes straight into
 * state.T3, so the last line wins. The averages must be in state.T before OpenTime is called,
 * because it works from the state.
 */
#include "bench/naive_evaluate_cycle.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "controller/evaluate_cycle.h"
#include "controller/text_forms.h"

namespace otbor {
namespace {

// Takes up to nine characters from a zero-based column: in "12:00:01     70.00", start 9 gives "
// 70.00" and so 70. A short line, a blank field or text std::stod rejects counts as 0.
double FieldAt(const std::string& line, std::size_t start) {
    if (line.size() <= start) return 0;
    std::string field = line.substr(start, 9);
    std::erase_if(field, [](char c) { return c == ' ' || c == '\t'; });
    if (field.empty()) return 0;
    try {
        return std::stod(field);
    } catch (const std::logic_error&) {
        return 0;
    }
}

void AddToText(std::string& sum, double x) { sum = NumberText(*PlainNumber(sum) + x); }

std::string Average(const std::string& sum, long long count) {
    return count == 0 ? "0" : RoundedText(*PlainNumber(sum) / static_cast<double>(count), 3);
}

}  // namespace

double NaiveEvaluateCycle(ControlState& state, const std::filesystem::path& sensorFile) {
    std::string dephlegmatorSum = "0";
    std::string packingSum = "0";
    long long dephlegmatorCount = 0;
    long long packingCount = 0;
    bool read = false;
    if (std::ifstream file(sensorFile, std::ios::binary); file) {
        read = true;
        std::string line;
        while (std::getline(file, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const double dephlegmator = FieldAt(line, 9);
            const double packing = FieldAt(line, 19);
            state.T3 = NumberText(FieldAt(line, 29));
            if (dephlegmator > 10) {
                ++dephlegmatorCount;
                AddToText(dephlegmatorSum, dephlegmator);
            }
            if (packing > 10) {
                ++packingCount;
                AddToText(packingSum, packing);
            }
        }
    }
    // The stream is closed by now, and a file that could not be opened is not removed.
    if (read) {
        std::error_code ignored;
        std::filesystem::remove(sensorFile, ignored);
    }

    state.T[1] = Average(dephlegmatorSum, dephlegmatorCount);
    state.T[2] = Average(packingSum, packingCount);
    // Without a counted reading for both averages the result is 0 and OpenTime is not called.
    if (dephlegmatorCount == 0 || packingCount == 0) return 0;
    return OpenTime(state);
}

}  // namespace otbor
