#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace otbor::mqtt {

// Why `text` cannot go to the broker as a user name, a client id, a topic or a name
// on the phone, as libmosquitto checks it: it must be UTF-8 (a settings file saved in
// another encoding is not) without control characters. A character the command line
// could not decode (U+FFFD) counts as not UTF-8. Nullopt when it can.
std::optional<std::string> TextSettingProblem(std::string_view text);

}  // namespace otbor::mqtt
