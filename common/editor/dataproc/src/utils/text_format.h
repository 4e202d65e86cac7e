#pragma once

#include <string>

namespace dataproc {

// A copy with every byte passed through tolower.
std::string to_lower_copy(const std::string& text);
// The value with exactly `decimals` decimals, or none when they are all zero.
std::string format_fixed(float value, int decimals);
// The value with at most `decimals` decimals and no trailing zeros ("-0" becomes "0").
std::string format_trimmed(float value, int decimals);

}  // namespace dataproc
