#pragma once

#include <string>
#include <string_view>

namespace otbor {

// A foreign file's bytes quoted in a message to the operator: in «», at most the first
// 40 characters with "…" after them when there were more, and every control
// character or byte that is not UTF-8 shown as a blank (storage/note_text.h), so that
// nothing of a damaged file reaches the terminal or the window but readable text.
std::string QuotedExcerpt(std::string_view bytes);

}  // namespace otbor
