#pragma once

#include <memory>
#include <string>

#include "vexa/src/text/typeface_base.h"

namespace vexa {

// A weight (100..950, OpenType scale), stretch (1 ultra-condensed .. 9 ultra-expanded) and style
// (0 normal, 1 oblique, 2 italic) to match installed fonts against.
struct FontMatchStyle {
  int weight = 400;
  int stretch = 5;
  int style = 0;

  friend bool operator==(const FontMatchStyle& a, const FontMatchStyle& b) {
    return a.weight == b.weight && a.stretch == b.stretch && a.style == b.style;
  }
};

// Style-name words such as "Bold Italic" or "SemiCondensed Light" (case-insensitive, separated
// by spaces; later words win, unknown words are ignored).
FontMatchStyle ParseFontStyleName(const std::string& styleName);
// Classes out of range keep the default of their field.
FontMatchStyle FontStyleToMatchStyle(FontStyle style);

// The installed font of that family closest to the style, through fontconfig. Null for an empty
// name or when no installed family carries the name (fontconfig's substitutes are refused). A
// face inside a collection file is opened at its own index.
std::shared_ptr<Typeface> SystemFontLookup(const std::string& family, int weight, int stretch, int style);

}  // namespace vexa
