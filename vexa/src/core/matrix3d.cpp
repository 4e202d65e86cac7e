#include "vexa/src/core/matrix3d.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vexa {
namespace {

constexpr float kNearPlane = 1.0f / 16384;  // 2^-14

}  // namespace

void Matrix3D::setRow(int row, const std::array<float, 4>& values) {
  for (int c = 0; c < 4; ++c) {
    values_[c * 4 + row] = values[c];
  }
}

void Matrix3D::setConcat(const Matrix3D& a, const Matrix3D& b) {
  float result[16];
  for (int j = 0; j < 4; ++j) {
    for (int r = 0; r < 4; ++r) {
      result[j * 4 + r] =
          a.values_[0 * 4 + r] * b.values_[j * 4 + 0] + a.values_[1 * 4 + r] * b.values_[j * 4 + 1] +
          a.values_[2 * 4 + r] * b.values_[j * 4 + 2] + a.values_[3 * 4 + r] * b.values_[j * 4 + 3];
    }
  }
  std::copy(std::begin(result), std::end(result), values_);
}

void Matrix3D::postScale(float sx, float sy, float sz) {
  if (sx == 1 && sy == 1 && sz == 1) {
    return;
  }
  for (int c = 0; c < 4; ++c) {
    values_[c * 4 + 0] *= sx;
    values_[c * 4 + 1] *= sy;
    values_[c * 4 + 2] *= sz;
  }
}

void Matrix3D::preTranslate(float tx, float ty, float tz) {
  for (int r = 0; r < 4; ++r) {
    values_[12 + r] = values_[0 + r] * tx + values_[4 + r] * ty + values_[8 + r] * tz + values_[12 + r];
  }
}

void Matrix3D::postTranslate(float tx, float ty, float tz) {
  for (int c = 0; c < 4; ++c) {
    float w = values_[c * 4 + 3];
    values_[c * 4 + 0] += tx * w;
    values_[c * 4 + 1] += ty * w;
    values_[c * 4 + 2] += tz * w;
  }
}

void Matrix3D::preRotate(float x, float y, float z, float degrees) {
  float length = std::sqrt(x * x + y * y + z * z);
  if (!(length > 0) || !std::isfinite(length)) {
    return;
  }
  x /= length;
  y /= length;
  z /= length;
  float radians = degrees * 0.017453292f;
  float c = std::cos(radians);
  float s = std::sin(radians);
  float t = 1 - c;
  Matrix3D rotation;
  const float columns[16] = {t * x * x + c,
                             t * x * y + s * z,
                             t * x * z - s * y,
                             0,  // column 0
                             t * x * y - s * z,
                             t * y * y + c,
                             t * y * z + s * x,
                             0,  // column 1
                             t * x * z + s * y,
                             t * y * z - s * x,
                             t * z * z + c,
                             0,  // column 2
                             0,
                             0,
                             0,
                             1};
  std::copy(std::begin(columns), std::end(columns), rotation.values_);
  setConcat(*this, rotation);
}

