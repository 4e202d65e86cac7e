#pragma once

#include <string>

#include "vexa/src/core/color.h"

namespace vexa {

// Reads one SVG number after skipping bytes 1..32: an optional sign, digits with an optional
// fraction, and an optional exponent, independent of the C locale. Writes it and returns the
// position after it; null when no number is there or its value is not finite.
const char* SVGParseNumber(const char* text, float* value);
// Reads count numbers, skipping whitespace, "," and ";" between them; null on the first failure.
const char* SVGParseNumbers(const char* text, float* values, int count);
// Skips whitespace (bytes 1..32), "," and ";".
const char* SVGSkipSeparators(const char* text);

// Fixed notation with four decimals, then trailing zeros and a trailing point removed: 10 gives
// "10", 1.5 gives "1.5".
std::string SVGNumberToString(float value);

// The colour's red, green and blue as SVG text ("#RGB" when every channel's two hexadecimal
// digits are equal, "#RRGGBB" otherwise); each channel is scaled by 255 and truncated. Alpha is
// ignored.
std::string SVGExportColorText(const Color& color);

}  // namespace vexa
