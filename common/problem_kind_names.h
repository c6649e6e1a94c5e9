#pragma once

#include <array>
#include <string_view>

// The names the status file gives the kinds of the operator's problems, and the few words
// a phone shows for each. otbor names its problems with these; otbor-mqtt makes a sensor
// of each and an event of those a person must come back for.
namespace otbor {

struct ProblemKindName {
    std::string_view name;
    std::string_view title;
};

inline constexpr std::string_view kValveProblem = "valve";
// The kinds a person must come back for at once.
inline constexpr std::string_view kDephlegmatorOverheatingProblem = "dephlegmator_overheating";
inline constexpr std::string_view kHeaterCutProblem = "heater_cut";
inline constexpr std::string_view kJarChangeProblem = "jar_change";
inline constexpr std::string_view kRunEndedProblem = "run_ended";
inline constexpr std::string_view kCoolingWaterProblem = "cooling_water";

inline constexpr std::array kProblemKindNames = {
    ProblemKindName{kValveProblem, "Клапан не управляется"},
    ProblemKindName{"valve_line_changed", "Линия клапана изменена"},
    ProblemKindName{"sensor_data", "Нет данных датчиков"},
    ProblemKindName{"sensor_file_kept", "Файл датчиков не удаляется"},
    ProblemKindName{"save", "Ошибка сохранения"},
    ProblemKindName{"alarm_silent", "Будильник без звука"},
    ProblemKindName{"calibration", "Ошибка калибровки клапана"},
    ProblemKindName{"valve_simulated", "Клапан отключён или имитация"},
    ProblemKindName{"modem_manager", "Работает ModemManager"},
    ProblemKindName{"sleep", "Компьютер может уснуть"},
    ProblemKindName{"slept", "Компьютер спал"},
    ProblemKindName{kDephlegmatorOverheatingProblem, "Перегрев дефлегматора"},
    ProblemKindName{kHeaterCutProblem, "Нагрев отключён"},
    ProblemKindName{"crash_guard", "Нет защиты от сбоя"},
    ProblemKindName{"hung_stopped", "Программа зависала"},
    ProblemKindName{"sensor_numbers", "Неверные числа в файле датчиков"},
    ProblemKindName{"pressure_refused", "Поправка на давление отменена"},
    ProblemKindName{"packing_cold", "Насадка намного ниже порога"},
    ProblemKindName{"pressure_stale", "Нет свежего давления"},
    ProblemKindName{kCoolingWaterProblem, "Нет воды охлаждения"},
    ProblemKindName{"cooling_water_stale", "Нет свежего расхода воды"},
    ProblemKindName{"settings_refused", "Настройки по умолчанию"},
    ProblemKindName{kJarChangeProblem, "Смените ёмкость"},
    ProblemKindName{"program_paused", "Прогон на паузе"},
    ProblemKindName{"program_refused", "Команда прогона не выполнена"},
    ProblemKindName{kRunEndedProblem, "Прогон окончен"},
};

}  // namespace otbor
