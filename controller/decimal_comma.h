#pragma once

#include <optional>
#include <string>
#include <string_view>

// A logger running under a Russian locale writes 78,450 for 78.450. The lenient reading
// would take that for 78 and open the valve on a wrong temperature, so such a field is
// told apart and not counted.

namespace otbor {

// The field with its decimal comma made a point ("78.450"), when it is, between blanks,
// digits, one comma and digits; nothing otherwise.
std::optional<std::string> DecimalCommaMeaning(std::string_view field);

}  // namespace otbor
