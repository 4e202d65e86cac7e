#include "vexa/src/core/path_measure.h"

namespace vexa {

std::unique_ptr<PathMeasure> PathMeasure::MakeFrom(const Path& path) {
  return std::unique_ptr<PathMeasure>(new PathMeasure(path));
}

float PathMeasure::getLength() {
  return measure_.getLength();
}

bool PathMeasure::getSegment(float startD, float stopD, Path* path) {
  if (path == nullptr) {
    return false;
  }
  pathgeom::Path segment;
  if (!measure_.getSegment(startD, stopD, &segment, true)) {
    return false;
  }
  path->addPath(Path(std::move(segment)), PathOp::Append);
  return true;
}

bool PathMeasure::getPosTan(float distance, Point* position, Point* tangent) {
  if (position == nullptr || tangent == nullptr) {
    return false;
  }
  pathgeom::Point p;
  pathgeom::Point t;
  if (!measure_.getPosTan(distance, &p, &t)) {
    *position = {};
    *tangent = {};
    return false;
  }
  *position = {p.x, p.y};
  *tangent = {t.x, t.y};
  return true;
}

bool PathMeasure::isClosed() {
  return measure_.isClosed();
}

bool PathMeasure::nextContour() {
  return measure_.nextContour();
}

}  // namespace vexa
