#pragma once

#include <memory>

#include "pathgeom/contour_measure.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/point.h"

namespace vexa {

// Measures a path contour by contour, starting on its first contour. Holds its own copy of the
// geometry, so the source path may change or go away meanwhile. Used by one thread at a time.
class PathMeasure {
 public:
  // Never null; a path with non-finite points gives a measure without contours.
  static std::unique_ptr<PathMeasure> MakeFrom(const Path& path);

  virtual ~PathMeasure() = default;

  // Length of the current contour; 0 without one.
  virtual float getLength();
  // Appends the part of the current contour between the distances to `path`, starting it with
  // a move; false without a destination or when nothing lies between the distances.
  virtual bool getSegment(float startD, float stopD, Path* path);
  // Point and unit tangent at the distance. False without both outputs (then untouched);
  // otherwise both are written, with zeros when the contour has no such point.
  virtual bool getPosTan(float distance, Point* position, Point* tangent);
  virtual bool isClosed();
  // Moves to the next contour; false when there is none.
  virtual bool nextContour();

 protected:
  explicit PathMeasure(const Path& path) : measure_(path.geometry(), false, 1.0f) {}

 private:
  pathgeom::PathMeasure measure_;
};

}  // namespace vexa
