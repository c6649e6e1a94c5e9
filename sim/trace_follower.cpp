#include "sim/trace_follower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "devices/trace_line.h"

namespace otbor::sim {

TraceFollower::TraceFollower(std::filesystem::path file) : file_(std::move(file)) {
    struct stat status {};
    if (::stat(file_.c_str(), &status) == 0) {
        inode_ = status.st_ino;
        offset_ = static_cast<std::uintmax_t>(status.st_size);
        // Whatever is left of a line cut at the start is not a whole line: skip to the next.
        partialLine_ = "\x01";
    }
}

void TraceFollower::StartAgainFromTheBeginning() {
    offset_ = 0;
    partialLine_.clear();
    lastSeconds_.reset();
}

std::vector<ValveEdge> TraceFollower::NewEdges() {
    std::vector<ValveEdge> edges;
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (inode_) StartAgainFromTheBeginning();
        inode_.reset();
        return edges;
    }
    struct stat status {};
    ::fstat(fd, &status);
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
        const std::optional<TraceLine> line = ParseTraceLine(std::string_view(text).substr(start, end - start));
        if (!line) continue;
        const bool newRun = !lastSeconds_ || line->seconds < *lastSeconds_;
        lastSeconds_ = line->seconds;
        edges.push_back({line->seconds, line->value != 0, newRun});
    }
    partialLine_ = text.substr(start);
    return edges;
}

}  // namespace otbor::sim
