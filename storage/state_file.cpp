#include "storage/state_file.h"

#include <cerrno>
#include <fstream>

#include "storage/durable_directory.h"
#include "storage/log_record.h"
#include "storage/state_layout.h"

namespace otbor {
namespace {

// What the operator can do something about, in Russian whatever the system locale.
std::string WriteFailureReason(std::error_code error) {
    switch (error.value()) {
    case ENOSPC:
    case EDQUOT: return "нет места на диске";
    case EACCES:
    case EPERM: return "нет прав на запись";
    case EROFS: return "диск доступен только для чтения";
    case ENOENT:
    case ENOTDIR: return "папка не найдена";
    case EISDIR:
    case EEXIST: return "на месте файла находится папка";
    case EFBIG: return "файл слишком велик";
    case EIO: return "ошибка ввода-вывода";
    default: return "системная ошибка " + std::to_string(error.value());
    }
}

}  // namespace

SaveProblem SaveAndLog(ControlState& state, const std::filesystem::path& directory) {
    DurableDirectory files(directory);
    if (const std::error_code error = files.Replace(kStateFileName, StateFileText(state))) {
        return std::string("Не удалось сохранить состояние в ") + kStateFileName + ": " +
               WriteFailureReason(error) + ".";
    }
    if (const std::error_code error = files.Append(kLogFileName, LogRecord(state))) {
        return std::string("Состояние сохранено, но не удалось дописать запись в журнал ") +
               kLogFileName + ": " + WriteFailureReason(error) + ".";
    }
    // Only now is the note safely in the log; a failed save keeps it for the next one.
    if (state.Ch) {
        state.Text.clear();
        state.Ch = false;
    }
    return std::nullopt;
}

void LoadState(ControlState& state, const std::filesystem::path& directory) {
    std::ifstream input(directory / kStateFileName, std::ios::binary);
    ApplyStateFile(state, input);
}

}  // namespace otbor
