#include "common/phone_stop_file.h"

#include <algorithm>

#include "common/file_replacement.h"
#include "common/small_file.h"
#include "devices/system_error_text.h"

namespace otbor {
namespace {

constexpr std::size_t kLongestMark = 64;
constexpr std::string_view kStopWord = "stop ";
constexpr char kComment[] =
    "# otbor-mqtt: нажатия кнопки «Остановить нагрев и отбор» на телефоне, последнее первым\n";
// Far more than kKeptPhoneStops lines of the longest marks.
constexpr std::size_t kLargestFile = 16 * 1024;

std::string FileText(const std::filesystem::path& directory) {
    return "файл " + (directory / kPhoneStopFileName).string();
}

}  // namespace

bool IsPhoneStopMark(std::string_view mark) {
    return !mark.empty() && mark.size() <= kLongestMark &&
           std::all_of(mark.begin(), mark.end(), [](char c) { return c > ' ' && c <= '~'; });
}

std::variant<std::vector<std::string>, std::string> ReadPhoneStops(const std::filesystem::path& directory) {
    // otbor-mqtt renames each new file into place, so a link there is someone else's.
    const SmallFile read = ReadSmallFile(directory / kPhoneStopFileName, kLargestFile, Links::kRefuse);
    std::vector<std::string> marks;
    if (read.Missing()) return marks;
    if (!read.Read()) return FileText(directory) + " не читается: " + read.Refusal();
    std::string_view rest = read.text;
    for (int number = 1; !rest.empty(); ++number) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            return FileText(directory) + ", строка " + std::to_string(number) + ": не кончается переводом строки";
        }
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (line.starts_with('#')) continue;
        if (!line.starts_with(kStopWord) || !IsPhoneStopMark(line.substr(kStopWord.size()))) {
            return FileText(directory) + ", строка " + std::to_string(number) +
                   ": нужно «stop МЕТКА», метка — до 64 видимых знаков ASCII";
        }
        marks.emplace_back(line.substr(kStopWord.size()));
    }
    return marks;
}

// Left to the system's own pace: a press lost by a power cut is no stop to make after it.
std::optional<std::string> WritePhoneStops(const std::filesystem::path& directory,
                                           const std::vector<std::string>& marks) {
    std::string text = kComment;
    for (const std::string& mark : marks) text += std::string(kStopWord) + mark + "\n";
    if (const std::error_code error =
            ReplaceFile(directory / kPhoneStopFileName, text, Durability::kUnflushed)) {
        return FileText(directory) + " не записан: " + SystemErrorText(error.value());
    }
    return std::nullopt;
}

}  // namespace otbor
