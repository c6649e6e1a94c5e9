#include "storage/hang_record.h"

#include <charconv>

#include "common/small_file.h"
#include "storage/durable_directory.h"
#include "storage/name_value_text.h"

namespace otbor {
namespace {

// Far beyond what SaveHangRecord writes.
constexpr std::size_t kLongestRecord = 4096;

std::string LocalDateAndTime(std::time_t when) {
    std::tm local{};
    char text[32] = {};
    if (::localtime_r(&when, &local) == nullptr) return {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

HangRecord HangRecordAt(std::time_t when, int silentSeconds, bool inDiskWrite) {
    return {LocalDateAndTime(when), silentSeconds, inDiskWrite};
}

std::string HangRecordText(const HangRecord& record) {
    return "when=" + record.when + "\nsilent-seconds=" + std::to_string(record.silentSeconds) +
           "\nin-disk-write=" + (record.inDiskWrite ? "yes" : "no") + "\n";
}

HangRecord ReadHangRecordText(std::string_view text) {
    HangRecord record;
    for (const auto& [name, value] : ReadNameValueText(text)) {
        if (name == "when") {
            record.when = value;
        } else if (name == "silent-seconds") {
            std::from_chars(value.data(), value.data() + value.size(), record.silentSeconds);
        } else if (name == "in-disk-write") {
            record.inDiskWrite = value == "yes";
        }
    }
    return record;
}

std::error_code SaveHangRecord(const HangRecord& record, const std::filesystem::path& directory) {
    DurableDirectory files(directory);
    return files.Replace(kHangRecordFileName, HangRecordText(record));
}

std::optional<HangRecord> LoadHangRecord(const std::filesystem::path& directory, std::string* refusal) {
    const SmallFile read = ReadSmallFile(directory / kHangRecordFileName, kLongestRecord, Links::kRefuse);
    if (refusal != nullptr) *refusal = read.Refusal();
    if (!read.Read()) return std::nullopt;
    return ReadHangRecordText(read.text);
}

std::error_code RemoveHangRecord(const std::filesystem::path& directory) {
    DurableDirectory files(directory);
    return files.Remove(kHangRecordFileName);
}

}  // namespace otbor
