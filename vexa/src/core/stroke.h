#pragma once

#include <cstdint>
#include <vector>

#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"

namespace vexa {

class Matrix;
class Path;
struct RRect;

enum class LineCap : int32_t { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin : int32_t { Miter = 0, Round = 1, Bevel = 2 };

// How an outline is widened. Width 0 or less means a hairline (one device pixel).
struct Stroke {
  float width = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  float miterLimit = 4;

  Stroke() = default;
  explicit Stroke(float w, LineCap c = LineCap::Butt, LineJoin j = LineJoin::Miter, float limit = 4)
      : width(w), cap(c), join(j), miterLimit(limit) {}

  // Replaces the path by the outline of its stroke; a hairline leaves it unchanged. resScale is
  // the number of device pixels per path unit, which sets the stroker's tolerance. False only
  // for a null path or when the stroker had nothing to do.
  bool applyToPath(Path* path, float resScale = 1.0f) const;
  // Outsets bounds by how far the stroke reaches, rounded up to whole units. `matrix` decides
  // whether the stroke is thinner than a device pixel; it may be null only for hairlines.
  void applyToBounds(Rect* bounds, const Matrix* matrix, bool applyMiter = true) const;

  bool isHairline() const;
  bool isHairlineUnder(const Matrix& matrix) const;
  // 1 for hairlines; otherwise the device width clamped to [0, 1].
  float hairlineCoverage(const Matrix& matrix) const;

  // An axis-aligned line with butt or square caps as a filled rectangle.
  bool lineToRect(const Point line[2], Rect* rect) const;
  // An axis-aligned line with round caps as a filled rounded rectangle.
  bool lineToRRect(const Point line[2], RRect* rrect) const;

  friend bool operator==(const Stroke& a, const Stroke& b) {
    return a.width == b.width && a.cap == b.cap && a.join == b.join && a.miterLimit == b.miterLimit;
  }
};

// Dash intervals (dash, gap pairs) adjusted for square caps, which grow each dash by the width:
// gaps no wider than the width close and their dashes merge. An empty result means solid.
std::vector<float> AdjustDashIntervals(const std::vector<float>& intervals, const Stroke& stroke);

}  // namespace vexa