bool Matrix3D::invert(Matrix3D* out) const {
  const float* m = values_;
  // Cofactors by 2x2 sub-determinants of the upper and lower row pairs.
  float a00 = m[0], a01 = m[1], a02 = m[2], a03 = m[3];
  float a10 = m[4], a11 = m[5], a12 = m[6], a13 = m[7];
  float a20 = m[8], a21 = m[9], a22 = m[10], a23 = m[11];
  float a30 = m[12], a31 = m[13], a32 = m[14], a33 = m[15];
  float b00 = a00 * a11 - a01 * a10;
  float b01 = a00 * a12 - a02 * a10;
  float b02 = a00 * a13 - a03 * a10;
  float b03 = a01 * a12 - a02 * a11;
  float b04 = a01 * a13 - a03 * a11;
  float b05 = a02 * a13 - a03 * a12;
  float b06 = a20 * a31 - a21 * a30;
  float b07 = a20 * a32 - a22 * a30;
  float b08 = a20 * a33 - a23 * a30;
  float b09 = a21 * a32 - a22 * a31;
  float b10 = a21 * a33 - a23 * a31;
  float b11 = a22 * a33 - a23 * a32;
  float determinant = b00 * b11 - b01 * b10 + b02 * b09 + b03 * b08 - b04 * b07 + b05 * b06;
  if (!(std::fabs(determinant) > 1.4551915e-11f)) {
    return false;
  }
  float inv = 1.0f / determinant;
  const float r[16] = {(a11 * b11 - a12 * b10 + a13 * b09) * inv, (a02 * b10 - a01 * b11 - a03 * b09) * inv,
                       (a31 * b05 - a32 * b04 + a33 * b03) * inv, (a22 * b04 - a21 * b05 - a23 * b03) * inv,
                       (a12 * b08 - a10 * b11 - a13 * b07) * inv, (a00 * b11 - a02 * b08 + a03 * b07) * inv,
                       (a32 * b02 - a30 * b05 - a33 * b01) * inv, (a20 * b05 - a22 * b02 + a23 * b01) * inv,
                       (a10 * b10 - a11 * b08 + a13 * b06) * inv, (a01 * b08 - a00 * b10 - a03 * b06) * inv,
                       (a30 * b04 - a31 * b02 + a33 * b00) * inv, (a21 * b02 - a20 * b04 - a23 * b00) * inv,
                       (a11 * b07 - a10 * b09 - a12 * b06) * inv, (a00 * b09 - a01 * b07 + a02 * b06) * inv,
                       (a31 * b01 - a30 * b03 - a32 * b00) * inv, (a20 * b03 - a21 * b01 + a22 * b00) * inv};
  float product = 0;
  for (float value : r) {
    product *= value;
  }
  if (product != 0) {  // NaN when a value is not finite
    return false;
  }
  if (out != nullptr) {
    std::copy(std::begin(r), std::end(r), out->values_);
  }
  return true;
}

std::array<float, 4> Matrix3D::mapHomogeneous(float x, float y, float z, float w) const {
  std::array<float, 4> result;
  for (int r = 0; r < 4; ++r) {
    result[r] = values_[r] * x + values_[4 + r] * y + values_[8 + r] * z + values_[12 + r] * w;
  }
  return result;
}

Point3 Matrix3D::mapPoint(float x, float y, float z) const {
  auto h = mapHomogeneous(x, y, z, 1);
  return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
}

Rect Matrix3D::mapRect(const Rect& rect) const {
  if (*this == I()) {
    return rect;
  }
  const float xs[4] = {rect.left, rect.right, rect.right, rect.left};
  const float ys[4] = {rect.top, rect.top, rect.bottom, rect.bottom};
  float minX = std::numeric_limits<float>::infinity();
  float minY = minX;
  float maxX = -minX;
  float maxY = -minX;
  auto add = [&](float x, float y) {
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
  };
  if (getRow(3) == std::array<float, 4>{0, 0, 0, 1}) {
    for (int i = 0; i < 4; ++i) {
      auto p = mapHomogeneous(xs[i], ys[i], 0, 1);
      add(p[0], p[1]);
    }
    return Rect::MakeLTRB(minX, minY, maxX, maxY);
  }
  std::array<float, 4> corners[4];
  for (int i = 0; i < 4; ++i) {
    corners[i] = mapHomogeneous(xs[i], ys[i], 0, 1);
  }
  for (int i = 0; i < 4; ++i) {
    const auto& corner = corners[i];
    if (corner[3] >= kNearPlane) {
      add(corner[0] / corner[3], corner[1] / corner[3]);
      continue;
    }
    // Behind the near plane: the crossings of its two edges towards corners in front.
    for (int neighbourIndex : {(i + 1) % 4, (i + 3) % 4}) {
      const auto& neighbour = corners[neighbourIndex];
      if (!(neighbour[3] >= kNearPlane)) {
        continue;
      }
      float t = (kNearPlane - corner[3]) / (neighbour[3] - corner[3]);
      float x = (1 - t) * corner[0] + t * neighbour[0];
      float y = (1 - t) * corner[1] + t * neighbour[1];
      add(x / kNearPlane, y / kNearPlane);
    }
  }
  return Rect::MakeLTRB(minX, minY, maxX, maxY);
}

Matrix Matrix3D::asMatrix() const {
  const float* v = values_;
  return Matrix::MakeAll(v[0], v[4], v[12], v[1], v[5], v[13], v[3], v[7], v[15]);
}

Matrix Matrix3D::asAffineMatrix() const {
  const float* v = values_;
  return Matrix::MakeAll(v[0], v[4], v[12], v[1], v[5], v[13], 0, 0, 1);
}

