#pragma once

#include <string>
#include <vector>

namespace otbor {

// A plain-text table of figures beside their targets, of one run or of several side by
// side, aligned by characters rather
// than bytes so that Cyrillic labels line up.
class ReportTable {
public:
    enum class Verdict { kPass, kFail, kNone };

    static Verdict Judge(bool met) { return met ? Verdict::kPass : Verdict::kFail; }

    explicit ReportTable(std::string title);

    void Add(std::string figure, std::string value, std::string target, Verdict verdict);
    // A row that only informs, with no target.
    void Add(std::string figure, std::string value);
    // A row of several runs side by side, one value per run.
    void Add(std::string figure, std::vector<std::string> values, std::string target = "",
             Verdict verdict = Verdict::kNone);

    void Print() const;

private:
    struct Row {
        std::string figure;
        std::vector<std::string> values;
        std::string target;
        Verdict verdict;
    };

    std::string title_;
    std::vector<Row> rows_;
};

// A number in a fixed number of decimals, with the unit after a blank.
std::string Figure(double value, int decimals, const std::string& unit);

}  // namespace otbor
