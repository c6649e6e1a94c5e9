#include "bench/report_table.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace otbor {
namespace {

std::size_t CharacterCount(const std::string& text) {
    // UTF-8 continuation bytes are 10xxxxxx; every other byte starts a character.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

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
    rows_.push_back({std::move(figure), std::move(value), std::move(target), verdict});
}

void ReportTable::Add(std::string figure, std::string value) {
    Add(std::move(figure), std::move(value), "", Verdict::kNone);
}

void ReportTable::Print() const {
    std::size_t figureWidth = 0, valueWidth = 0, targetWidth = 0;
    for (const Row& row : rows_) {
        figureWidth = std::max(figureWidth, CharacterCount(row.figure));
        valueWidth = std::max(valueWidth, CharacterCount(row.value));
        targetWidth = std::max(targetWidth, CharacterCount(row.target));
    }
    std::printf("%s\n", title_.c_str());
    for (const Row& row : rows_) {
        const std::string line = "  " + Padded(row.figure, figureWidth) + "  " +
                                 Padded(row.value, valueWidth) + "  " +
                                 Padded(row.target, targetWidth) + "  " + VerdictText(row.verdict);
        std::printf("%s\n", line.substr(0, line.find_last_not_of(' ') + 1).c_str());
    }
    std::printf("\n");
}

std::string Figure(double value, int decimals, const std::string& unit) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return unit.empty() ? text : std::string(text) + " " + unit;
}

}  // namespace otbor
