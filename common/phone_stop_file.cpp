#include "common/phone_stop_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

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

// The file's bytes; nothing without the file. It is opened without waiting for a writer
// and without following a link, refused unless a regular file, and read up to a bound.
std::variant<std::optional<std::string>, std::string> ReadBoundedFile(const std::filesystem::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) return std::optional<std::string>();
        return errno == ELOOP ? "это символическая ссылка" : "не читается: " + SystemErrorText(errno);
    }
    struct stat status {};
    std::string bytes(kLargestFile + 1, '\0');
    std::size_t length = 0;
    std::string refusal;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        refusal = "это не обычный файл";
    } else {
        while (length < bytes.size()) {
            const ssize_t read = ::read(descriptor, bytes.data() + length, bytes.size() - length);
            if (read < 0 && errno == EINTR) continue;
            if (read < 0) refusal = "не читается: " + SystemErrorText(errno);
            if (read <= 0) break;
            length += static_cast<std::size_t>(read);
        }
        if (length > kLargestFile) refusal = "он больше 16 КБ";
    }
    ::close(descriptor);
    if (!refusal.empty()) return refusal;
    bytes.resize(length);
    return std::optional<std::string>(std::move(bytes));
}

}  // namespace

bool IsPhoneStopMark(std::string_view mark) {
    return !mark.empty() && mark.size() <= kLongestMark &&
           std::all_of(mark.begin(), mark.end(), [](char c) { return c > ' ' && c <= '~'; });
}

std::variant<std::vector<std::string>, std::string> ReadPhoneStops(const std::filesystem::path& directory) {
    auto read = ReadBoundedFile(directory / kPhoneStopFileName);
    if (auto* refusal = std::get_if<std::string>(&read)) return FileText(directory) + " " + *refusal;
    const std::optional<std::string>& bytes = std::get<0>(read);
    std::vector<std::string> marks;
    if (!bytes) return marks;
    std::string_view rest = *bytes;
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

// Created afresh beside the file and renamed over it, so that a reader meets the old
// file or the new one whole, and nothing planted at the temporary name is followed.
std::optional<std::string> WritePhoneStops(const std::filesystem::path& directory,
                                           const std::vector<std::string>& marks) {
    const std::filesystem::path file = directory / kPhoneStopFileName;
    const std::filesystem::path temporary = directory / (std::string(kPhoneStopFileName) + ".new");
    std::string text = kComment;
    for (const std::string& mark : marks) text += std::string(kStopWord) + mark + "\n";
    ::unlink(temporary.c_str());  // left by a program that was killed meanwhile
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0) return FileText(directory) + " не записан: " + SystemErrorText(errno);
    errno = 0;  // a short write sets none
    const bool written = ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int writeError = errno == 0 ? ENOSPC : errno;
    ::close(descriptor);
    if (!written || std::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = written ? errno : writeError;
        ::unlink(temporary.c_str());
        return FileText(directory) + " не записан: " + SystemErrorText(error);
    }
    return std::nullopt;
}

}  // namespace otbor
