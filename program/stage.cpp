#include "program/stage.h"

#include <algorithm>

namespace otbor::program {

std::string_view StageName(Stage stage) {
    switch (stage) {
        case Stage::kWarmUp: return "Прогрев";
        case Stage::kStabilising: return "Стабилизация";
        case Stage::kHeads: return "Головы";
        case Stage::kBodyJar: return "Смените ёмкость: тело";
        case Stage::kBody: return "Тело";
        case Stage::kTailsJar: return "Смените ёмкость: хвосты";
        case Stage::kTails: return "Хвосты";
        case Stage::kEnd: return "Конец";
    }
    return "";
}

std::optional<Stage> StageNamed(std::string_view name) {
    const auto* found =
        std::find_if(kStages.begin(), kStages.end(), [&](Stage stage) { return StageName(stage) == name; });
    if (found == kStages.end()) return std::nullopt;
    return *found;
}

std::optional<std::string_view> JarOf(Stage stage) {
    switch (stage) {
        case Stage::kHeads: return "головы";
        case Stage::kBody: return "тело";
        case Stage::kTails: return "хвосты";
        default: return std::nullopt;
    }
}

bool IsJarChange(Stage stage) { return stage == Stage::kBodyJar || stage == Stage::kTailsJar; }

bool HoldsTheValveClosed(Stage stage) { return !JarOf(stage).has_value(); }

}  // namespace otbor::program
