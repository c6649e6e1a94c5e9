#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace otbor::program {

// The stages of a run, in their order. A jar change closes the valve until the operator
// has put the next jar under it.
enum class Stage {
    kWarmUp,       // «Прогрев»: the valve closed until the vapour reaches the packing
    kStabilising,  // «Стабилизация»: total reflux until the packing holds still
    kHeads,        // «Головы»: a slow set rate until a set volume
    kBodyJar,      // «Смените ёмкость: тело»
    kBody,         // «Тело»: the body law until the body's end
    kTailsJar,     // «Смените ёмкость: хвосты»
    kTails,        // «Хвосты»: a set rate until the still is spent
    kEnd,          // «Конец»: the valve closed, the heating withdrawn
};

inline constexpr std::array kStages = {Stage::kWarmUp,  Stage::kStabilising, Stage::kHeads,
                                       Stage::kBodyJar, Stage::kBody,        Stage::kTailsJar,
                                       Stage::kTails,   Stage::kEnd};

// As the window, the log's `stage` events and the status file name it: «Тело».
std::string_view StageName(Stage stage);

// The stage of that name; none for a name that is none of them.
std::optional<Stage> StageNamed(std::string_view name);

// The jar a take-off stage fills, named in lower case as the log's reader names it: a
// new jar begins at the start of «Головы», «Тело» and «Хвосты». None for the others.
std::optional<std::string_view> JarOf(Stage stage);

bool IsJarChange(Stage stage);

// Whether the valve stays closed through the whole stage.
bool HoldsTheValveClosed(Stage stage);

}  // namespace otbor::program
