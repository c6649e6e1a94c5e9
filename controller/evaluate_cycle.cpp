#include "controller/evaluate_cycle.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "controller/decimal_comma.h"
#include "controller/number_text_sum.h"
#include "controller/read_lenient.h"
#include "controller/sensor_line.h"
#include "controller/text_forms.h"

namespace otbor {
namespace {

// Nothing past the last field is read.
constexpr std::size_t kLineHeadLength = kThirdField.last;

constexpr double kLawNumerator = 1783.676;
constexpr double kLawSlope = 22.5;
constexpr double kLawOffset = 2.5;
constexpr double kMaxOpenTime = 750;
constexpr double kMinOpenTime = 70;

constexpr int kAverageDecimals = 3;

// A packing average this far below its threshold is no column near its take-off.
constexpr double kFarBelowThreshold = 3;

// The valid readings of one averaged channel.
struct Channel {
    NumberTextSum sum;
    long long count = 0;

    void Take(std::string_view field) {
        const ReadNumber reading = ReadLenient(field);
        if (reading.value <= kValidReadingAbove) return;
        ++count;
        sum.Add(reading);
    }

    std::string AverageText() const {
        if (count == 0) return "0";
        return RoundedText(sum.Value() / static_cast<double>(count), kAverageDecimals);
    }
};

struct SensorReadings {
    long long lines = 0;
    Channel dephlegmator;
    Channel packing;
    // Only the last line's third field counts, so it is read once, at the end.
    std::optional<std::string> lastThirdField;
    std::optional<SensorReport::CommaField> firstCommaField;

    void TakeLine(std::string_view line) {
        ++lines;
        using Which = SensorReport::CommaField::Channel;
        TakeField(dephlegmator, line, kDephlegmatorField, Which::kDephlegmator);
        TakeField(packing, line, kPackingField, Which::kPacking);
        const std::string_view third = FieldOf(line, kThirdField);
        lastThirdField = IsCommaField(third, line, Which::kThird) ? std::string_view() : third;
    }

    void TakeField(Channel& channel, std::string_view line, SensorField positions,
                   SensorReport::CommaField::Channel name) {
        const std::string_view field = FieldOf(line, positions);
        if (!IsCommaField(field, line, name)) channel.Take(field);
    }

    // Read leniently, 78,450 would count as 78: it counts as a field without a number.
    bool IsCommaField(std::string_view field, std::string_view line,
                      SensorReport::CommaField::Channel name) {
        std::optional<std::string> meant = DecimalCommaMeaning(field);
        if (!meant) return false;
        if (!firstCommaField) firstCommaField = {name, std::string(line), std::move(*meant)};
        return true;
    }
};

bool PackingFarBelowThreshold(const ControlState& state, double packingThresholdShift) {
    return !DephlegmatorTooWarm(state) && !PackingNearThreshold(state, packingThresholdShift);
}

// The hyperbola of the law. Where it cannot be formed, with no tolerance or a zero
// divisor (which lies where the packing is below its threshold and 750 ms applies
// anyway), it gives 0, so that nothing but the law's own override can open the valve.
double HyperbolaOpenTime(double delta, double tol) {
    if (tol == 0) return 0;
    const double divisor = (delta / tol) * kLawSlope + kLawOffset;
    if (divisor == 0 || !std::isfinite(divisor)) return 0;
    const double open = std::fabs(kLawNumerator / divisor);
    return std::isfinite(open) ? open : 0;
}

}  // namespace

CycleEvaluation EvaluateCycle(ControlState& state, const std::filesystem::path& sensorFile,
                              std::optional<KeptSensorFile>& kept, const IdentifyFile& identify,
                              double packingThresholdShift) {
    SensorFileReader file(sensorFile, kept, kLineHeadLength, identify);
    SensorReadings cycle;
    while (const std::optional<std::string_view> line = file.Next()) cycle.TakeLine(*line);
    CycleEvaluation result{0, file.Finish()};
    if (result.sensors.file != SensorReport::File::kRead) cycle = SensorReadings{};
    result.sensors.lines = cycle.lines;
    result.sensors.dephlegmatorReadings = cycle.dephlegmator.count;
    result.sensors.packingReadings = cycle.packing.count;
    result.sensors.firstCommaField = cycle.firstCommaField;

    state.T[1] = cycle.dephlegmator.AverageText();
    state.T[2] = cycle.packing.AverageText();
    if (cycle.lastThirdField) state.T3 = NumberText(LenientNumber(*cycle.lastThirdField));

    // Without both channels the law cannot tell a cold column from a missing sensor.
    if (result.sensors.HasBothChannels()) {
        result.openTime = OpenTime(state, packingThresholdShift);
        result.sensors.packingFarBelowThreshold =
            PackingFarBelowThreshold(state, packingThresholdShift);
    }
    return result;
}

ReadingsBeforeStart DropReadingsBeforeStart(const std::filesystem::path& sensorFile,
                                            std::optional<KeptSensorFile>& kept,
                                            const IdentifyFile& identify) {
    SensorFileReader file(sensorFile, kept, kLineHeadLength, identify);
    ReadingsBeforeStart dropped;
    while (file.Next()) ++dropped.lines;
    dropped.sensors = file.Finish();
    if (dropped.sensors.file != SensorReport::File::kRead) dropped.lines = 0;
    dropped.sensors.lines = dropped.lines;
    return dropped;
}

double OpenTime(const ControlState& state, double packingThresholdShift) {
    const double packing = LenientNumber(state.T[2]);
    const double packingThreshold = LenientNumber(state.T2[2]) + packingThresholdShift;
    const double delta = packing - packingThreshold;
    // A tolerance text that is not a number (only a damaged state file gives one)
    // counts as no tolerance: any packing above its threshold then stops the take-off.
    const double tol = PlainNumber(state.T2[3]).value_or(0);

    double open = HyperbolaOpenTime(delta, tol);
    if (packingThreshold > packing) open = kMaxOpenTime;
    if (open < kMinOpenTime || delta > tol || DephlegmatorTooWarm(state)) open = 0;
    return open;
}

bool DephlegmatorTooWarm(const ControlState& state) {
    return LenientNumber(state.T[1]) - LenientNumber(state.T2[1]) > 0;
}

bool PackingNearThreshold(const ControlState& state, double packingThresholdShift) {
    const double threshold = LenientNumber(state.T2[2]) + packingThresholdShift;
    return threshold - LenientNumber(state.T[2]) <= kFarBelowThreshold;
}

}  // namespace otbor
