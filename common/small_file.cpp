#include "common/small_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "common/file_refusal.h"
#include "devices/system_error_text.h"

namespace otbor {
namespace {

RegularFile Failed(int error) {
    RegularFile file;
    file.outcome = error == ENOENT || error == ENOTDIR ? FileOutcome::kMissing : FileOutcome::kUnreadable;
    file.error = error;
    return file;
}

RegularFile Refused(FileOutcome outcome, const struct stat& status) {
    RegularFile file;
    file.outcome = outcome;
    file.status = status;
    return file;
}

// What stands at `file`: the link itself, when links are refused.
int LookAt(const std::filesystem::path& file, Links links, struct stat& status) {
    if (links == Links::kRefuse) return ::lstat(file.c_str(), &status);
    return ::stat(file.c_str(), &status);
}

std::string SizeText(std::size_t bytes) {
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " КБ";
    return std::to_string(bytes) + " байт";
}

// Up to one byte more than `bound`, which tells a file beyond it.
int ReadUpTo(int descriptor, std::size_t bound, std::string& text) {
    std::array<char, 4096> chunk;
    while (text.size() <= bound) {
        const std::size_t wanted = std::min(chunk.size(), bound + 1 - text.size());
        const ssize_t length = ::read(descriptor, chunk.data(), wanted);
        if (length < 0 && errno == EINTR) continue;
        if (length < 0) return errno;
        if (length == 0) break;
        text.append(chunk.data(), static_cast<std::size_t>(length));
    }
    return 0;
}

std::string RefusalText(FileOutcome outcome, int error, mode_t mode, std::size_t bound) {
    switch (outcome) {
    case FileOutcome::kRead:
    case FileOutcome::kMissing:
        break;
    case FileOutcome::kUnreadable:
        return SystemErrorText(error);
    case FileOutcome::kLink:
        return "это символическая ссылка, а свой файл программа по ссылке не читает";
    case FileOutcome::kNotRegular:
        return NotRegularText(mode);
    case FileOutcome::kTooLarge:
        return "файл слишком велик: больше " + SizeText(bound) + ", а таким он не бывает";
    }
    return "";
}

}  // namespace

RegularFile OpenRegularFile(const std::filesystem::path& file, Links links) {
    struct stat found {};
    if (LookAt(file, links, found) != 0) return Failed(errno);
    if (S_ISLNK(found.st_mode)) return Refused(FileOutcome::kLink, found);
    if (!S_ISREG(found.st_mode)) return Refused(FileOutcome::kNotRegular, found);

    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                      (links == Links::kRefuse ? O_NOFOLLOW : 0);
    const int descriptor = ::open(file.c_str(), flags);
    if (descriptor < 0 && errno == ELOOP && links == Links::kRefuse) {
        return Refused(FileOutcome::kLink, found);
    }
    if (descriptor < 0) return Failed(errno);
    RegularFile opened;
    if (::fstat(descriptor, &opened.status) != 0) {
        const int error = errno;
        ::close(descriptor);
        return Failed(error);
    }
    if (!S_ISREG(opened.status.st_mode)) {
        ::close(descriptor);
        return Refused(FileOutcome::kNotRegular, opened.status);
    }
    opened.descriptor = descriptor;
    return opened;
}

SmallFile ReadSmallFile(const std::filesystem::path& file, std::size_t bound, Links links) {
    const RegularFile opened = OpenRegularFile(file, links);
    SmallFile small;
    small.outcome = opened.outcome;
    small.error = opened.error;
    small.mode = opened.status.st_mode;
    small.bound = bound;
    if (opened.outcome != FileOutcome::kRead) return small;

    const bool beyondBound = static_cast<std::size_t>(opened.status.st_size) > bound;
    const int error = beyondBound ? 0 : ReadUpTo(opened.descriptor, bound, small.text);
    ::close(opened.descriptor);
    if (error != 0) {
        small.outcome = FileOutcome::kUnreadable;
        small.error = error;
    } else if (beyondBound || small.text.size() > bound) {
        small.outcome = FileOutcome::kTooLarge;
    }
    if (!small.Read()) small.text.clear();
    return small;
}

std::string RegularFile::Refusal() const {
    if (outcome == FileOutcome::kMissing) return SystemErrorText(error);
    return RefusalText(outcome, error, status.st_mode, 0);
}

std::string SmallFile::Refusal() const { return RefusalText(outcome, error, mode, bound); }

}  // namespace otbor
