#pragma once

#include <memory>

#include "vexa/src/core/rect.h"

namespace pathgeom {
class PathEffect;
}

namespace vexa {

class Path;

// Rewrites a path into another (dashes, rounded corners). Immutable and shared.
class PathEffect {
 public:
  // The geometry library's effect as one of ours; null for null.
  static std::shared_ptr<PathEffect> MakeFrom(std::shared_ptr<pathgeom::PathEffect> effect);

  virtual ~PathEffect() = default;
  // Replaces path by its effected form; false (path unchanged) when the effect does not apply.
  virtual bool filterPath(Path* path) const = 0;
  // Bounds of what filterPath makes of a path within bounds.
  virtual Rect filterBounds(const Rect& bounds) const = 0;
};

}  // namespace vexa
