#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The form of otbor's small files of settings and of the run program's record: one
// "name=value" a line, ended by LF (a CR before it is dropped); a line starting with "#"
// is a comment, and a line without "=" is skipped.

namespace otbor {

using NameValuePairs = std::vector<std::pair<std::string, std::string>>;

NameValuePairs ReadNameValueText(std::string_view text);

// The pairs in that form under `comment`, a line of its own.
std::string NameValueText(std::string_view comment, const NameValuePairs& pairs);

}  // namespace otbor
