#include "sim/appended_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "common/small_file.h"

namespace otbor::sim {
namespace {

// Whether the file's last byte ends a line.
bool EndsLine(int fd, off_t size) {
    char last = 0;
    return size == 0 || (::pread(fd, &last, 1, size - 1) == 1 && last == '\n');
}

}  // namespace

AppendedLines::AppendedLines(std::filesystem::path file) : file_(std::move(file)) {
    const RegularFile opened = OpenRegularFile(file_, Links::kFollow);
    if (opened.outcome != FileOutcome::kRead) return;
    inode_ = opened.status.st_ino;
    offset_ = static_cast<std::uintmax_t>(opened.status.st_size);
    // Whatever is left of a line cut at the start is not a whole line: skip to the next.
    skipCutLine_ = !EndsLine(opened.descriptor, opened.status.st_size);
    ::close(opened.descriptor);
}

void AppendedLines::StartAgainFromTheBeginning() {
    offset_ = 0;
    partialLine_.clear();
    skipCutLine_ = false;
}

AppendedLines::News AppendedLines::ReadNew() {
    News news;
    // A pipe or a device in its place is never opened: it is told once, and as gone.
    const RegularFile opened = OpenRegularFile(file_, Links::kFollow);
    news.refusal = refusalOnce_.Note(opened.outcome == FileOutcome::kMissing ? "" : opened.Refusal());
    if (opened.outcome != FileOutcome::kRead) {
        if (inode_) {
            StartAgainFromTheBeginning();
            news.readAfresh = true;
        }
        inode_.reset();
        return news;
    }
    const int fd = opened.descriptor;
    const struct stat& status = opened.status;
    if (!inode_ || *inode_ != status.st_ino || static_cast<std::uintmax_t>(status.st_size) < offset_) {
        StartAgainFromTheBeginning();
        news.readAfresh = true;
        inode_ = status.st_ino;
    }
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(offset_))) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
        offset_ += static_cast<std::uintmax_t>(got);
    }
    ::close(fd);

    text.insert(0, partialLine_);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        if (std::exchange(skipCutLine_, false)) continue;
        news.lines.push_back(text.substr(start, end - start));
    }
    partialLine_ = text.substr(start);
    return news;
}

}  // namespace otbor::sim
