#pragma once

#include <memory>
#include <vector>

#include "pathgeom/path.h"
#include "pathgeom/stroke.h"

namespace pathgeom {

// Rewrites a path into another (dashing, rounding corners). Immutable and shareable between
// threads once made.
class PathEffect {
 public:
  virtual ~PathEffect() = default;
  // Appends the effected form of src to dst. When dst is src, src is replaced by a fresh path
  // (fill type Winding) holding the effected form. rec may be changed by the effect; cull, when
  // given, bounds what needs to be kept. False when the effect does not apply: src is then
  // unchanged (a dash that would need too many pieces empties a separate dst).
  bool filterPath(Path* dst, const Path& src, StrokeRec* rec, const Rect* cull) const;

 protected:
  virtual bool onFilterPath(Path* dst, const Path& src, StrokeRec* rec, const Rect* cull) const = 0;
};

// Dashes: intervals alternate on and off lengths along each contour, starting phase into the
// pattern. Fill styles are not dashed.
class DashPathEffect final : public PathEffect {
 public:
  // Null unless count is even and at least 2, no interval is negative, their sum is positive and
  // finite, and the phase is finite.
  static std::shared_ptr<PathEffect> Make(const float intervals[], int count, float phase);
  static bool ValidDashPath(float phase, const float intervals[], int count);

  const std::vector<float>& intervals() const { return intervals_; }
  float phase() const { return phase_; }

  DashPathEffect(const float intervals[], int count, float phase);

 protected:
  bool onFilterPath(Path* dst, const Path& src, StrokeRec* rec, const Rect* cull) const override;

 private:
  std::vector<float> intervals_;
  float phase_ = 0;
  float intervalLength_ = 0;
  float initialDashLength_ = 0;
  int initialDashIndex_ = 0;
};

// Replaces the corners between line segments by quadratic arcs of the given radius.
class CornerPathEffect final : public PathEffect {
 public:
  // Null when radius is not finite or not above 0.
  static std::shared_ptr<PathEffect> Make(float radius);
  explicit CornerPathEffect(float radius) : radius_(radius) {}
  float radius() const { return radius_; }

 protected:
  bool onFilterPath(Path* dst, const Path& src, StrokeRec* rec, const Rect* cull) const override;

 private:
  float radius_;
};

}  // namespace pathgeom
