#pragma once

#include <filesystem>
#include <fstream>

#include "column/column_model.h"

namespace otbor::sim {

// The truth of a run as a CSV table, a row per period: the time and phase; what the
// period collected, its strength and congeners (blank when it collected nothing); the jar
// under the valve, its volume and strength and whether it is clean as a blend; the totals
// by fraction, portion by portion; the sensors' true temperatures, the heating, the
// pressure, the vapour lost; and every stage's boiling point, the top's first. Each row is flushed, so
// the file is whole at every period's end. Throws filesystem_error when it cannot be written.
class TruthCsv {
public:
    TruthCsv(const std::filesystem::path& file, int stages, const column::PurityLimits& limits);
    void Row(const column::ColumnTruth& truth);

private:
    std::filesystem::path file_;
    std::ofstream out_;
    column::PurityLimits limits_;
    column::Composition collectedBefore_;
};

}  // namespace otbor::sim
