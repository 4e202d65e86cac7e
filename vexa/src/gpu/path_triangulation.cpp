#include "vexa/src/gpu/path_triangulation.h"

#include <algorithm>
#include <cmath>

#include "pathgeom/triangulator.h"
#include "vexa/src/core/saturate.h"

namespace vexa {
namespace {

constexpr float kTolerance = 0.25f;

pathgeom::Rect ToGeomRect(const Rect& rect) {
  return pathgeom::Rect::MakeLTRB(rect.left, rect.top, rect.right, rect.bottom);
}

}  // namespace

bool PathTriangulation::ShouldTriangulate(const Path& path) {
  const Rect bounds = path.getBounds();
  const int64_t width = SaturateToInt32(std::ceil(bounds.width()));
  const int64_t height = SaturateToInt32(std::ceil(bounds.height()));
  if (std::min(width, height) <= 0) return true;
  const int64_t larger = std::max(width, height);
  if (larger < 163) return false;
  if (larger > 4096 || path.countVerbs() <= 100) return true;
  return static_cast<int64_t>(path.countPoints()) * 170 <= width * height;
}

int PathTriangulation::ToTriangles(const Path& path, const Rect& clipBounds, std::vector<float>* vertices,
                                   bool* isLinear) {
  if (vertices == nullptr) return 0;
  return pathgeom::triangulatePath(path.geometry(), ToGeomRect(clipBounds), kTolerance, vertices, isLinear);
}

int PathTriangulation::ToAATriangles(const Path& path, const Rect& clipBounds, std::vector<float>* vertices) {
  if (vertices == nullptr) return 0;
  return pathgeom::triangulatePathAA(path.geometry(), ToGeomRect(clipBounds), kTolerance, vertices);
}

}  // namespace vexa
