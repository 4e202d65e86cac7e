#pragma once

#include <cstdint>

namespace pathgeom {

// Low bit: even-odd; bit 1: inverse.
enum class FillType : uint8_t { Winding = 0, EvenOdd = 1, InverseWinding = 2, InverseEvenOdd = 3 };

inline bool isInverse(FillType f) {
  return (static_cast<unsigned>(f) & 2) != 0;
}
inline bool isEvenOdd(FillType f) {
  return (static_cast<unsigned>(f) & 1) != 0;
}
inline FillType convertToNonInverse(FillType f) {
  return static_cast<FillType>(static_cast<unsigned>(f) & 1);
}
inline FillType toggleInverse(FillType f) {
  return static_cast<FillType>(static_cast<unsigned>(f) ^ 2);
}

// Verb numbering shared with callers that store verbs: Move 0 ... Close 5, Done 6.
enum class Verb : uint8_t { Move = 0, Line = 1, Quad = 2, Conic = 3, Cubic = 4, Close = 5, Done = 6 };

// Number of points a stored verb adds to the point list.
inline int pointsInVerb(Verb v) {
  switch (v) {
    case Verb::Move:
    case Verb::Line:
      return 1;
    case Verb::Quad:
    case Verb::Conic:
      return 2;
    case Verb::Cubic:
      return 3;
    default:
      return 0;
  }
}

// Clockwise with y pointing down (the order top-left, top-right, bottom-right, bottom-left).
enum class Direction : uint8_t { CW = 0, CCW = 1 };

// Direction of the first contour with area, found from its signed area.
enum class FirstDirection : uint8_t { CW = 0, CCW = 1, Unknown = 2 };

enum class Convexity : uint8_t { Unknown, Convex, Concave };

// How addPath joins the added path: as new contours, or continuing the last contour.
enum class AddPathMode : uint8_t { Append, Extend };

// Bits of Path::segmentMasks.
enum SegmentMask : uint8_t {
  kLineSegmentMask = 1,
  kQuadSegmentMask = 2,
  kConicSegmentMask = 4,
  kCubicSegmentMask = 8
};

}  // namespace pathgeom
