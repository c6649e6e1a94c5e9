#pragma once

#include <QString>

#include <filesystem>
#include <optional>
#include <string>

#include "app/operator_problems.h"
#include "controller/cooling_water_watch.h"

namespace otbor {

// The cooling water as the operator is told of it: the red «Нет воды охлаждения» while
// its flow has stopped, the yellow «Нет свежего расхода воды» while the flow file `file`
// holds no fresh reading (`refusal`: why it was not read at all, when it was not).
// Nothing at all without a flow file.
void ShowCoolingWater(const CoolingWater& water, double minimum, const std::filesystem::path& file,
                      const std::string& refusal, OperatorProblems& problems);

// Why the heating may not be permitted while the water has stopped; nothing otherwise.
std::optional<QString> CoolingWaterHeaterCause(const CoolingWater& water, double minimum);

// The event line's text when the water stops, or comes back.
std::string CoolingWaterEventText(const CoolingWater& water, double minimum);

}  // namespace otbor
