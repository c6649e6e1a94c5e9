#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace otbor {

class ReportChart;

enum class ChartFormat { Png, Svg, Pdf };

// The format a chart file's name asks for by its extension (any case).
std::optional<ChartFormat> ChartFormatOf(const std::filesystem::path& file);

inline constexpr int kChartWidth = 1600;  // pixels at 96 DPI
inline constexpr int kChartHeight = 900;
inline constexpr int kChartDotsPerInch = 96;

// Draws `chart` at 1600 × 900 into `file` (replaced whole, never left half written), in
// the format of its extension. Empty on success; otherwise what failed, in Russian.
std::optional<std::string> WriteChartFile(ReportChart& chart, const std::filesystem::path& file);

}  // namespace otbor
