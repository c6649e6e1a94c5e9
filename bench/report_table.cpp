/*
 * Collects rows of ready-made text and prints them as aligned columns. The shorter forms of Add
 * end in the one taking several values, so rows_ has a single shape. Nothing is laid out until
 * Print, because a column's width depends on all the rows.
 */
#include "bench/report_table.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace otbor {
namespace {

// "мс" is four bytes but counts as 2: in D0 BC the first byte is counted and the second, a
// continuation, is not.
std::size_t CharacterCount(const std::string& text) {
    // UTF-8 continuation bytes are 10xxxxxx; every other byte starts a character.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

// The min keeps the unsigned subtraction from wrapping; text wider than `width` comes back whole.
std::string Padded(const std::string& text, std::size_t width) {
    return text + std::string(width - std::min(width, CharacterCount(text)), ' ');
}

const char* VerdictText(ReportTable::Verdict verdict) {
    switch (verdict) {
    case ReportTable::Verdict::kPass:
        return "PASS";
    case ReportTable::Verdict::kFail:
        return "FAIL";
    case ReportTable::Verdict::kNone:
        return "";
    }
    return "";
}

}  // namespace

ReportTable::ReportTable(std::string title) : title_(std::move(title)) {}

void ReportTable::Add(std::string figure, std::string value, std::string target, Verdict verdict) {
    Add(std::move(figure), std::vector<std::string>{std::move(value)}, std::move(target), verdict);
}

void ReportTable::Add(std::string figure, std::string value) {
    Add(std::move(figure), std::move(value), "", Verdict::kNone);
}

void ReportTable::Add(std::string figure, std::vector<std::string> values, std::string target,
                      Verdict verdict) {
    rows_.push_back({std::move(figure), std::move(values), std::move(target), verdict});
}

void ReportTable::Print() const {
    std::size_t figureWidth = 0, targetWidth = 0;
    std::vector<std::size_t> valueWidths;
    for (const Row& row : rows_) {
        figureWidth = std::max(figureWidth, CharacterCount(row.figure));
        targetWidth = std::max(targetWidth, CharacterCount(row.target));
        // Rows may hold different numbers of values; the widths grow to the longest row.
        if (valueWidths.size() < row.values.size()) valueWidths.resize(row.values.size());
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            valueWidths[i] = std::max(valueWidths[i], CharacterCount(row.values[i]));
        }
    }
    std::printf("%s\n", title_.c_str());
    for (const Row& row : rows_) {
        std::string line = "  " + Padded(row.figure, figureWidth);
        for (std::size_t i = 0; i < valueWidths.size(); ++i) {
            // A row with fewer values gets blanks here, which keeps its target under the others.
            line += "  " + Padded(i < row.values.size() ? row.values[i] : "", valueWidths[i]);
        }
        line += "  " + Padded(row.target, targetWidth) + "  " + VerdictText(row.verdict);
        // Drops the padding at the end of the line, as left by a row without a verdict.
        std::printf("%s\n", line.substr(0, line.find_last_not_of(' ') + 1).c_str());
    }
    std::printf("\n");
}

// Figure(0.5, 2, "") gives "0.50", without a trailing blank, so callers can join "median / max"
// under one unit. The buffer cuts a number off at 63 characters.
std::string Figure(double value, int decimals, const std::string& unit) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return unit.empty() ? text : std::string(text) + " " + unit;
}

}  // namespace otbor
