#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "controller/control_state.h"
#include "storage/log_event.h"

namespace otbor {

inline constexpr const char* kStateFileName = "mytunes.log";
inline constexpr const char* kLogFileName = "mylog.log";

// Empty when a save succeeded; otherwise what failed, one Russian sentence for the operator.
using SaveProblem = std::optional<std::string>;

// Replaces the state file in `directory` with the current setpoints and statistics
// (atomically: at every moment it is the old or the new complete file), then appends
// one record to the process log. The two are independent: a state file that cannot be
// replaced still gets its record logged, and the other way round; the problem says
// which failed. A note ticked for the log is cleared only once its record has been
// written.
SaveProblem SaveAndLog(ControlState& state, const std::filesystem::path& directory);

// Appends the program's event to the process log in `directory`, stamped with the
// operating time `state` shows. The problem, when it fails, reads like a save's.
SaveProblem LogEventNow(const ControlState& state, const std::filesystem::path& directory,
                        LogEventKind kind, std::string_view text);

// The problem a save in `directory` would meet, found without writing anything: the
// directory or the log may not be written, or a folder stands in a file's place.
SaveProblem ProbeSave(const std::filesystem::path& directory);

// Restores the setpoints and statistics from the state file in `directory`. A line
// that cannot be applied leaves its field as it was; loading goes on with the next.
// Whether the file was read: false when it is missing or not read (a pipe, a device,
// a folder, a link, beyond 64 KB, unreadable), and then `refusal`, when given, is why,
// in Russian (empty when it is missing).
bool LoadState(ControlState& state, const std::filesystem::path& directory,
               std::string* refusal = nullptr);

}  // namespace otbor