bool Matrix3D::isAffine2D() const {
  constexpr float kTolerance = 1.0f / 4096;
  return std::fabs(values_[8]) <= kTolerance && std::fabs(values_[9]) <= kTolerance &&
         getRow(2) == std::array<float, 4>{0, 0, 1, 0} && getRow(3) == std::array<float, 4>{0, 0, 0, 1};
}

bool HasCornerBehindViewer(const Rect& rect, const Matrix3D& matrix) {
  const float xs[4] = {rect.left, rect.left, rect.right, rect.right};
  const float ys[4] = {rect.top, rect.bottom, rect.top, rect.bottom};
  for (int i = 0; i < 4; ++i) {
    if (matrix.mapHomogeneous(xs[i], ys[i], 0, 1)[3] <= 0) {
      return true;
    }
  }
  return false;
}

bool ProjectRectWithClip(const Rect& rect, const Rect& clip, const Matrix3D& matrix, Rect* localBounds,
                         Rect* deviceBounds) {
  struct Vertex {
    float x, y, w;
  };
  Matrix projection = matrix.asMatrix();
  Matrix inverse;
  if (projection.isIdentity()) {
    inverse.reset();
  } else if (!projection.invert(&inverse)) {
    return false;
  }
  std::vector<Vertex> polygon;
  polygon.reserve(8);
  const float xs[4] = {rect.left, rect.right, rect.right, rect.left};
  const float ys[4] = {rect.top, rect.top, rect.bottom, rect.bottom};
  for (int i = 0; i < 4; ++i) {
    float x = xs[i], y = ys[i];
    polygon.push_back({projection[0] * x + projection[1] * y + projection[2],
                       projection[3] * x + projection[4] * y + projection[5],
                       projection[6] * x + projection[7] * y + projection[8]});
  }
  const float planes[5][3] = {
      {0, 0, 1}, {1, 0, -clip.left}, {-1, 0, clip.right}, {0, 1, -clip.top}, {0, -1, clip.bottom}};
  std::vector<Vertex> next;
  next.reserve(8);
  for (const auto& plane : planes) {
    next.clear();
    auto distance = [&](const Vertex& v) { return plane[0] * v.x + plane[1] * v.y + plane[2] * v.w; };
    Vertex previous = polygon.back();
    float dPrevious = distance(previous);
    for (const Vertex& current : polygon) {
      float dCurrent = distance(current);
      if ((dPrevious >= 0) != (dCurrent >= 0)) {
        float t = dPrevious / (dPrevious - dCurrent);
        next.push_back({previous.x + t * (current.x - previous.x), previous.y + t * (current.y - previous.y),
                        previous.w + t * (current.w - previous.w)});
      }
      if (dCurrent >= 0) {
        next.push_back(current);
      }
      previous = current;
      dPrevious = dCurrent;
    }
    if (next.empty()) {
      return false;
    }
    polygon.swap(next);
  }
  Rect local = Rect::MakeEmpty();
  Rect device = Rect::MakeEmpty();
  bool any = false;
  for (const Vertex& v : polygon) {
    if (!(v.w > 0)) {
      continue;
    }
    auto back = inverse;
    float lx = back[0] * v.x + back[1] * v.y + back[2] * v.w;
    float ly = back[3] * v.x + back[4] * v.y + back[5] * v.w;
    float lw = back[6] * v.x + back[7] * v.y + back[8] * v.w;
    if (!(lw > 0)) {
      continue;
    }
    Point devicePoint = {v.x / v.w, v.y / v.w};
    Point localPoint = {lx / lw, ly / lw};
    if (!any) {
      device = Rect::MakeLTRB(devicePoint.x, devicePoint.y, devicePoint.x, devicePoint.y);
      local = Rect::MakeLTRB(localPoint.x, localPoint.y, localPoint.x, localPoint.y);
      any = true;
    } else {
      device = Rect::MakeLTRB(std::min(device.left, devicePoint.x), std::min(device.top, devicePoint.y),
                              std::max(device.right, devicePoint.x), std::max(device.bottom, devicePoint.y));
      local = Rect::MakeLTRB(std::min(local.left, localPoint.x), std::min(local.top, localPoint.y),
                             std::max(local.right, localPoint.x), std::max(local.bottom, localPoint.y));
    }
  }
  if (!any) {
    return false;
  }
  if (localBounds != nullptr) {
    *localBounds = local;
  }
  if (deviceBounds != nullptr) {
    *deviceBounds = device;
  }
  return true;
}

}  // namespace vexa
