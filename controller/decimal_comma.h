#pragma once

#include <optional>
#include <string>
#include <string_view>

// A logger running under a Russian locale writes 78,450 for 78.450. The lenient reading
// would take that for 78 and open the valve on a wrong temperature, so such a field is
// told apart and not counted.

namespace otbor {

// When `field` holds a decimal comma, the number it was probably meant to be, that
// comma made a point ("78.450"); nothing otherwise.
//
// A decimal comma is a comma with a digit on each side, blanks and tabs between them
// aside (the lenient reading skips those), anywhere in the field and whatever else
// stands around it: "+77,90", "\t77,90", "77,90C", "77,90°", "7 7,90" and "77,9,0" are
// all decimal-comma fields. The meaning is the number around the first such comma,
// its sign kept and its blanks dropped: "+77.90", "77.90", "77.9".
std::optional<std::string> DecimalCommaMeaning(std::string_view field);

}  // namespace otbor
