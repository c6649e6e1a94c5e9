#pragma once

#include <string>
#include <string_view>

namespace otbor {

// `text` as valid UTF-8 without control characters, for the chart and the table: a log
// damaged by a power cut or a foreign file can put any bytes into a note. Line breaks
// stay, a tab becomes a blank, other control characters go, and each run of bytes that
// are not UTF-8 becomes one replacement character "�".
std::string ReadableText(std::string_view text);

}  // namespace otbor
