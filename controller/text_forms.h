#pragma once

#include <optional>
#include <string>
#include <string_view>

// The forms in which the controller shows and reads its quantities. Every value is
// held as the text its window field shows, so these functions are the only place
// where text becomes a number and back.

namespace otbor {

// The decimal text of `value`: at most 15 significant digits, "." as the decimal
// point, no trailing zeros or point, a leading "-" for negative values, no exponent.
// A value that is not finite never becomes text: it is shown as "0".
std::string NumberText(double value);

// The shortest text without an exponent that reads back as exactly the same double
// (1013.25, 0.146): for the files that keep a value as it was measured, and for a
// spreadsheet, which could take "1e+06" for text.
std::string ExactText(double value);

// `value` rounded to `decimals` places, halves to even. The half is judged on the
// shortest decimal form of the double (1.935 counts as a half), because the values
// rounded here come from texts and an operator reads them as decimals.
double RoundHalfEven(double value, int decimals);

// NumberText of RoundHalfEven: the form of every rounded read-out.
std::string RoundedText(double value, int decimals);

// A duration given as a fraction of a day, as "hh:mm:ss" on a 24-hour clock, rounded
// to the nearest second; whole days are dropped. A negative duration (time left once
// the alarm volume has been passed) is shown with a leading "-".
std::string TimeForm(double dayFraction);

// The forgiving reading: blanks, tabs and line feeds anywhere are ignored; the number
// is read from the start (sign, digits, ".", digits, exponent with "E" or "D") and
// stops at the first character that cannot continue it. No number at the start, or
// one too large for a double, reads as 0.
double LenientNumber(std::string_view text);

// The plain reading: the whole text, blanks around it allowed, must be a decimal
// number. Anything else is reported as no value.
std::optional<double> PlainNumber(std::string_view text);

}  // namespace otbor
