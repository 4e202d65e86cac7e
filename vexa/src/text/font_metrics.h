#pragma once

namespace vexa {

// Metrics of a typeface at one text size, in pixels, y growing downwards (ascent and top are
// negative for ordinary fonts).
struct FontMetrics {
  float top = 0;
  float ascent = 0;
  float descent = 0;
  float bottom = 0;
  float leading = 0;
  float xMin = 0;
  float xMax = 0;
  float xHeight = 0;
  float capHeight = 0;
  float underlineThickness = 0;
  float underlinePosition = 0;
};

}  // namespace vexa
