#pragma once

#include <string>
#include <string_view>

// What a line of the operator's note may hold in the process log: printable text in
// UTF-8, the log's encoding, and tabs. The writer puts nothing else into a note line,
// so the reader can tell a note line from a line damaged by a power cut (NUL bytes,
// control characters, a broken character).

namespace otbor {

bool IsNoteLine(std::string_view line);

// `line` as a note line: every character it cannot hold (a control character, a byte
// that is not part of a UTF-8 character) is written as a blank.
std::string AsNoteLine(std::string_view line);

}  // namespace otbor
