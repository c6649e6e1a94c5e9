#include "storage/state_file.h"

#include <fstream>

#include "devices/system_error_text.h"
#include "storage/durable_directory.h"
#include "storage/log_record.h"
#include "storage/state_layout.h"

namespace otbor {

SaveProblem SaveAndLog(ControlState& state, const std::filesystem::path& directory) {
    DurableDirectory files(directory);
    if (const std::error_code error = files.Replace(kStateFileName, StateFileText(state))) {
        return std::string("Не удалось сохранить состояние в ") + kStateFileName + ": " +
               SystemErrorText(error.value()) + ".";
    }
    if (const std::error_code error = files.Append(kLogFileName, LogRecord(state))) {
        return std::string("Состояние сохранено, но не удалось дописать запись в журнал ") +
               kLogFileName + ": " + SystemErrorText(error.value()) + ".";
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
