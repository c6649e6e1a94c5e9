#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/refusal_once.h"

namespace otbor::sim {

// The whole lines a program appends to a file (a trace, a log): only what is added
// after the follower started. A file that disappears, is replaced or shortened is read
// afresh from its start. Only a regular file is read (common/small_file.h): a pipe or a
// device in its place is never opened, and waited out as a file that is not there.
class AppendedLines {
public:
    explicit AppendedLines(std::filesystem::path file);

    struct News {
        std::vector<std::string> lines;  // without their line feed
        bool readAfresh = false;         // the file was read again from its start
        // Why what stands there is not read, in Russian, once until it is read again.
        std::optional<std::string> refusal;
    };
    News ReadNew();

private:
    void StartAgainFromTheBeginning();

    std::filesystem::path file_;
    std::optional<ino_t> inode_;  // of the file being followed; nothing while there is none
    std::uintmax_t offset_ = 0;
    std::string partialLine_;
    bool skipCutLine_ = false;  // the first line read is what was left of one cut at the start
    RefusalOnce refusalOnce_;
};

}  // namespace otbor::sim
