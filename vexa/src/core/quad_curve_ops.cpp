#include "vexa/src/core/quad_curve_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vexa {
namespace {

float Cross(const Point& a, const Point& b) {
  return a.x * b.y - a.y * b.x;
}

float Dot(const Point& a, const Point& b) {
  return a.x * b.x + a.y * b.y;
}

Point Lerp(const Point& a, const Point& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

float LengthSqd(const Point& p) {
  return p.x * p.x + p.y * p.y;
}

// Adds numer / denom to roots when it is a parameter strictly inside (0, 1).
int ValidUnitDivide(float numer, float denom, float* ratio) {
  if (numer < 0) {
    numer = -numer;
    denom = -denom;
  }
  if (denom == 0 || numer == 0 || numer >= denom) return 0;
  const float r = numer / denom;
  if (std::isnan(r) || r == 0) return 0;
  *ratio = r;
  return 1;
}

// Parameters strictly inside (0, 1) where the cubic changes the sense of its turn, ascending.
int FindInflections(const Point cubic[4], float roots[2]) {
  const Point e = cubic[1] - cubic[0];
  const Point f = cubic[2] - cubic[1] * 2 + cubic[0];
  const Point g = cubic[3] + (cubic[1] - cubic[2]) * 3 - cubic[0];
  const float a = Cross(f, g);
  const float b = Cross(e, g);
  const float c = Cross(e, f);
  if (a == 0) return ValidUnitDivide(-c, b, roots);
  const double discriminant = static_cast<double>(b) * b - 4.0 * static_cast<double>(a) * c;
  if (discriminant < 0) return 0;
  const float root = static_cast<float>(std::sqrt(discriminant));
  if (!std::isfinite(root)) return 0;
  const float q = b < 0 ? -(b - root) / 2 : -(b + root) / 2;
  int count = ValidUnitDivide(q, a, roots);
  count += ValidUnitDivide(c, q, roots + count);
  if (count == 2) {
    if (roots[0] > roots[1]) std::swap(roots[0], roots[1]);
    if (roots[0] == roots[1]) count = 1;
  }
  return count;
}

void ConvertNonInflectCubic(const Point p[4], float tolSqd, std::vector<Point>* quads, int level,
                            bool keepFirstTangent, bool keepLastTangent) {
  constexpr float kLengthEpsilonSqd = 1.0f / 4096.0f;
  constexpr int kMaxLevel = 10;
  Point ab = p[1] - p[0];
  Point dc = p[2] - p[3];
  if (LengthSqd(ab) < kLengthEpsilonSqd) {
    if (LengthSqd(dc) < kLengthEpsilonSqd) {
      quads->insert(quads->end(), {p[0], p[0], p[3]});
      return;
    }
    ab = p[2] - p[0];
  }
  if (LengthSqd(dc) < kLengthEpsilonSqd) dc = p[1] - p[3];
  const Point c0 = p[0] + ab * 1.5f;
  const Point c1 = p[3] + dc * 1.5f;
  // Past the deepest level the piece is taken as it is, whatever the tolerance (also 0).
  if (level > kMaxLevel || LengthSqd(c0 - c1) < tolSqd) {
    Point control;
    if (keepFirstTangent == keepLastTangent) {
      control = Lerp(c0, c1, 0.5f);
    } else {
      control = keepFirstTangent ? c0 : c1;
    }
    quads->insert(quads->end(), {p[0], control, p[3]});
    return;
  }
  Point halves[7];
  ChopCubicAt(p, halves, 0.5f);
  ConvertNonInflectCubic(halves, tolSqd, quads, level + 1, keepFirstTangent, false);
  ConvertNonInflectCubic(halves + 3, tolSqd, quads, level + 1, false, keepLastTangent);
}

}  // namespace

QuadUVMatrix::QuadUVMatrix(const Point quad[3]) {
  const double x0 = quad[0].x, y0 = quad[0].y;
  const double x1 = quad[1].x, y1 = quad[1].y;
  const double x2 = quad[2].x, y2 = quad[2].y;
  const double det = x0 * y1 - y0 * x1 + x2 * y0 - y2 * x0 + x1 * y2 - y1 * x2;
  if (std::isfinite(det) && std::fabs(static_cast<float>(det)) > 5.9604645e-8f) {
    const double a3 = y2 - y0;
    const double a4 = x0 - x2;
    const double a5 = x2 * y0 - x0 * y2;
    const double a6 = y0 - y1;
    const double a7 = x1 - x0;
    const double a8 = x0 * y1 - x1 * y0;
    const double s = 1.0 / det;
    m_[0] = static_cast<float>((0.5 * a3 + a6) * s);
    m_[1] = static_cast<float>((0.5 * a4 + a7) * s);
    m_[2] = static_cast<float>((0.5 * a5 + a8) * s);
    m_[3] = static_cast<float>(a6 * s);
    m_[4] = static_cast<float>(a7 * s);
    m_[5] = static_cast<float>(a8 * s);
    return;
  }
  // The points are collinear: v measures the distance to the longest edge.
  const float lengths[3] = {LengthSqd(quad[1] - quad[0]), LengthSqd(quad[2] - quad[1]),
                            LengthSqd(quad[0] - quad[2])};
  int edge = 0;
  if (lengths[1] > lengths[edge]) edge = 1;
  if (lengths[2] > lengths[edge]) edge = 2;
  if (lengths[edge] > 0) {
    const Point& start = quad[edge];
    const Point line = quad[(edge + 1) % 3] - start;
    m_[0] = m_[1] = m_[2] = 0;
    m_[3] = line.y;
    m_[4] = -line.x;
    m_[5] = line.x * start.y - line.y * start.x;
    return;
  }
  const float far[6] = {0, 0, 100, 0, 0, 100};
  std::memcpy(m_, far, sizeof(m_));
}

void QuadUVMatrix::apply(void* vertices, int vertexCount, size_t stride, size_t uvOffset) const {
  auto* bytes = static_cast<uint8_t*>(vertices);
  for (int i = 0; i < vertexCount; ++i, bytes += stride) {
    float position[2];
    std::memcpy(position, bytes, sizeof(position));
    const float uv[2] = {m_[0] * position[0] + m_[1] * position[1] + m_[2],
                         m_[3] * position[0] + m_[4] * position[1] + m_[5]};
    std::memcpy(bytes + uvOffset, uv, sizeof(uv));
  }
}

void ConvertCubicToQuads(const Point cubic[4], float tolerance, std::vector<Point>* quads) {
  if (quads == nullptr || !std::isfinite(tolerance)) return;
  float roots[2];
  const int count = FindInflections(cubic, roots);
  Point pieces[10];
  int pieceCount = 1;
  if (count == 0) {
    std::copy(cubic, cubic + 4, pieces);
  } else {
    ChopCubicAt(cubic, pieces, roots[0]);
    pieceCount = 2;
    if (count == 2) {
      const float t = std::clamp((roots[1] - roots[0]) / (1 - roots[0]), 0.0f, 1.0f);
      Point rest[4];
      std::copy(pieces + 3, pieces + 7, rest);
      ChopCubicAt(rest, pieces + 3, t);
      pieceCount = 3;
    }
  }
  const float tolSqd = tolerance * tolerance;
  for (int i = 0; i < pieceCount; ++i) {
    ConvertNonInflectCubic(pieces + 3 * i, tolSqd, quads, 0, true, true);
  }
}

int ChopQuadAtMaxCurvature(const Point quad[3], Point out[5]) {
  const Point e = quad[1] - quad[0];
  const Point f = quad[0] - quad[1] * 2 + quad[2];
  const float numer = -Dot(e, f);
  const float denom = Dot(f, f);
  if (numer > 0 && numer < denom) {
    const float t = numer / denom;
    if (t > 0 && t < 1) {
      ChopQuadAt(quad, out, t);
      return 2;
    }
  }
  std::copy(quad, quad + 3, out);
  return 1;
}

void ChopQuadAt(const Point quad[3], Point out[5], float t) {
  const Point p01 = Lerp(quad[0], quad[1], t);
  const Point p12 = Lerp(quad[1], quad[2], t);
  out[0] = quad[0];
  out[1] = p01;
  out[2] = Lerp(p01, p12, t);
  out[3] = p12;
  out[4] = quad[2];
}

void ChopCubicAt(const Point cubic[4], Point out[7], float t) {
  if (t == 1) {
    std::copy(cubic, cubic + 4, out);
    out[4] = out[5] = out[6] = cubic[3];
    return;
  }
  const Point ab = Lerp(cubic[0], cubic[1], t);
  const Point bc = Lerp(cubic[1], cubic[2], t);
  const Point cd = Lerp(cubic[2], cubic[3], t);
  const Point abc = Lerp(ab, bc, t);
  const Point bcd = Lerp(bc, cd, t);
  out[0] = cubic[0];
  out[1] = ab;
  out[2] = abc;
  out[3] = Lerp(abc, bcd, t);
  out[4] = bcd;
  out[5] = cd;
  out[6] = cubic[3];
}

float DistanceToLineBetweenSqd(const Point& p, const Point& a, const Point& b, int* side) {
  const Point u = b - a;
  const Point v = p - a;
  const float det = Cross(u, v);
  if (side != nullptr) *side = (det > 0) - (det < 0);
  const float d = det / LengthSqd(u) * det;
  return std::isfinite(d) ? d : LengthSqd(v);
}

}  // namespace vexa
