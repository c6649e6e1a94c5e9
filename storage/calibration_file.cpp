#include "storage/calibration_file.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "common/small_file.h"
#include "controller/text_forms.h"
#include "storage/durable_directory.h"
#include "storage/quoted_excerpt.h"

namespace otbor {
namespace {

constexpr char kFlowKey[] = "flow-ml-per-ms";
constexpr char kDeadTimeKey[] = "dead-time-ms";
constexpr char kPointKey[] = "point";
constexpr char kHeader[] =
    "# Калибровка клапана отбора: расход, мл/мс; мёртвое время, мс; измерения: время\n"
    "# открытия, мс; объём, мл; импульсов. Пишется программой otbor-calibrate.\n";

// The whole of `word` as a number of type T, or nothing.
template <typename T>
std::optional<T> NumberOf(const std::string& word) {
    T value{};
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) return std::nullopt;
    }
    return value;
}

std::vector<std::string> WordsOf(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// Fills `calibration` from one line; why the line is damaged, or nothing.
std::optional<std::string> ApplyLine(const std::vector<std::string>& words,
                                     Calibration& calibration, bool& flowSeen,
                                     bool& deadTimeSeen) {
    const std::string& key = words.front();
    if ((key == kFlowKey || key == kDeadTimeKey) && words.size() == 2) {
        const auto value = NumberOf<double>(words[1]);
        bool& seen = key == kFlowKey ? flowSeen : deadTimeSeen;
        if (!value || seen) return "строка " + QuotedExcerpt(key) + " повторена или без числа";
        seen = true;
        (key == kFlowKey ? calibration.flow.millilitresPerMs : calibration.flow.deadTimeMs) = *value;
        return std::nullopt;
    }
    if (key == kPointKey && words.size() == 4) {
        const auto openMs = NumberOf<int>(words[1]);
        const auto millilitres = NumberOf<double>(words[2]);
        const auto pulses = NumberOf<int>(words[3]);
        if (!openMs || !millilitres || !pulses) return std::string("измерение без чисел");
        const MeasuredPoint point{*openMs, *millilitres, *pulses};
        if (const auto problem = MeasuredPointProblem(point)) return "измерение: " + *problem;
        if (calibration.points.size() == kMostPoints) {
            return "больше " + std::to_string(kMostPoints) + " измерений";
        }
        calibration.points.push_back(point);
        return std::nullopt;
    }
    return "непонятная строка " + QuotedExcerpt(key);
}

std::optional<std::string> FlowProblem(const ValveFlow& flow) {
    if (!(flow.millilitresPerMs > 0)) return std::string("расход не больше нуля");
    if (const auto problem = FlowRangeProblem(flow.millilitresPerMs)) return problem;
    if (flow.deadTimeMs < 0 || flow.deadTimeMs >= kLongestOpenMs) {
        return std::string("мёртвое время вне 0…750 мс");
    }
    return std::nullopt;
}

StoredCalibration Damaged(const std::filesystem::path& file, const std::string& why) {
    return {std::nullopt, "калибровка клапана " + file.string() + " повреждена: " + why};
}

StoredCalibration ParseCalibration(const std::filesystem::path& file, std::istream& input) {
    Calibration calibration;
    bool flowSeen = false;
    bool deadTimeSeen = false;
    for (std::string line; std::getline(input, line);) {
        const std::vector<std::string> words = WordsOf(line);
        if (words.empty() || words.front().starts_with('#')) continue;
        if (const auto problem = ApplyLine(words, calibration, flowSeen, deadTimeSeen)) {
            return Damaged(file, *problem);
        }
    }
    if (!flowSeen || !deadTimeSeen) return Damaged(file, "нет расхода или мёртвого времени");
    if (const auto problem = FlowProblem(calibration.flow)) return Damaged(file, *problem);
    return {calibration, {}};
}

}  // namespace

std::string CalibrationText(const Calibration& calibration) {
    std::string text = kHeader;
    text += std::string(kFlowKey) + " " + ExactText(calibration.flow.millilitresPerMs) + "\n";
    text += std::string(kDeadTimeKey) + " " + ExactText(calibration.flow.deadTimeMs) + "\n";
    for (const MeasuredPoint& point : calibration.points) {
        text += std::string(kPointKey) + " " + std::to_string(point.openMs) + " " +
                ExactText(point.millilitres) + " " + std::to_string(point.pulses) + "\n";
    }
    return text;
}

StoredCalibration ReadCalibration(const std::filesystem::path& directory) {
    const std::filesystem::path file = directory / kCalibrationFileName;
    const SmallFile read = ReadSmallFile(file, kSmallFileBound, Links::kRefuse);
    if (read.Missing()) return {};
    if (!read.Read()) {
        return {std::nullopt,
                "калибровку клапана " + file.string() + " не удалось прочитать: " + read.Refusal()};
    }
    std::istringstream lines(read.text);
    return ParseCalibration(file, lines);
}

std::error_code WriteCalibration(const std::filesystem::path& directory,
                                 const Calibration& calibration) {
    DurableDirectory files(directory);
    return files.Replace(kCalibrationFileName, CalibrationText(calibration));
}

std::error_code RemoveCalibration(const std::filesystem::path& directory) {
    DurableDirectory files(directory);
    return files.Remove(kCalibrationFileName);
}

}  // namespace otbor
