#include "pathgeom/rrect.h"

#include <cmath>
#include <cstring>

#include "pathgeom/matrix.h"

namespace pathgeom {
namespace {

// Zeroes every corner with a non-positive radius; true when all corners end up square.
bool clampToZero(Point radii[4]) {
  bool allSquare = true;
  for (int i = 0; i < 4; ++i) {
    if (radii[i].x <= 0 || radii[i].y <= 0) {
      radii[i] = {0, 0};
    } else {
      allSquare = false;
    }
  }
  return allSquare;
}

double computeMinScale(double r1, double r2, double limit, double cur) {
  if (r1 + r2 > limit) return std::min(cur, limit / (r1 + r2));
  return cur;
}

// A radius too small to change the sum with its neighbour is dropped.
void flushToZero(float& a, float& b) {
  if (a + b == a) {
    b = 0;
  } else if (a + b == b) {
    a = 0;
  }
}

// Scales a pair of radii and makes sure their float sum does not exceed the side.
void adjustRadii(double limit, double scale, float* a, float* b) {
  *a = static_cast<float>(double(*a) * scale);
  *b = static_cast<float>(double(*b) * scale);
  if (double(*a) + double(*b) > limit) {
    float* minR = a;
    float* maxR = b;
    if (*minR > *maxR) std::swap(minR, maxR);
    float newMin = *minR;
    float newMax = static_cast<float>(limit - newMin);
    for (int guard = 0; guard < 64 && double(newMax) + double(newMin) > limit; ++guard)
      newMax = std::nextafter(newMax, 0.0f);
    *maxR = newMax;
  }
}

bool radiiAreNinePatch(const Point r[4]) {
  return r[RRect::kUpperLeft].x == r[RRect::kLowerLeft].x &&
         r[RRect::kUpperLeft].y == r[RRect::kUpperRight].y &&
         r[RRect::kUpperRight].x == r[RRect::kLowerRight].x &&
         r[RRect::kLowerLeft].y == r[RRect::kLowerRight].y;
}

}  // namespace

bool RRect::initializeRect(const Rect& r) {
  if (!r.isFinite()) {
    *this = RRect();
    return false;
  }
  rect_ = r.makeSorted();
  if (rect_.isEmpty()) {
    for (auto& p : radii_) p = {0, 0};
    type_ = Type::Empty;
    return false;
  }
  return true;
}

void RRect::setRect(const Rect& r) {
  if (!initializeRect(r)) return;
  for (auto& p : radii_) p = {0, 0};
  type_ = Type::Rect;
}

void RRect::setOval(const Rect& oval) {
  if (!initializeRect(oval)) return;
  float xr = rect_.width() * 0.5f, yr = rect_.height() * 0.5f;
  if (xr == 0 || yr == 0) {
    for (auto& p : radii_) p = {0, 0};
    type_ = Type::Rect;
    return;
  }
  for (auto& p : radii_) p = {xr, yr};
  type_ = Type::Oval;
}

void RRect::setRectXY(const Rect& r, float xRad, float yRad) {
  if (!initializeRect(r)) return;
  if (!std::isfinite(xRad) || !std::isfinite(yRad)) xRad = yRad = 0;
  if (rect_.width() < xRad + xRad || rect_.height() < yRad + yRad) {
    float scale = std::min(rect_.width() / (xRad + xRad), rect_.height() / (yRad + yRad));
    xRad *= scale;
    yRad *= scale;
  }
  if (!(xRad > 0) || !(yRad > 0)) {
    setRect(r);
    return;
  }
  for (auto& p : radii_) p = {xRad, yRad};
  type_ = Type::Simple;
  if (xRad >= rect_.width() * 0.5f && yRad >= rect_.height() * 0.5f) type_ = Type::Oval;
}

void RRect::setNinePatch(const Rect& r, float leftRad, float topRad, float rightRad, float bottomRad) {
  Point radii[4] = {{leftRad, topRad}, {rightRad, topRad}, {rightRad, bottomRad}, {leftRad, bottomRad}};
  setRectRadii(r, radii);
}

void RRect::setRectRadii(const Rect& r, const Point radii[4]) {
  if (!initializeRect(r)) return;
  for (int i = 0; i < 4; ++i) {
    if (!radii[i].isFinite()) {
      setRect(r);
      return;
    }
  }
  std::memcpy(radii_, radii, sizeof(radii_));
  if (clampToZero(radii_)) {
    setRect(r);
    return;
  }
  scaleRadii();
  if (!isValid()) setRect(r);
}

bool RRect::scaleRadii() {
  double scale = 1.0;
  double width = double(rect_.right) - double(rect_.left);
  double height = double(rect_.bottom) - double(rect_.top);
  scale = computeMinScale(radii_[0].x, radii_[1].x, width, scale);
  scale = computeMinScale(radii_[1].y, radii_[2].y, height, scale);
  scale = computeMinScale(radii_[2].x, radii_[3].x, width, scale);
  scale = computeMinScale(radii_[3].y, radii_[0].y, height, scale);

  flushToZero(radii_[0].x, radii_[1].x);
  flushToZero(radii_[1].y, radii_[2].y);
  flushToZero(radii_[2].x, radii_[3].x);
  flushToZero(radii_[3].y, radii_[0].y);

  if (scale < 1.0) {
    adjustRadii(width, scale, &radii_[0].x, &radii_[1].x);
    adjustRadii(height, scale, &radii_[1].y, &radii_[2].y);
    adjustRadii(width, scale, &radii_[2].x, &radii_[3].x);
    adjustRadii(height, scale, &radii_[3].y, &radii_[0].y);
  }
  clampToZero(radii_);
  computeType();
  return scale < 1.0;
}

void RRect::computeType() {
  if (rect_.isEmpty()) {
    type_ = Type::Empty;
    return;
  }
  bool allEqual = true;
  bool allSquare = radii_[0].x == 0 || radii_[0].y == 0;
  for (int i = 1; i < 4; ++i) {
    if (radii_[i].x != 0 && radii_[i].y != 0) allSquare = false;
    if (radii_[i].x != radii_[i - 1].x || radii_[i].y != radii_[i - 1].y) allEqual = false;
  }
  if (allSquare) {
    type_ = Type::Rect;
    return;
  }
  if (allEqual) {
    type_ = (radii_[0].x >= rect_.width() * 0.5f && radii_[0].y >= rect_.height() * 0.5f) ? Type::Oval
                                                                                          : Type::Simple;
    return;
  }
  type_ = radiiAreNinePatch(radii_) ? Type::NinePatch : Type::Complex;
}

bool RRect::isValid() const {
  if (!rect_.isFinite() || !rect_.isSorted()) return false;
  for (const auto& r : radii_) {
    if (!r.isFinite() || r.x < 0 || r.y < 0) return false;
  }
  if (double(radii_[0].x) + radii_[1].x > double(rect_.right) - rect_.left) return false;
  if (double(radii_[2].x) + radii_[3].x > double(rect_.right) - rect_.left) return false;
  if (double(radii_[1].y) + radii_[2].y > double(rect_.bottom) - rect_.top) return false;
  if (double(radii_[3].y) + radii_[0].y > double(rect_.bottom) - rect_.top) return false;
  return true;
}

bool RRect::checkCornerContainment(float x, float y) const {
  Point canonical;
  int index;
  if (x < rect_.left + radii_[kUpperLeft].x && y < rect_.top + radii_[kUpperLeft].y) {
    index = kUpperLeft;
    canonical = {x - (rect_.left + radii_[index].x), y - (rect_.top + radii_[index].y)};
  } else if (x < rect_.left + radii_[kLowerLeft].x && y > rect_.bottom - radii_[kLowerLeft].y) {
    index = kLowerLeft;
    canonical = {x - (rect_.left + radii_[index].x), y - (rect_.bottom - radii_[index].y)};
  } else if (x > rect_.right - radii_[kUpperRight].x && y < rect_.top + radii_[kUpperRight].y) {
    index = kUpperRight;
    canonical = {x - (rect_.right - radii_[index].x), y - (rect_.top + radii_[index].y)};
  } else if (x > rect_.right - radii_[kLowerRight].x && y > rect_.bottom - radii_[kLowerRight].y) {
    index = kLowerRight;
    canonical = {x - (rect_.right - radii_[index].x), y - (rect_.bottom - radii_[index].y)};
  } else {
    return true;
  }
  // (x/a)^2 + (y/b)^2 <= 1, multiplied out to avoid dividing.
  double a2 = double(radii_[index].x) * radii_[index].x, b2 = double(radii_[index].y) * radii_[index].y;
  return double(canonical.x) * canonical.x * b2 + double(canonical.y) * canonical.y * a2 <= a2 * b2;
}

bool RRect::contains(const Rect& r) const {
  if (!rect_.contains(r)) return false;
  if (isRect()) return true;
  return checkCornerContainment(r.left, r.top) && checkCornerContainment(r.right, r.top) &&
         checkCornerContainment(r.right, r.bottom) && checkCornerContainment(r.left, r.bottom);
}

bool RRect::transform(const Matrix& m, RRect* dst) const {
  if (!dst || !m.rectStaysRect()) return false;
  Rect newRect = m.mapRect(rect_);
  if (!newRect.isFinite()) return false;
  Point radii[4];
  bool swapXY = m.get(Matrix::kScaleX) == 0;
  float xs = swapXY ? m.get(Matrix::kSkewX) : m.get(Matrix::kScaleX);
  float ys = swapXY ? m.get(Matrix::kSkewY) : m.get(Matrix::kScaleY);
  // Corner order after the map: each corner's mapped position decides where its radii go.
  Point corners[4] = {{rect_.left, rect_.top},
                      {rect_.right, rect_.top},
                      {rect_.right, rect_.bottom},
                      {rect_.left, rect_.bottom}};
  for (int i = 0; i < 4; ++i) {
    Point c = m.mapPoint(corners[i]);
    int dstIndex;
    bool left = c.x <= newRect.centerX();
    bool top = c.y <= newRect.centerY();
    dstIndex = top ? (left ? kUpperLeft : kUpperRight) : (left ? kLowerLeft : kLowerRight);
    Point r = radii_[i];
    if (swapXY) std::swap(r.x, r.y);
    radii[dstIndex] = {std::fabs(r.x * xs), std::fabs(r.y * ys)};
  }
  dst->setRectRadii(newRect, radii);
  return true;
}

bool RRect::operator==(const RRect& o) const {
  return rect_ == o.rect_ && std::memcmp(radii_, o.radii_, sizeof(radii_)) == 0 && type_ == o.type_;
}

}  // namespace pathgeom
