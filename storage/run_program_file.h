#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "program/run_record.h"

// The run program's record of the run going on, kept beside the state file in
// "run-program.txt" ("name=value" lines, program/run_record.h names them) and replaced
// crash-safely at every boundary and every change, so that a restart finds the run at
// its stage with its volumes and its column temperature. No file: no run.

namespace otbor {

inline constexpr const char* kRunProgramFileName = "run-program.txt";

// The run kept in `directory`; none without one that can be read. A file that stands
// there but is not read (a folder, a pipe, a link, too large) leaves in `refusal` why.
std::optional<program::RunRecord> LoadRunRecord(const std::filesystem::path& directory,
                                                std::string* refusal = nullptr);

// Empty when it was saved (or removed); otherwise why not, one Russian sentence.
std::optional<std::string> SaveRunRecord(const program::RunRecord& record, const std::filesystem::path& directory);
// The run was given up: nothing is kept of it.
std::optional<std::string> RemoveRunRecord(const std::filesystem::path& directory);

}  // namespace otbor
