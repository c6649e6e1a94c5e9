#pragma once

#include <cstddef>
#include <filesystem>

namespace otbor::testing {

// A pipe at `file` whose reader never reads: held open here for reading and writing,
// its buffer filled, so that a program can open it at once but waits for good in its
// first write into it.
class FullPipe {
public:
    explicit FullPipe(const std::filesystem::path& file);
    ~FullPipe();
    FullPipe(const FullPipe&) = delete;
    FullPipe& operator=(const FullPipe&) = delete;

    // Whether anything was written into it since it was filled; empties it.
    bool WrittenInto();

private:
    int descriptor_ = -1;
    std::size_t filled_ = 0;
};

}  // namespace otbor::testing
