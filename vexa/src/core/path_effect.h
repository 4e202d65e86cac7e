#pragma once

#include <memory>
#include <vector>

#include "vexa/src/core/rect.h"

namespace pathgeom {
class PathEffect;
}

namespace vexa {

class Path;
struct Stroke;

// Rewrites a path into another (dashes, rounded corners). Immutable and shared.
class PathEffect {
 public:
  // The geometry library's effect as one of ours; null for null.
  static std::shared_ptr<PathEffect> MakeFrom(std::shared_ptr<pathgeom::PathEffect> effect);
  // Rounds the corners between line segments with the radius; null unless the radius is finite
  // and above 0.
  static std::shared_ptr<PathEffect> MakeCorner(float radius);
  // Dashes along each contour (on, off, ... lengths, starting phase into the pattern); null
  // unless the intervals make a valid pattern.
  static std::shared_ptr<PathEffect> MakeDash(const float intervals[], int count, float phase);
  // Keeps the stretch between the fractions start and end of the length of all contours laid
  // end to end. Ends are shifted together by whole lengths so that the smaller lies in [0, 1);
  // what the larger reaches past 1 wraps onto the start (joined into one piece on a single closed
  // contour). With start above end the kept pieces run backwards. Equal ends or a path without
  // length give an empty path; the fill type is kept. Null when an end is not finite or end -
  // start is at least 1 (nothing would be cut).
  static std::shared_ptr<PathEffect> MakeTrim(float start, float end);

  virtual ~PathEffect() = default;
  // Replaces path by its effected form; false (path unchanged) when the effect does not apply.
  virtual bool filterPath(Path* path) const = 0;
  // Bounds of what filterPath makes of a path within bounds.
  virtual Rect filterBounds(const Rect& bounds) const = 0;
};

// The dash effect of a stroke: an odd list is repeated once, square caps close the gaps they
// cover (AdjustDashIntervals), and nothing left means a solid stroke (null). `adaptive` asks for
// dashes fitted to each segment, which this library does not make: the plain dash is used.
std::shared_ptr<PathEffect> makeDashEffect(const std::vector<float>& dashes, float offset, bool adaptive,
                                           const Stroke& stroke);

}  // namespace vexa
