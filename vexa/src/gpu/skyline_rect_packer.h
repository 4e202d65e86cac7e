#pragma once

#include <cstdint>
#include <vector>

#include "vexa/src/core/point.h"

namespace vexa {

struct SkylineSegment {
  int32_t x = 0;
  int32_t y = 0;  // first free row over the segment
  int32_t width = 0;

  friend bool operator==(const SkylineSegment& a, const SkylineSegment& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width;
  }
};

// Places rectangles, never removed, inside a fixed area with the skyline bottom-left method: the
// upper outline of what is placed is a list of segments, and each rectangle goes on the lowest
// segment (then the narrowest) where it fits.
class SkylineRectPacker {
 public:
  SkylineRectPacker(int32_t width, int32_t height) : width_(width), height_(height) { reset(); }

  // True with the rectangle's top-left corner in `location` when it was placed.
  bool addRect(int32_t rectWidth, int32_t rectHeight, Point* location);
  // Back to one free segment over the whole width.
  void reset();

  const std::vector<SkylineSegment>& skyline() const { return skyline_; }
  int32_t usedArea() const { return usedArea_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  void insertLevel(size_t index, int32_t x, int32_t y, int32_t w, int32_t h);

  std::vector<SkylineSegment> skyline_;
  int32_t width_;
  int32_t height_;
  int32_t usedArea_ = 0;
};

}  // namespace vexa
