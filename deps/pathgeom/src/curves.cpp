#include "pathgeom/curves.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "pathgeom/rect.h"

namespace pathgeom {
namespace {

// numer / denom when the quotient lies strictly inside (0, 1).
int validUnitDivide(float numer, float denom, float* ratio) {
  if (numer < 0) {
    numer = -numer;
    denom = -denom;
  }
  if (denom == 0 || numer == 0 || numer >= denom) return 0;
  float r = numer / denom;
  if (std::isnan(r)) return 0;
  if (r == 0) return 0;
  *ratio = r;
  return 1;
}

inline Point interp(Point a, Point b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

}  // namespace

int findUnitQuadRoots(float A, float B, float C, float roots[2]) {
  if (A == 0) return validUnitDivide(-C, B, roots);
  float* r = roots;
  // Doubles so the discriminant does not overflow.
  double dr = double(B) * B - 4 * double(A) * C;
  if (dr < 0) return 0;
  dr = std::sqrt(dr);
  float R = static_cast<float>(dr);
  if (!std::isfinite(R)) return 0;
  float Q = (B < 0) ? -(B - R) / 2 : -(B + R) / 2;
  r += validUnitDivide(Q, A, r);
  r += validUnitDivide(C, Q, r);
  if (r - roots == 2) {
    if (roots[0] > roots[1]) {
      std::swap(roots[0], roots[1]);
    } else if (roots[0] == roots[1]) {
      r -= 1;
    }
  }
  return static_cast<int>(r - roots);
}

// ---- Quadratics

Point evalQuadAt(const Point src[3], float t) {
  Point b = (src[1] - src[0]) * 2;
  Point a = src[2] - src[1] * 2 + src[0];
  return (a * t + b) * t + src[0];
}

void evalQuadAt(const Point src[3], float t, Point* pt, Point* tangent) {
  if (pt) *pt = evalQuadAt(src, t);
  if (tangent) {
    // Between coincident end and control, use the chord so the tangent is not zero.
    if ((t == 0 && src[0] == src[1]) || (t == 1 && src[1] == src[2])) {
      *tangent = src[2] - src[0];
    } else {
      Point b = src[1] - src[0];
      Point a = src[2] - src[1] - b;
      *tangent = (a * t + b) * 2;
    }
  }
}

void chopQuadAt(const Point src[3], Point dst[5], float t) {
  Point p01 = interp(src[0], src[1], t);
  Point p12 = interp(src[1], src[2], t);
  dst[0] = src[0];
  dst[1] = p01;
  dst[2] = interp(p01, p12, t);
  dst[3] = p12;
  dst[4] = src[2];
}

int findQuadExtrema(float a, float b, float c, float tValue[1]) {
  // Derivative zero at t = (a - b) / (a - 2b + c).
  return validUnitDivide(a - b, a - b - b + c, tValue);
}

float findQuadMaxCurvature(const Point src[3]) {
  float Ax = src[1].x - src[0].x, Ay = src[1].y - src[0].y;
  float Bx = src[0].x - src[1].x - src[1].x + src[2].x;
  float By = src[0].y - src[1].y - src[1].y + src[2].y;
  float numer = -(Ax * Bx + Ay * By);
  float denom = Bx * Bx + By * By;
  if (denom < 0) {
    numer = -numer;
    denom = -denom;
  }
  if (numer <= 0) return 0;
  if (numer >= denom) return 1;
  float t = numer / denom;
  return t;
}

// ---- Cubics

Point evalCubicAt(const Point src[4], float t) {
  float mt = 1 - t;
  float a = mt * mt * mt, b = 3 * mt * mt * t, c = 3 * mt * t * t, d = t * t * t;
  return {a * src[0].x + b * src[1].x + c * src[2].x + d * src[3].x,
          a * src[0].y + b * src[1].y + c * src[2].y + d * src[3].y};
}

static Point evalCubicDerivative(const Point src[4], float t) {
  Point A = src[3] + (src[1] - src[2]) * 3 - src[0];
  Point B = src[2] - src[1] * 2 + src[0];
  Point C = src[1] - src[0];
  return ((A * t + B * 2) * t + C) * 3;
}

void evalCubicAt(const Point src[4], float t, Point* pt, Point* tangent, Point* curvature) {
  if (pt) *pt = evalCubicAt(src, t);
  if (tangent) {
    if ((t == 0 && src[0] == src[1]) || (t == 1 && src[2] == src[3])) {
      *tangent = t == 0 ? src[2] - src[0] : src[3] - src[1];
      if (tangent->isZero()) *tangent = src[3] - src[0];
    } else {
      *tangent = evalCubicDerivative(src, t);
    }
  }
  if (curvature) {
    Point A = src[3] + (src[1] - src[2]) * 3 - src[0];
    Point B = src[2] - src[1] * 2 + src[0];
    *curvature = (A * t + B) * 6;
  }
}

void chopCubicAt(const Point src[4], Point dst[7], float t) {
  Point ab = interp(src[0], src[1], t);
  Point bc = interp(src[1], src[2], t);
  Point cd = interp(src[2], src[3], t);
  Point abc = interp(ab, bc, t);
  Point bcd = interp(bc, cd, t);
  Point abcd = interp(abc, bcd, t);
  dst[0] = src[0];
  dst[1] = ab;
  dst[2] = abc;
  dst[3] = abcd;
  dst[4] = bcd;
  dst[5] = cd;
  dst[6] = src[3];
}

void chopCubicAt(const Point src[4], Point dst[], const float tValues[], int count) {
  if (count == 0) {
    std::memcpy(dst, src, 4 * sizeof(Point));
    return;
  }
  float t = tValues[0];
  Point tmp[4];
  std::memcpy(tmp, src, sizeof(tmp));
  for (int i = 0; i < count; ++i) {
    chopCubicAt(tmp, dst, t);
    if (i == count - 1) break;
    dst += 3;
    std::memcpy(tmp, dst, 4 * sizeof(Point));
    // Rescale the next parameter into the remaining piece.
    if (!validUnitDivide(tValues[i + 1] - tValues[i], 1 - tValues[i], &t)) {
      // The remaining pieces collapse to the end point.
      for (int j = i + 1; j < count; ++j) {
        dst[4] = dst[5] = dst[6] = tmp[3];
        dst += 3;
      }
      return;
    }
  }
}

int findCubicExtrema(float a, float b, float c, float d, float tValues[2]) {
  // Derivative divided by 3.
  float A = d - a + 3 * (b - c);
  float B = 2 * (a - b - b + c);
  float C = b - a;
  return findUnitQuadRoots(A, B, C, tValues);
}

int findCubicInflections(const Point src[4], float tValues[2]) {
  float Ax = src[1].x - src[0].x, Ay = src[1].y - src[0].y;
  float Bx = src[2].x - 2 * src[1].x + src[0].x, By = src[2].y - 2 * src[1].y + src[0].y;
  float Cx = src[3].x + 3 * (src[1].x - src[2].x) - src[0].x;
  float Cy = src[3].y + 3 * (src[1].y - src[2].y) - src[0].y;
  return findUnitQuadRoots(Bx * Cy - By * Cx, Ax * Cy - Ay * Cx, Ax * By - Ay * Bx, tValues);
}

namespace {

// Real roots of a t^3 + b t^2 + c t + d clamped to [0, 1], sorted and de-duplicated.
int solveCubicPoly(const float coeff[4], float tValues[3]) {
  if (std::fabs(coeff[0]) <= 1e-12f) {
    float tmp[2];
    int n = findUnitQuadRoots(coeff[1], coeff[2], coeff[3], tmp);
    for (int i = 0; i < n; ++i) tValues[i] = tmp[i];
    return n;
  }
  double inva = 1.0 / coeff[0];
  double a = coeff[1] * inva, b = coeff[2] * inva, c = coeff[3] * inva;
  double Q = (a * a - b * 3) / 9;
  double R = (2 * a * a * a - 9 * a * b + 27 * c) / 54;
  double Q3 = Q * Q * Q;
  double R2MinusQ3 = R * R - Q3;
  double adiv3 = a / 3;
  auto clamp01 = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
  if (R2MinusQ3 < 0) {
    double theta = std::acos(std::clamp(R / std::sqrt(Q3), -1.0, 1.0));
    double neg2RootQ = -2 * std::sqrt(Q);
    tValues[0] = clamp01(neg2RootQ * std::cos(theta / 3) - adiv3);
    tValues[1] = clamp01(neg2RootQ * std::cos((theta + 2 * std::numbers::pi) / 3) - adiv3);
    tValues[2] = clamp01(neg2RootQ * std::cos((theta - 2 * std::numbers::pi) / 3) - adiv3);
    std::sort(tValues, tValues + 3);
    int n = 3;
    if (tValues[0] == tValues[1]) {
      tValues[1] = tValues[2];
      n = 2;
    }
    if (n == 3 && tValues[1] == tValues[2]) n = 2;
    if (n == 2 && tValues[0] == tValues[1]) n = 1;
    return n;
  }
  double A = std::cbrt(std::fabs(R) + std::sqrt(R2MinusQ3));
  if (R > 0) A = -A;
  if (A != 0) A += Q / A;
  tValues[0] = clamp01(A - adiv3);
  return 1;
}

}  // namespace

int findCubicMaxCurvature(const Point src[4], float tValues[3]) {
  // Solve F'(t) . F''(t) = 0 per coordinate, summed.
  float coeff[4] = {0, 0, 0, 0};
  for (int k = 0; k < 2; ++k) {
    auto get = [&](int i) { return k == 0 ? src[i].x : src[i].y; };
    float a = get(1) - get(0);
    float b = get(2) - 2 * get(1) + get(0);
    float c = get(3) + 3 * (get(1) - get(2)) - get(0);
    coeff[0] += c * c;
    coeff[1] += 3 * b * c;
    coeff[2] += 2 * b * b + c * a;
    coeff[3] += a * b;
  }
  float tmp[3];
  int n = solveCubicPoly(coeff, tmp);
  int kept = 0;
  for (int i = 0; i < n; ++i)
    if (tmp[i] > 0 && tmp[i] < 1) tValues[kept++] = tmp[i];
  return kept;
}

float findCubicCusp(const Point src[4]) {
  // A cusp needs the control polygon to fold back on itself.
  if (src[0] == src[1] || src[2] == src[3]) return -1;
  auto onSameSide = [](const Point s[4], int a, int b) {
    Point line = s[b + 1] - s[b];
    float c0 = cross(line, s[a] - s[b]);
    float c1 = cross(line, s[a + 1] - s[b]);
    return c0 * c1 >= 0;
  };
  if (onSameSide(src, 0, 2) || onSameSide(src, 2, 0)) return -1;
  float t[3];
  int n = findCubicMaxCurvature(src, t);
  if (n == 0) return -1;
  float precision =
      (distanceSquared(src[0], src[1]) + distanceSquared(src[1], src[2]) + distanceSquared(src[2], src[3])) *
      1e-8f;
  for (int i = 0; i < n; ++i) {
    if (t[i] <= 0 || t[i] >= 1) continue;
    // The derivative divided by 3, compared against the size of the control polygon.
    Point d = evalCubicDerivative(src, t[i]) * (1.0f / 3);
    if (d.lengthSquared() < precision) return t[i];
  }
  return -1;
}

// ---- Conics

Point Conic::evalAt(float t) const {
  // Numerator and denominator of the rational quadratic.
  Point p0 = pts[0], p1 = pts[1] * w, p2 = pts[2];
  Point A = p2 - p1 * 2 + p0;
  Point B = (p1 - p0) * 2;
  Point numer = (A * t + B) * t + p0;
  float Aw = 2 - 2 * w;  // (1 - 2w + 1)
  float Bw = 2 * (w - 1);
  float denom = (Aw * t + Bw) * t + 1;
  return {numer.x / denom, numer.y / denom};
}

Point Conic::evalTangentAt(float t) const {
  // Degenerate conics with a control point on an end use the chord.
  if ((t == 0 && pts[0] == pts[1]) || (t == 1 && pts[1] == pts[2])) return pts[2] - pts[0];
  Point p20 = pts[2] - pts[0];
  Point p10 = pts[1] - pts[0];
  Point C = p10 * w;
  Point A = p20 * w - p20;
  Point B = p20 - C - C;
  return (A * t + B) * t + C;
}

void Conic::evalAt(float t, Point* pt, Point* tangent) const {
  if (pt) *pt = evalAt(t);
  if (tangent) *tangent = evalTangentAt(t);
}

void Conic::chop(Conic dst[2]) const {
  float scale = 1 / (1 + w);
  float newW = std::sqrt(0.5f + w * 0.5f);
  Point wp1 = pts[1] * w;
  Point m = (pts[0] + wp1 * 2 + pts[2]) * (scale * 0.5f);
  if (!m.isFinite()) {
    double wd = w, w2 = wd * 2, sh = 1 / (1 + wd) * 0.5;
    m.x = static_cast<float>((pts[0].x + w2 * pts[1].x + pts[2].x) * sh);
    m.y = static_cast<float>((pts[0].y + w2 * pts[1].y + pts[2].y) * sh);
  }
  dst[0].pts[0] = pts[0];
  dst[0].pts[1] = (pts[0] + wp1) * scale;
  dst[0].pts[2] = dst[1].pts[0] = m;
  dst[1].pts[1] = (wp1 + pts[2]) * scale;
  dst[1].pts[2] = pts[2];
  dst[0].w = dst[1].w = newW;
}

namespace {

// Conic in homogeneous coordinates (x*w, y*w, w) so it can be split like a quadratic.
struct HPoint {
  float x, y, z;
};

HPoint hlerp(HPoint a, HPoint b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

Point project(HPoint p) {
  return {p.x / p.z, p.y / p.z};
}

}  // namespace

bool Conic::chopAt(float t, Conic dst[2]) const {
  HPoint p0{pts[0].x, pts[0].y, 1}, p1{pts[1].x * w, pts[1].y * w, w}, p2{pts[2].x, pts[2].y, 1};
  HPoint a = hlerp(p0, p1, t), b = hlerp(p1, p2, t), m = hlerp(a, b, t);
  dst[0].pts[0] = pts[0];
  dst[0].pts[1] = project(a);
  dst[0].pts[2] = dst[1].pts[0] = project(m);
  dst[1].pts[1] = project(b);
  dst[1].pts[2] = pts[2];
  // Normalise each half so its end weights are 1.
  float root = std::sqrt(m.z);
  dst[0].w = a.z / root;
  dst[1].w = b.z / root;
  for (int i = 0; i < 2; ++i)
    if (!areFinite(dst[i].pts, 3) || !std::isfinite(dst[i].w)) return false;
  return true;
}

void Conic::chopAt(float t1, float t2, Conic* dst) const {
  if (t1 == 0 || t2 == 1) {
    if (t1 == 0 && t2 == 1) {
      *dst = *this;
      return;
    }
    Conic pair[2];
    if (chopAt(t1 ? t1 : t2, pair)) {
      *dst = pair[t1 ? 1 : 0];
      return;
    }
  }
  // General case: the sub-conic of the homogeneous quadratic between t1 and t2.
  HPoint p0{pts[0].x, pts[0].y, 1}, p1{pts[1].x * w, pts[1].y * w, w}, p2{pts[2].x, pts[2].y, 1};
  auto evalH = [&](float t) {
    HPoint a = hlerp(p0, p1, t), b = hlerp(p1, p2, t);
    return hlerp(a, b, t);
  };
  HPoint a = evalH(t1), c = evalH(t2);
  // Control point: tangent blossom B(t1, t2).
  HPoint q0 = hlerp(p0, p1, t1), q1 = hlerp(p1, p2, t1);
  HPoint b = hlerp(q0, q1, t2);
  float ra = std::sqrt(a.z), rc = std::sqrt(c.z);
  dst->pts[0] = project(a);
  dst->pts[1] = project(b);
  dst->pts[2] = project(c);
  dst->w = b.z / (ra * rc);
}

int Conic::computeQuadPOW2(float tol) const {
  if (tol < 0 || !std::isfinite(tol) || !areFinite(pts, 3)) return 0;
  float a = w - 1;
  float k = a / (4 * (2 + a));
  float x = k * (pts[0].x - 2 * pts[1].x + pts[2].x);
  float y = k * (pts[0].y - 2 * pts[1].y + pts[2].y);
  float error = std::sqrt(x * x + y * y);
  int pow2;
  for (pow2 = 0; pow2 < kMaxConicToQuadPOW2; ++pow2) {
    if (error <= tol) break;
    error *= 0.25f;
  }
  return pow2;
}

namespace {

bool between(float a, float b, float c) {
  return (a - b) * (c - b) <= 0;
}

Point* subdivide(const Conic& src, Point* pts, int level) {
  if (level == 0) {
    pts[0] = src.pts[1];
    pts[1] = src.pts[2];
    return pts + 2;
  }
  Conic dst[2];
  src.chop(dst);
  const float startY = src.pts[0].y;
  const float endY = src.pts[2].y;
  if (between(startY, src.pts[1].y, endY)) {
    // A y-monotonic input must give y-monotonic output, or scan converters can hang.
    float midY = dst[0].pts[2].y;
    if (!between(startY, midY, endY)) {
      float closerY = std::fabs(midY - startY) < std::fabs(midY - endY) ? startY : endY;
      dst[0].pts[2].y = dst[1].pts[0].y = closerY;
    }
    if (!between(startY, dst[0].pts[1].y, dst[0].pts[2].y)) dst[0].pts[1].y = startY;
    if (!between(dst[1].pts[0].y, dst[1].pts[1].y, endY)) dst[1].pts[1].y = endY;
  }
  --level;
  pts = subdivide(dst[0], pts, level);
  return subdivide(dst[1], pts, level);
}

bool equalsWithinTolerance(Point a, Point b) {
  const float tol = 1.0f / (1 << 12);
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
}

}  // namespace

int Conic::chopIntoQuadsPOW2(Point out[], int pow2) const {
  pow2 = std::clamp(pow2, 0, kMaxConicToQuadPOW2);
  out[0] = pts[0];
  bool done = false;
  if (pow2 == kMaxConicToQuadPOW2) {
    // An extreme weight: when the first chop already gives two lines, stop there.
    Conic dst[2];
    chop(dst);
    if (equalsWithinTolerance(dst[0].pts[1], dst[0].pts[2]) &&
        equalsWithinTolerance(dst[1].pts[0], dst[1].pts[1])) {
      out[1] = out[2] = out[3] = dst[0].pts[1];
      out[4] = dst[1].pts[2];
      pow2 = 1;
      done = true;
    }
  }
  if (!done) subdivide(*this, out + 1, pow2);
  const int quadCount = 1 << pow2;
  const int ptCount = 2 * quadCount + 1;
  if (!areFinite(out, ptCount)) {
    // Pin to the hull's middle point; the ends are already on the hull.
    for (int i = 1; i < ptCount - 1; ++i) out[i] = pts[1];
  }
  return quadCount;
}

namespace {

// Extremum of one coordinate of a conic: exactly one root of the derivative's numerator.
int conicFindExtrema(float a, float b, float c, float w, float* t) {
  const float p20 = c - a, p10 = b - a, wP10 = w * p10;
  float roots[2];
  int n = findUnitQuadRoots(w * p20 - p20, p20 - 2 * wP10, wP10, roots);
  if (n == 1) {
    *t = roots[0];
    return 1;
  }
  return 0;
}

}  // namespace

int Conic::findXExtrema(float* t) const {
  return conicFindExtrema(pts[0].x, pts[1].x, pts[2].x, w, t);
}

int Conic::findYExtrema(float* t) const {
  return conicFindExtrema(pts[0].y, pts[1].y, pts[2].y, w, t);
}

void Conic::computeTightBounds(Rect* bounds) const {
  Point p[5];
  int n = 0;
  p[n++] = pts[0];
  p[n++] = pts[2];
  float t;
  if (findXExtrema(&t)) p[n++] = evalAt(t);
  if (findYExtrema(&t)) p[n++] = evalAt(t);
  bounds->setBounds(p, n);
}

float Conic::TransformW(const Point p[3], float w, const Matrix& m) {
  if (!m.hasPerspective()) return w;
  auto hz = [&](Point q, float qw) {
    return (m.get(Matrix::kPersp0) * q.x + m.get(Matrix::kPersp1) * q.y + m.get(Matrix::kPersp2)) * qw;
  };
  double z0 = hz(p[0], 1), z1 = hz(p[1], 1) * w, z2 = hz(p[2], 1);
  // w' = sqrt(w1^2 / (w0 w2)); ends on opposite sides of the vanishing line give NaN, which the
  // path turns into a line.
  return static_cast<float>(std::sqrt(z1 * z1 / (z0 * z2)));
}

int Conic::BuildUnitArc(Point uStart, Point uStop, bool ccw, const Matrix* userMatrix, Conic dst[5]) {
  float x = dot(uStart, uStop);
  float y = cross(uStart, uStop);
  float absY = std::fabs(y);
  // No arc when the vectors coincide.
  if (absY <= 1.0f / 4096 && x > 0 && ((y >= 0 && !ccw) || (y <= 0 && ccw))) {
    return 0;
  }
  if (ccw) y = -y;
  int quadrant = 0;
  if (y == 0) {
    quadrant = 2;  // 180 degrees
  } else if (x == 0) {
    quadrant = y > 0 ? 1 : 3;
  } else {
    if (y < 0) quadrant += 2;
    if ((x < 0) != (y < 0)) quadrant += 1;
  }
  static const Point quadrantPts[] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  const float quadrantWeight = 0.707106781f;
  int conicCount = quadrant;
  for (int i = 0; i < conicCount; ++i) {
    dst[i] = Conic(quadrantPts[i * 2], quadrantPts[i * 2 + 1], quadrantPts[i * 2 + 2], quadrantWeight);
  }
  // The remaining partial quadrant.
  Point finalP = {x, y};
  Point lastQ = quadrantPts[quadrant * 2];
  float d = dot(lastQ, finalP);
  if (d < 1) {
    float cosThetaOver2 = std::sqrt((1 + d) / 2);
    Point offCurve = lastQ + finalP;
    if (!offCurve.setLength(1 / cosThetaOver2)) offCurve = {0, 0};
    if (!(std::fabs(offCurve.x - lastQ.x) <= 1.0f / 4096 && std::fabs(offCurve.y - lastQ.y) <= 1.0f / 4096)) {
      dst[conicCount] = Conic(lastQ, offCurve, finalP, cosThetaOver2);
      conicCount += 1;
    }
  }
  Matrix m = Matrix::SinCos(uStart.y, uStart.x);
  if (ccw) m = Matrix::Concat(m, Matrix::Scale(1, -1));
  if (userMatrix) m = Matrix::Concat(*userMatrix, m);
  for (int i = 0; i < conicCount; ++i) m.mapPoints(dst[i].pts, 3);
  return conicCount;
}

const Point* ConicToQuads::compute(const Point pts[3], float weight, float tol) {
  Conic conic(pts, weight);
  int pow2 = conic.computeQuadPOW2(tol);
  quadCount_ = 1 << pow2;
  storage_.resize(1 + 2 * quadCount_);
  quadCount_ = conic.chopIntoQuadsPOW2(storage_.data(), pow2);
  return storage_.data();
}

int intersectQuadRay(const Point line[2], const Point quad[3], float roots[2]) {
  Point vec = line[1] - line[0];
  float r[3];
  for (int n = 0; n < 3; ++n) r[n] = (quad[n].y - line[0].y) * vec.x - (quad[n].x - line[0].x) * vec.y;
  float A = r[2];
  float B = r[1];
  float C = r[0];
  A += C - 2 * B;  // A = a - 2b + c
  B -= C;          // B = -(b - c)
  return findUnitQuadRoots(A, 2 * B, C, roots);
}

}  // namespace pathgeom
