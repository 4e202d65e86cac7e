#include "vexa/src/core/rrect.h"

#include <algorithm>
#include <cmath>

#include "vexa/src/core/matrix.h"

namespace vexa {

void RRect::setRect(const vexa::Rect& r) {
  rect = r.makeSorted();
  for (auto& radius : radii) radius = {0, 0};
  type = Type::Rect;
}

void RRect::setRectXY(const vexa::Rect& r, float radiusX, float radiusY) {
  const Point corners[4] = {{radiusX, radiusY}, {radiusX, radiusY}, {radiusX, radiusY}, {radiusX, radiusY}};
  setRectRadii(r, corners);
}

void RRect::setOval(const vexa::Rect& r) {
  vexa::Rect sorted = r.makeSorted();
  float rx = sorted.width() * 0.5f;
  float ry = sorted.height() * 0.5f;
  const Point corners[4] = {{rx, ry}, {rx, ry}, {rx, ry}, {rx, ry}};
  setRectRadii(sorted, corners);
}

void RRect::setRectRadii(const vexa::Rect& r, const Point newRadii[4]) {
  rect = r.makeSorted();
  for (int i = 0; i < 4; ++i) {
    radii[i] = newRadii[i];
    if (radii[i].x < 0 || radii[i].y < 0) {
      radii[i] = {0, 0};
    }
  }
  // Pairs of radii that share a side: (corner, axis) of each end.
  struct Side {
    int a, b;
    bool xAxis;
  };
  const Side sides[4] = {{0, 1, true}, {1, 2, false}, {2, 3, true}, {3, 0, false}};
  double scale = 1.0;
  for (const auto& side : sides) {
    double length = side.xAxis ? rect.width() : rect.height();
    double sum = side.xAxis ? static_cast<double>(radii[side.a].x) + radii[side.b].x
                            : static_cast<double>(radii[side.a].y) + radii[side.b].y;
    if (sum > 0) {
      scale = std::min(scale, length / sum);
    }
  }
  if (scale < 1) {
    for (auto& radius : radii) {
      radius.x = static_cast<float>(radius.x * scale);
      radius.y = static_cast<float>(radius.y * scale);
    }
  }
  // Radii too small to change their sum are dropped, so the two always fit exactly.
  for (const auto& side : sides) {
    float& a = side.xAxis ? radii[side.a].x : radii[side.a].y;
    float& b = side.xAxis ? radii[side.b].x : radii[side.b].y;
    if (a + b == a) b = 0;
    if (a + b == b) a = 0;
  }
  for (auto& radius : radii) {
    if (!(radius.x > 0) || !(radius.y > 0)) {
      radius = {0, 0};
    }
  }
  bool allZero = true;
  for (const auto& radius : radii) {
    if (radius.x != 0 || radius.y != 0) allZero = false;
  }
  if (rect.isEmpty() || allZero) {
    type = Type::Rect;
    return;
  }
  bool equal = true;
  for (int i = 1; i < 4; ++i) {
    if (radii[i].x != radii[0].x || radii[i].y != radii[0].y) equal = false;
  }
  if (!equal) {
    type = Type::Complex;
  } else if (radii[0].x >= rect.width() * 0.5f && radii[0].y >= rect.height() * 0.5f) {
    type = Type::Oval;
  } else {
    type = Type::Simple;
  }
}

void RRect::scale(float sx, float sy) {
  rect.scale(sx, sy);
  for (auto& radius : radii) {
    radius.x *= sx;
    radius.y *= sy;
  }
}

bool RRect::checkCornerContainment(float x, float y) const {
  Point r;
  Point c;
  if (type == Type::Oval) {
    r = radii[0];
    c = rect.center();
  } else if (x < rect.left + radii[0].x && y < rect.top + radii[0].y) {
    r = radii[0];
    c = {rect.left + r.x, rect.top + r.y};
  } else if (x < rect.left + radii[3].x && y > rect.bottom - radii[3].y) {
    r = radii[3];
    c = {rect.left + r.x, rect.bottom - r.y};
  } else if (x > rect.right - radii[1].x && y < rect.top + radii[1].y) {
    r = radii[1];
    c = {rect.right - r.x, rect.top + r.y};
  } else if (x > rect.right - radii[2].x && y > rect.bottom - radii[2].y) {
    r = radii[2];
    c = {rect.right - r.x, rect.bottom - r.y};
  } else {
    return true;
  }
  float dx = x - c.x;
  float dy = y - c.y;
  float rr = r.x * r.y;
  return rr * rr >= dx * dx * r.y * r.y + dy * dy * r.x * r.x;
}

bool RRect::containsRect(const vexa::Rect& r) const {
  if (!(r.left >= rect.left && r.left < rect.right && r.top >= rect.top && r.top < rect.bottom)) {
    return false;
  }
  const Point corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
  for (const auto& p : corners) {
    if (!(p.x >= rect.left && p.x < rect.right && p.y >= rect.top && p.y < rect.bottom)) {
      return false;
    }
    if (!checkCornerContainment(p.x, p.y)) {
      return false;
    }
  }
  return true;
}

vexa::Rect RRect::innerRect() const {
  if (rect.isEmpty() || type == Type::Rect) {
    return rect;
  }
  float left = std::max(radii[0].x, radii[3].x);
  float right = std::max(radii[1].x, radii[2].x);
  float top = std::max(radii[0].y, radii[1].y);
  float bottom = std::max(radii[2].y, radii[3].y);
  float w = rect.width();
  float h = rect.height();
  constexpr float kInset = 0.29289322f;  // 1 - 1/sqrt(2)
  float horizontalArea = (w - left - right) * h;
  float verticalArea = (h - top - bottom) * w;
  float cornerArea = (w - kInset * (left + right)) * (h - kInset * (top + bottom));
  if (horizontalArea > verticalArea && horizontalArea > cornerArea) {
    return vexa::Rect::MakeLTRB(rect.left + left, rect.top, rect.right - right, rect.bottom);
  }
  if (verticalArea > cornerArea) {
    return vexa::Rect::MakeLTRB(rect.left, rect.top + top, rect.right, rect.bottom - bottom);
  }
  if (cornerArea > 0) {
    return vexa::Rect::MakeLTRB(rect.left + kInset * left, rect.top + kInset * top,
                                rect.right - kInset * right, rect.bottom - kInset * bottom);
  }
  return vexa::Rect::MakeEmpty();
}

std::optional<RRect> RRect::transform(const Matrix& matrix) const {
  if (matrix.isIdentity()) {
    return *this;
  }
  if (!matrix.rectStaysRect()) {
    return std::nullopt;
  }
  vexa::Rect mapped = matrix.mapRect(rect);
  if (!mapped.isFinite() || mapped.isEmpty()) {
    return std::nullopt;
  }
  RRect result;
  if (type == Type::Oval) {
    result.setOval(mapped);
    return result;
  }
  if (type == Type::Rect) {
    result.setRect(mapped);
    return result;
  }
  float sx = matrix.getScaleX();
  float sy = matrix.getScaleY();
  float kx = matrix.getSkewX();
  float ky = matrix.getSkewY();
  bool turned = sx == 0;  // a 90-degree turn (or its mirror): axes swap
  // Where each old corner lands: mirror x and/or y in the new frame.
  float xFactor = turned ? std::fabs(ky) : std::fabs(sx);
  float yFactor = turned ? std::fabs(kx) : std::fabs(sy);
  Point newRadii[4];
  for (int corner = 0; corner < 4; ++corner) {
    // Old corner position as unit signs (-1 left/top, +1 right/bottom).
    float cx = (corner == 1 || corner == 2) ? 1.0f : -1.0f;
    float cy = (corner >= 2) ? 1.0f : -1.0f;
    float nx = turned ? kx * cy : sx * cx;
    float ny = turned ? ky * cx : sy * cy;
    int target = ny < 0 ? (nx < 0 ? 0 : 1) : (nx < 0 ? 3 : 2);
    Point r = radii[corner];
    newRadii[target] = turned ? Point{r.y * yFactor, r.x * xFactor} : Point{r.x * xFactor, r.y * yFactor};
  }
  result.setRectRadii(mapped, newRadii);
  return result;
}

std::optional<RRect> RRect::intersect(const RRect& a, const RRect& b) {
  vexa::Rect r = a.rect;
  if (!r.intersect(b.rect)) {
    return RRect();
  }
  const Point corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
  auto cornerOf = [](const RRect& rr, int i) {
    const vexa::Rect& q = rr.rect;
    const Point c[4] = {{q.left, q.top}, {q.right, q.top}, {q.right, q.bottom}, {q.left, q.bottom}};
    return c[i];
  };
  Point newRadii[4];
  for (int i = 0; i < 4; ++i) {
    bool fromA = cornerOf(a, i) == corners[i];
    bool fromB = cornerOf(b, i) == corners[i];
    if (fromA && fromB) {
      const Point& ra = a.radii[i];
      const Point& rb = b.radii[i];
      if (ra.x >= rb.x && ra.y >= rb.y) {
        newRadii[i] = ra;
      } else if (rb.x >= ra.x && rb.y >= ra.y) {
        newRadii[i] = rb;
      } else {
        return std::nullopt;
      }
    } else if (fromA || fromB) {
      const RRect& owner = fromA ? a : b;
      const RRect& other = fromA ? b : a;
      if (owner.radii[i] == other.radii[i] || other.checkCornerContainment(corners[i].x, corners[i].y)) {
        newRadii[i] = owner.radii[i];
      } else {
        return std::nullopt;
      }
    } else {
      if (!a.checkCornerContainment(corners[i].x, corners[i].y) ||
          !b.checkCornerContainment(corners[i].x, corners[i].y)) {
        return std::nullopt;
      }
      newRadii[i] = {0, 0};
    }
  }
  float w = r.width();
  float h = r.height();
  if (newRadii[0].x + newRadii[1].x > w || newRadii[3].x + newRadii[2].x > w ||
      newRadii[0].y + newRadii[3].y > h || newRadii[1].y + newRadii[2].y > h) {
    return std::nullopt;
  }
  RRect result;
  result.setRectRadii(r, newRadii);
  return result;
}

}  // namespace vexa
