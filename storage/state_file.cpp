#include "storage/state_file.h"

#include <sstream>

#include "common/small_file.h"
#include "devices/system_error_text.h"
#include "storage/durable_directory.h"
#include "storage/log_record.h"
#include "storage/state_layout.h"

namespace otbor {

namespace {

// `ahead` when nothing has been written yet and the problem is one a save would meet.
SaveProblem ProblemText(std::error_code stateError, std::error_code logError, bool ahead) {
    const std::string failed = ahead ? "Не удастся" : "Не удалось";
    const std::string state = std::string(" сохранить состояние в ") + kStateFileName;
    const std::string log = std::string(" дописать запись в журнал ") + kLogFileName;
    if (stateError && logError) {
        return failed + state + " (" + SystemErrorText(stateError) + ") и" + log + " (" +
               SystemErrorText(logError) + ").";
    }
    if (stateError) return failed + state + ": " + SystemErrorText(stateError) + ".";
    if (logError) {
        return (ahead ? failed : "Состояние сохранено, но не удалось") + log + ": " +
               SystemErrorText(logError) + ".";
    }
    return std::nullopt;
}

}  // namespace

SaveProblem SaveAndLog(ControlState& state, const std::filesystem::path& directory) {
    DurableDirectory files(directory);
    const std::error_code stateError = files.Replace(kStateFileName, StateFileText(state));
    const std::error_code logError = files.Append(kLogFileName, LogRecord(state));
    // Only now is the note safely in the log; a failed record keeps it for the next one.
    if (!logError && state.Ch) {
        state.Text.clear();
        state.Ch = false;
    }
    return ProblemText(stateError, logError, false);
}

SaveProblem LogEventNow(const ControlState& state, const std::filesystem::path& directory,
                        LogEventKind kind, std::string_view text) {
    DurableDirectory files(directory);
    const std::error_code error = files.Append(kLogFileName, LogEventLine(state.La, kind, text));
    if (!error) return std::nullopt;
    return std::string("Не удалось дописать событие в журнал ") + kLogFileName + ": " +
           SystemErrorText(error) + ".";
}

SaveProblem ProbeSave(const std::filesystem::path& directory) {
    const DurableDirectory files(directory);
    return ProblemText(files.ReplaceProblem(kStateFileName), files.AppendProblem(kLogFileName),
                       true);
}

bool LoadState(ControlState& state, const std::filesystem::path& directory, std::string* refusal) {
    const SmallFile read = ReadSmallFile(directory / kStateFileName, kSmallFileBound, Links::kRefuse);
    if (refusal != nullptr) *refusal = read.Refusal();
    if (!read.Read()) return false;
    std::istringstream input(read.text);
    ApplyStateFile(state, input);
    return true;
}

}  // namespace otbor
