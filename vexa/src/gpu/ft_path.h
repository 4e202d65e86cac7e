#pragma once

#include <ft2build.h>

#include <cstdint>
#include <memory>
#include <vector>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "vexa/src/core/point.h"

namespace vexa {

// One FreeType outline over a slice of an FTPath's points; valid while that FTPath lives.
struct FTOutline {
  FT_Outline outline = {};
  std::vector<int16_t> contours;  // last point of each contour, relative to the outline's first
};

// Collects path verbs as FreeType outline data (26.6 points with on/off-curve tags). FreeType
// outlines count points in 16 bits, so long paths are split into several outlines at contour
// boundaries.
class FTPath {
 public:
  void moveTo(const Point& p);
  void lineTo(const Point& p);
  void quadTo(const Point& control, const Point& p);
  void cubicTo(const Point& control1, const Point& control2, const Point& p);
  void close();
  void setEvenOdd(bool evenOdd) { evenOdd_ = evenOdd; }

  // Empty when there are no points or when one contour has more points than an outline holds.
  std::vector<std::shared_ptr<FTOutline>> getOutlines() const;

  const std::vector<FT_Vector>& points() const { return points_; }
  const std::vector<char>& tags() const { return tags_; }
  const std::vector<int32_t>& verbs() const { return verbs_; }

 private:
  void append(const Point& p, char tag);

  std::vector<FT_Vector> points_;
  std::vector<int32_t> verbs_;
  std::vector<char> tags_;
  std::vector<int64_t> contourEnds_;
  bool evenOdd_ = false;
};

}  // namespace vexa
