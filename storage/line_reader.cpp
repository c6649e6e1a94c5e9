#include "storage/line_reader.h"

namespace otbor {

// Reads through the stream rather than its buffer: the stream turns a read error (the
// state file is a folder, a bad disk) into the end of the input instead of throwing.
std::optional<std::string> LineReader::Next() {
    std::string line;
    bool tooLong = false;
    bool anything = false;
    for (char c = 0; input.get(c);) {
        anything = true;
        if (c == '\n') break;
        if (c == '\r') {
            if (input.peek() == '\n') input.get();
            break;
        }
        if (line.size() < kMaxLineLength) {
            line += c;
        } else {
            tooLong = true;
        }
    }
    if (!anything || tooLong) return std::nullopt;
    return line;
}

}  // namespace otbor
