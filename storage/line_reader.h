#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>

namespace otbor {

// Reads text lines that end in CR LF, a bare CR or a bare LF (the state file may have
// been edited on another system), holding at most kMaxLineLength bytes of a line.
class LineReader {
public:
    // Far beyond anything this program writes; it only bounds the memory that a
    // damaged or foreign file can make a load take.
    static constexpr std::size_t kMaxLineLength = 64 * 1024;

    explicit LineReader(std::istream& input) : input(input) {}

    // The next line without its end. Empty at the end of the input, and for a line too
    // long to hold: that line is skipped, so the lines after it keep their numbers.
    std::optional<std::string> Next();

private:
    std::istream& input;
};

}  // namespace otbor
