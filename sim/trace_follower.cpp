#include "sim/trace_follower.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "common/small_file.h"
#include "devices/trace_line.h"
#include "storage/quoted_excerpt.h"

namespace otbor::sim {
namespace {

std::string RefusalOf(std::string_view line) {
    return "строка трассировки клапана " + QuotedExcerpt(line) +
           " пропущена: она не вида «15.000213 1» (секунды с шестью знаками после точки и "
           "записанный байт)";
}

// Whether the file's last byte ends a line.
bool EndsLine(int fd, off_t size) {
    char last = 0;
    return size == 0 || (::pread(fd, &last, 1, size - 1) == 1 && last == '\n');
}

}  // namespace

TraceFollower::TraceFollower(std::filesystem::path file) : file_(std::move(file)) {
    const RegularFile opened = OpenRegularFile(file_, Links::kFollow);
    if (opened.outcome != FileOutcome::kRead) return;
    inode_ = opened.status.st_ino;
    offset_ = static_cast<std::uintmax_t>(opened.status.st_size);
    // Whatever is left of a line cut at the start is not a whole line: skip to the next.
    skipCutLine_ = !EndsLine(opened.descriptor, opened.status.st_size);
    ::close(opened.descriptor);
}

void TraceFollower::StartAgainFromTheBeginning() {
    offset_ = 0;
    partialLine_.clear();
    skipCutLine_ = false;
    lastSeconds_.reset();
}

TraceNews TraceFollower::ReadNew() {
    TraceNews news;
    // A pipe or a device in its place is never opened: it is told once, as gone.
    const RegularFile opened = OpenRegularFile(file_, Links::kFollow);
    const std::string refusal = opened.outcome == FileOutcome::kMissing ? "" : opened.Refusal();
    if (const std::optional<std::string> said = refusalOnce_.Note(refusal))
        news.refusals.push_back("файл трассировки " + file_.string() + " не читается: " + *said);
    if (opened.outcome != FileOutcome::kRead) {
        if (inode_) StartAgainFromTheBeginning();
        inode_.reset();
        return news;
    }
    const int fd = opened.descriptor;
    const struct stat& status = opened.status;
    if (!inode_ || *inode_ != status.st_ino || static_cast<std::uintmax_t>(status.st_size) < offset_) {
        StartAgainFromTheBeginning();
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
        const std::string_view lineText = std::string_view(text).substr(start, end - start);
        const std::optional<TraceLine> line = ParseTraceLine(lineText);
        if (!line) {
            news.refusals.push_back(RefusalOf(lineText));
            continue;
        }
        const bool newRun = !lastSeconds_ || line->seconds < *lastSeconds_;
        lastSeconds_ = line->seconds;
        news.edges.push_back({line->seconds, line->value != 0, newRun});
    }
    partialLine_ = text.substr(start);
    return news;
}

}  // namespace otbor::sim
