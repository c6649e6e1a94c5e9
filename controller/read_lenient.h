#pragma once

#include <string_view>

#include "controller/number_text_sum.h"

namespace otbor {

// LenientNumber for the hot loop of the cycle evaluation: the same value for every
// text, read in one pass without building a string, and with the exact decimal when
// the number has no exponent and at most 15 digits.
ReadNumber ReadLenient(std::string_view text);

}  // namespace otbor
