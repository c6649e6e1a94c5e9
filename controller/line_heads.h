#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace otbor {

// Splits a file into lines and gives only the first bytes of each, reading the file in
// chunks of a fixed size: a line of any length, even one without a line end, takes
// no more memory than that. A line ends at CR LF, at a bare CR or at a bare LF; a last
// line without a line end is still a line, and an empty file has no lines.
class LineHeads {
public:
    static constexpr std::size_t kDefaultChunkSize = 64 * 1024;

    // `file` must stay open while lines are read; `headLength` bytes of each line are kept.
    LineHeads(std::FILE* file, std::size_t headLength, std::size_t chunkSize = kDefaultChunkSize);

    // The head of the next line (shorter when the line is), valid until the next call;
    // nothing at the end of the file or when reading fails.
    std::optional<std::string_view> Next();

    bool Failed() const { return failed_; }
    // Why reading failed (an errno value).
    int Error() const { return error_; }

private:
    bool Refill();
    // Moves past the line end at `lineEnd`, which may be the first half of a CR LF.
    void SkipLineEnd(const char* lineEnd);
    void KeepInHead(const char* from, const char* to);

    std::FILE* file_;
    std::size_t headLength_;
    std::vector<char> chunk_;
    const char* position_ = nullptr;
    const char* end_ = nullptr;
    bool crEndedChunk_ = false;  // an LF opening the next chunk belongs to that CR
    bool atEnd_ = false;
    bool failed_ = false;
    int error_ = 0;
    // The head of a line that runs past the end of a chunk.
    std::vector<char> head_;
};

}  // namespace otbor
