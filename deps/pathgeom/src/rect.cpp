#include "pathgeom/rect.h"

#include <cmath>

namespace pathgeom {

bool Rect::isFinite() const {
  return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom);
}

bool Rect::intersect(const Rect& r) {
  float l = std::max(left, r.left), t = std::max(top, r.top);
  float rr = std::min(right, r.right), b = std::min(bottom, r.bottom);
  if (!(l < rr && t < b)) return false;
  *this = {l, t, rr, b};
  return true;
}

void Rect::join(const Rect& r) {
  if (r.isEmpty()) return;
  if (isEmpty()) {
    *this = r;
    return;
  }
  left = std::min(left, r.left);
  top = std::min(top, r.top);
  right = std::max(right, r.right);
  bottom = std::max(bottom, r.bottom);
}

bool Rect::setBoundsCheck(const Point pts[], int count) {
  if (count <= 0) {
    *this = {};
    return true;
  }
  float l = pts[0].x, t = pts[0].y, r = l, b = t;
  bool finite = pts[0].isFinite();
  for (int i = 1; i < count; ++i) {
    finite = finite && pts[i].isFinite();
    l = std::min(l, pts[i].x);
    t = std::min(t, pts[i].y);
    r = std::max(r, pts[i].x);
    b = std::max(b, pts[i].y);
  }
  if (!finite) {
    *this = {};
    return false;
  }
  *this = {l, t, r, b};
  return true;
}

}  // namespace pathgeom
