#pragma once

#include <memory>
#include <string>

#include "vexa/src/core/path.h"

namespace vexa {

// Coordinates of written path data: absolute, or relative to the previous command's end.
enum class SVGPathEncoding : int32_t { Absolute = 0, Relative = 1 };

// The path-data mini-language of the SVG "d" attribute.
class SVGPathData {
 public:
  // The path the text describes; null when the text is malformed (an empty text gives an empty
  // path). Numbers follow SVG's grammar whatever the C locale; a non-finite one fails, and so does
  // data whose geometry overflows (an arc of huge radii).
  static std::shared_ptr<Path> Parse(const std::string& text);
  // The path as path data: M, L, Q, C and Z commands (conics as quads), points written "x,y" and
  // separated by one space.
  static std::string Write(const Path& path, SVGPathEncoding encoding);
};

}  // namespace vexa
