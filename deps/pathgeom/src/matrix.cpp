#include "pathgeom/matrix.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pathgeom {

Matrix Matrix::MakeAll(float sx, float kx, float tx, float ky, float sy, float ty, float p0, float p1,
                       float p2) {
  Matrix m;
  m.m_[0] = sx;
  m.m_[1] = kx;
  m.m_[2] = tx;
  m.m_[3] = ky;
  m.m_[4] = sy;
  m.m_[5] = ty;
  m.m_[6] = p0;
  m.m_[7] = p1;
  m.m_[8] = p2;
  return m;
}

Matrix Matrix::RotateDeg(float degrees) {
  double rad = degrees * (std::numbers::pi / 180.0);
  float s = static_cast<float>(std::sin(rad));
  float c = static_cast<float>(std::cos(rad));
  // Snap values that are only rounding noise so quarter turns stay exact.
  if (std::fabs(s) <= 1.0f / 4096) s = 0;
  if (std::fabs(c) <= 1.0f / 4096) c = 0;
  return SinCos(s, c);
}

Matrix Matrix::Concat(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double v = 0;
      for (int k = 0; k < 3; ++k) v += double(a.m_[i * 3 + k]) * b.m_[k * 3 + j];
      r.m_[i * 3 + j] = static_cast<float>(v);
    }
  return r;
}

bool Matrix::isIdentity() const {
  return *this == Matrix();
}

bool Matrix::rectStaysRect() const {
  if (hasPerspective()) return false;
  bool diag = m_[kSkewX] == 0 && m_[kSkewY] == 0 && m_[kScaleX] != 0 && m_[kScaleY] != 0;
  bool anti = m_[kScaleX] == 0 && m_[kScaleY] == 0 && m_[kSkewX] != 0 && m_[kSkewY] != 0;
  return diag || anti;
}

bool Matrix::invert(Matrix* inverse) const {
  const double a = m_[0], b = m_[1], c = m_[2], d = m_[3], e = m_[4], f = m_[5], g = m_[6], h = m_[7],
               i = m_[8];
  double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  double det = a * A + b * B + c * C;
  if (det == 0 || !std::isfinite(det)) return false;
  double inv = 1 / det;
  float out[9] = {
      float(A * inv), float(-(b * i - c * h) * inv), float((b * f - c * e) * inv),
      float(B * inv), float((a * i - c * g) * inv),  float(-(a * f - c * d) * inv),
      float(C * inv), float(-(a * h - b * g) * inv), float((a * e - b * d) * inv),
  };
  for (float v : out)
    if (!std::isfinite(v)) return false;
  if (inverse) {
    for (int k = 0; k < 9; ++k) inverse->m_[k] = out[k];
    if (!hasPerspective()) {
      inverse->m_[6] = inverse->m_[7] = 0;
      inverse->m_[8] = 1;
    }
  }
  return true;
}

Point Matrix::mapPoint(Point p) const {
  float x = m_[0] * p.x + m_[1] * p.y + m_[2];
  float y = m_[3] * p.x + m_[4] * p.y + m_[5];
  if (hasPerspective()) {
    float w = m_[6] * p.x + m_[7] * p.y + m_[8];
    if (w != 0) w = 1 / w;
    x *= w;
    y *= w;
  }
  return {x, y};
}

void Matrix::mapPoints(Point dst[], const Point src[], int count) const {
  for (int i = 0; i < count; ++i) dst[i] = mapPoint(src[i]);
}

Rect Matrix::mapRect(const Rect& r) const {
  Point q[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
  mapPoints(q, 4);
  Rect out;
  out.setBounds(q, 4);
  return out;
}

float Matrix::getMaxScale() const {
  if (hasPerspective()) return -1;
  double a = m_[0], b = m_[1], c = m_[3], d = m_[4];
  // Largest singular value of the 2x2 part.
  double s1 = a * a + b * b + c * c + d * d;
  double det = a * d - b * c;
  double disc = std::sqrt(std::max(0.0, s1 * s1 - 4 * det * det));
  return static_cast<float>(std::sqrt((s1 + disc) / 2));
}

bool Matrix::operator==(const Matrix& o) const {
  for (int i = 0; i < 9; ++i)
    if (m_[i] != o.m_[i]) return false;
  return true;
}

}  // namespace pathgeom
