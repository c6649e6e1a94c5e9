#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// What otbor-guard leaves in the data directory when it has stopped a hung otbor, for
// the program's next start to tell the operator and its log. Lines "name=value", ended
// by LF:
//
//   when=2025-05-12 14:03:27        the local date and time of the stop
//   silent-seconds=6                how long the program had given no sign of life
//   in-disk-write=yes|no            whether it was waiting for a write to the disk then

namespace otbor {

inline constexpr const char* kHangRecordFileName = "hung.txt";

struct HangRecord {
    std::string when;  // local "YYYY-MM-DD HH:MM:SS"; empty when the record does not say
    int silentSeconds = 0;
    bool inDiskWrite = false;

    bool operator==(const HangRecord&) const = default;
};

// The record of a stop at `when`, in local time.
HangRecord HangRecordAt(std::time_t when, int silentSeconds, bool inDiskWrite);

std::string HangRecordText(const HangRecord& record);
// Whatever a line does not say keeps its default: a damaged record still tells of a stop.
HangRecord ReadHangRecordText(std::string_view text);

// Writes the record into `directory` crash-safely.
std::error_code SaveHangRecord(const HangRecord& record, const std::filesystem::path& directory);

// The record in `directory`, or nothing when there is none or it is not read (a pipe, a
// device, a folder, a link, beyond its bound, unreadable: nothing the guard wrote), and
// then `refusal`, when given, is why, in Russian (empty when it is missing).
std::optional<HangRecord> LoadHangRecord(const std::filesystem::path& directory,
                                         std::string* refusal = nullptr);

// Removes it, once it has been told.
std::error_code RemoveHangRecord(const std::filesystem::path& directory);

}  // namespace otbor
