// Single-precision numbers to and from decimal text, one code for every
// build: the C library's correctly rounded strtof and printf do the
// arithmetic (not every C++ library has from_chars and to_chars for
// floats). The program never sets a locale, so the decimal point is ".".
#pragma once

#include <charconv>
#include <string>

namespace quelmar {

// Reads the longest decimal number at first (before last), as
// std::from_chars does in its general format: an optional "-", digits with
// at most one ".", at least one digit, and an exponent only when "e" or
// "E" and an optional sign are followed by a digit. No "+" in front, no
// blanks, and neither infinities, NaNs nor hexadecimal. The result is the
// nearest float (ties to even); when it is an infinity, or zero for digits
// that are not all zero, the status is result_out_of_range and value stays
// as it was; text that is no number gives invalid_argument with ptr at
// first.
std::from_chars_result ParseFloat(const char* first, const char* last, float& value);

// The shortest text that reads back to value exactly, as std::to_chars
// writes it without a format: the fewest significant digits (the nearest
// of those when several have as few), in fixed notation unless the
// exponent form ("1e-05", "1.5e+10") is shorter; "-0" for negative zero,
// "inf", "-inf" and "nan" for the others.
std::string ShortestFloatText(float value);

}  // namespace quelmar
