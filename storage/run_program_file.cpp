#include "storage/run_program_file.h"

#include "common/small_file.h"
#include "devices/system_error_text.h"
#include "storage/durable_directory.h"
#include "storage/name_value_text.h"

namespace otbor {
namespace {

std::optional<std::string> Problem(const char* what, const std::error_code& error) {
    if (!error) return std::nullopt;
    return std::string("Не удалось ") + what + " " + kRunProgramFileName + ": " + SystemErrorText(error.value()) + ".";
}

}  // namespace

std::optional<program::RunRecord> LoadRunRecord(const std::filesystem::path& directory, std::string* refusal) {
    const SmallFile read = ReadSmallFile(directory / kRunProgramFileName, kSmallFileBound, Links::kRefuse);
    if (refusal != nullptr) *refusal = read.Refusal();
    if (!read.Read()) return std::nullopt;
    return program::RecordOf(ReadNameValueText(read.text));
}

std::optional<std::string> SaveRunRecord(const program::RunRecord& record, const std::filesystem::path& directory) {
    DurableDirectory files(directory);
    const std::string text = NameValueText("otbor: прогон, который идёт", program::RecordPairs(record));
    return Problem("сохранить прогон в", files.Replace(kRunProgramFileName, text));
}

std::optional<std::string> RemoveRunRecord(const std::filesystem::path& directory) {
    if (!std::filesystem::exists(directory / kRunProgramFileName)) return std::nullopt;
    DurableDirectory files(directory);
    return Problem("удалить", files.Remove(kRunProgramFileName));
}

}  // namespace otbor
