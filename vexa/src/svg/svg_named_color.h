#pragma once

#include "vexa/src/core/color.h"

namespace vexa {

// Looks up an SVG colour keyword ("aliceblue" .. "yellowgreen", 148 of them; not "transparent"
// or "currentColor"). The text must be exactly the keyword, case included. Writes the colour
// (opaque sRGB) when asked and returns the position after the keyword; null when there is none.
const char* FindNamedColor(const char* text, Color* color = nullptr);

}  // namespace vexa
