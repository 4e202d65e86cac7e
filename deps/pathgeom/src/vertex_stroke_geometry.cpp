#include "pathgeom/vertex_stroke_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pathgeom::vertex {
namespace {

constexpr float kUnitLow = 1e-6f;
constexpr float kUnitHigh = 0.999999f;
constexpr float kNearlyZero = 1.0f / 4096;

bool nearlyZero(float a, float tol) {
  return std::fabs(a) <= tol;
}
bool insideUnit(float t) {
  return t > kUnitLow && t < kUnitHigh;
}
Point lerpPt(Point a, Point b, float t) {
  return {a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t};
}

Point cubicDerivative(const Point c[4], float t) {
  float mt = 1 - t;
  float a = -3 * mt * mt, b = 3 * mt * mt - 6 * mt * t, d = 6 * mt * t - 3 * t * t, e = 3 * t * t;
  return {a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x,
          a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y};
}

}  // namespace

Point quadPointAt(const Point q[3], float t) {
  float mt = 1 - t;
  return {mt * mt * q[0].x + 2 * mt * t * q[1].x + t * t * q[2].x,
          mt * mt * q[0].y + 2 * mt * t * q[1].y + t * t * q[2].y};
}

void evalQuad(const Point q[3], float t, Point* point, Point* tangent) {
  if (point) *point = quadPointAt(q, t);
  if (tangent) {
    float mt = 1 - t;
    *tangent = {2 * (mt * (q[1].x - q[0].x) + t * (q[2].x - q[1].x)),
                2 * (mt * (q[1].y - q[0].y) + t * (q[2].y - q[1].y))};
  }
}

float quadMaxCurvatureT(const Point q[3]) {
  Point U = q[1] - q[0];
  Point V = q[0] - q[1] * 2 + q[2];
  float vv = dot(V, V);
  if (nearlyZero(vv, 1e-6f)) return 0;
  float t = -dot(U, V) / vv;
  return (t > 0 && t < 1) ? t : 0;
}

int unitQuadRoots(float qa, float qb, float qc, float roots[2]) {
  if (std::fabs(qa) <= 1e-6f) {
    if (std::fabs(qb) <= 1e-6f) return 0;
    float t = -qc / qb;
    if (insideUnit(t)) {
      roots[0] = t;
      return 1;
    }
    return 0;
  }
  float D = qb * qb - 4 * qa * qc;
  if (D < -1e-6f) return 0;
  if (std::fabs(D) <= 1e-6f) D = 0;
  float s = std::sqrt(D);
  float r1 = (-qb - s) / (2 * qa);
  float r2 = (s - qb) / (2 * qa);
  int n = 0;
  if (insideUnit(r1)) roots[n++] = r1;
  if (insideUnit(r2) && std::fabs(r2 - r1) > 1e-6f) roots[n++] = r2;
  if (n == 2 && roots[0] > roots[1]) std::swap(roots[0], roots[1]);
  return n;
}

void evalCubic(const Point c[4], float t, Point* point, Point* tangent, Point* second) {
  if (point) {
    float mt = 1 - t;
    float a = mt * mt * mt, b = 3 * mt * mt * t, d = 3 * mt * t * t, e = t * t * t;
    *point = {a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x,
              a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y};
  }
  if (tangent) {
    if (t == 0 && c[0] == c[1]) {
      *tangent = c[2] - c[0];
    } else if (t == 1 && c[2] == c[3]) {
      *tangent = c[3] - c[1];
    } else {
      *tangent = cubicDerivative(c, t);
    }
  }
  if (second) {
    float mt = 1 - t;
    float a = 6 * mt, b = 6 * t - 12 * mt, d = 6 * mt - 12 * t, e = 6 * t;
    *second = {a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x,
               a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y};
  }
}

void chopCubicAt(const Point c[4], float t, Point out[7]) {
  Point ab = lerpPt(c[0], c[1], t), bc = lerpPt(c[1], c[2], t), cd = lerpPt(c[2], c[3], t);
  Point abc = lerpPt(ab, bc, t), bcd = lerpPt(bc, cd, t);
  Point abcd = lerpPt(abc, bcd, t);
  out[0] = c[0];
  out[1] = ab;
  out[2] = abc;
  out[3] = abcd;
  out[4] = bcd;
  out[5] = cd;
  out[6] = c[3];
}

int cubicInflections(const Point c[4], float roots[2]) {
  Point U = c[1] - c[0];
  Point V = c[2] - c[1] * 2 + c[0];
  Point W = c[3] - c[2] * 3 + c[1] * 3 - c[0];
  return unitQuadRoots(cross(V, W), cross(U, W), cross(U, V), roots);
}

int cubicMaxCurvature(const Point c[4], float roots[3]) {
  double ux = double(c[1].x) - c[0].x, uy = double(c[1].y) - c[0].y;
  double vx = double(c[2].x) - 2.0 * c[1].x + c[0].x, vy = double(c[2].y) - 2.0 * c[1].y + c[0].y;
  double wx = 3.0 * (double(c[1].x) - c[2].x) + c[3].x - c[0].x;
  double wy = 3.0 * (double(c[1].y) - c[2].y) + c[3].y - c[0].y;
  double c0 = wx * wx + wy * wy;
  double c1 = 3 * (vx * wx + vy * wy);
  double c2 = 2 * (vx * vx + vy * vy) + (wx * ux + wy * uy);
  double c3 = ux * vx + uy * vy;
  const double e = double(1e-6f);
  if (std::fabs(c0) <= e) {
    float r[2];
    int n = unitQuadRoots(static_cast<float>(c1), static_cast<float>(c2), static_cast<float>(c3), r);
    for (int i = 0; i < n; ++i) roots[i] = r[i];
    return n;
  }
  double a = c1 / c0, b = c2 / c0, cc = c3 / c0;
  double Q = (a * a - 3 * b) / 9;
  double R = (2 * a * a * a - 9 * a * b + 27 * cc) / 54;
  double Q3 = Q * Q * Q;
  double G = R * R - Q3;
  double a3 = a / 3;
  double cand[3];
  int nc = 0;
  if (G < 0 && Q > 0) {
    double theta = std::acos(std::clamp(R / std::sqrt(Q3), -1.0, 1.0));
    double k = -2 * std::sqrt(Q);
    cand[nc++] = k * std::cos(theta / 3) - a3;
    cand[nc++] = k * std::cos((theta + 2 * std::numbers::pi) / 3) - a3;
    cand[nc++] = k * std::cos((theta - 2 * std::numbers::pi) / 3) - a3;
  } else {
    double m = std::cbrt(std::sqrt(std::max(G, 0.0)) + std::fabs(R));
    if (R > 0) m = -m;
    if (m != 0) m = m + Q / m;
    cand[nc++] = m - a3;
  }
  int kept = 0;
  for (int i = 0; i < nc; ++i) {
    double r = cand[i];
    if (!std::isfinite(r) || !(r > e && r < 1 - e)) continue;
    float rf = static_cast<float>(r);
    bool dup = false;
    for (int j = 0; j < kept; ++j) dup = dup || std::fabs(roots[j] - rf) <= 1e-6f;
    if (dup) continue;
    roots[kept++] = rf;
  }
  std::sort(roots, roots + kept);
  return kept;
}

float cubicCuspT(const Point c[4]) {
  auto coincide = [](Point a, Point b) {
    return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f;
  };
  if (coincide(c[0], c[1]) || coincide(c[2], c[3])) return -1;
  auto sameSide = [](Point p0, Point p1, Point l0, Point l1) {
    Point line = l1 - l0;
    return cross(line, p0 - l0) * cross(line, p1 - l0) >= 0;
  };
  if (sameSide(c[0], c[1], c[2], c[3]) || sameSide(c[2], c[3], c[0], c[1])) return -1;
  float roots[3];
  int n = cubicMaxCurvature(c, roots);
  if (n == 0) return -1;
  auto sq = [](Point a, Point b) {
    double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return static_cast<float>(dx * dx + dy * dy);
  };
  float precision = 1e-8f;
  precision *= 9;
  precision *= sq(c[1], c[0]) + sq(c[2], c[1]) + sq(c[3], c[2]);
  for (int i = 0; i < n; ++i) {
    float r = roots[i];
    if (!(r > 0 && r < 1)) continue;
    Point d = cubicDerivative(c, r);
    if (d.lengthSquared() < precision) return r;
  }
  return -1;
}

bool setNormalFromVector(Point v, float radius, Point* normal, Point* unitNormal) {
  float len = std::sqrt(v.x * v.x + v.y * v.y);
  if (len <= 1e-6f || !std::isfinite(len)) return false;
  *unitNormal = {v.y / len, -v.x / len};
  *normal = *unitNormal * radius;
  return true;
}

bool setNormalFromPoints(Point before, Point after, float scale, float radius, Point* normal,
                         Point* unitNormal) {
  return setNormalFromVector((after - before) * scale, radius, normal, unitNormal);
}

float pointToLineDistSquared(Point p, Point a, Point b) {
  Point d = b - a, w = p - a;
  float t = dot(w, d) / dot(d, d);
  if (t >= 0 && t <= 1) {
    Point hit = {a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t};
    return distanceSquared(p, hit);
  }
  return w.lengthSquared();
}

bool quadInLine(const Point q[3]) {
  static const int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  float ptMax = -1;
  int o1 = 0, o2 = 0;
  for (const auto& pr : kPairs) {
    Point d = q[pr[1]] - q[pr[0]];
    float m = std::max(std::fabs(d.x), std::fabs(d.y));
    if (m > ptMax) {
      ptMax = m;
      o1 = pr[0];
      o2 = pr[1];
    }
  }
  int mid = o1 ^ o2 ^ 3;
  return pointToLineDistSquared(q[mid], q[o1], q[o2]) <= ptMax * ptMax * 5e-6f;
}

bool cubicInLine(const Point c[4]) {
  static const int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  float ptMax = -1;
  int o1 = 0, o2 = 0;
  for (const auto& pr : kPairs) {
    Point d = c[pr[1]] - c[pr[0]];
    float m = std::max(std::fabs(d.x), std::fabs(d.y));
    if (m > ptMax) {
      ptMax = m;
      o1 = pr[0];
      o2 = pr[1];
    }
  }
  int m1 = ((2 >> o2) + 1) >> o1;
  int m2 = o1 ^ o2 ^ m1;
  float slop = ptMax * ptMax * 1e-5f;
  return pointToLineDistSquared(c[m1], c[o1], c[o2]) <= slop &&
         pointToLineDistSquared(c[m2], c[o1], c[o2]) <= slop;
}

bool isSharpAngle(const Point q[3]) {
  Point smaller = q[1] - q[0];
  Point larger = q[1] - q[2];
  float sLen = smaller.lengthSquared(), lLen = larger.lengthSquared();
  if (sLen > lLen) {
    std::swap(smaller, larger);
    std::swap(sLen, lLen);
  }
  float shortLen = std::sqrt(sLen);
  if (shortLen <= 1e-6f || !std::isfinite(shortLen)) return false;
  smaller = smaller * (std::sqrt(lLen) / shortLen);
  return dot(smaller, larger) > 0;
}

int intersectQuadRay(const Point line[2], const Point q[3], float roots[2]) {
  Point v = line[1] - line[0];
  float r[3];
  for (int n = 0; n < 3; ++n) r[n] = (q[n].y - line[0].y) * v.x - (q[n].x - line[0].x) * v.y;
  return unitQuadRoots(r[0] - 2 * r[1] + r[2], 2 * (r[1] - r[0]), r[0], roots);
}

// ---- fitting quadratics to an offset

bool QuadConstruct::init(float start, float end) {
  startT = start;
  midT = (start + end) * 0.5f;
  endT = end;
  startSet = endSet = false;
  return startT < midT && midT < endT;
}

bool QuadConstruct::initWithStart(const QuadConstruct& parent) {
  if (!init(parent.startT, parent.midT)) return false;
  quad[0] = parent.quad[0];
  tangentStart = parent.tangentStart;
  startSet = true;
  return true;
}

bool QuadConstruct::initWithEnd(const QuadConstruct& parent) {
  if (!init(parent.midT, parent.endT)) return false;
  quad[2] = parent.quad[2];
  tangentEnd = parent.tangentEnd;
  endSet = true;
  return true;
}

float offsetTolerance(float resScale, float coordinateMagnitude, float radius) {
  const float reach = coordinateMagnitude + std::fabs(radius);
  const float floor = std::isfinite(reach) ? reach * 0x1p-20f : 0;
  return std::max(1 / (resScale * 4), floor);
}

float coordinateMagnitude(const Point points[], int count) {
  float magnitude = 0;
  for (int i = 0; i < count; ++i) {
    if (!points[i].isFinite()) return 0;
    magnitude = std::max({magnitude, std::fabs(points[i].x), std::fabs(points[i].y)});
  }
  return magnitude;
}

Point cubicRayDirection(const Point cubic[4], float t, Point derivative,
                        void (*chop)(const Point cubic[4], float t, Point out[7])) {
  if (!derivative.isZero()) return derivative;
  Point direction = derivative;
  Point chopped[7];
  const Point* points = cubic;
  if (std::fabs(t) <= kNearlyZero) {
    direction = cubic[2] - cubic[0];
  } else if (std::fabs(1 - t) <= kNearlyZero) {
    direction = cubic[3] - cubic[1];
  } else {
    // A cusp at t: the tangent of the pieces the cubic splits into there.
    chop(cubic, t, chopped);
    direction = chopped[3] - chopped[2];
    if (direction.isZero()) {
      direction = chopped[3] - chopped[1];
      points = chopped;
    }
  }
  if (direction.isZero()) direction = points[3] - points[0];
  return direction;
}

QuadFit intersectRay(QuadConstruct* construct, bool computeControl, float toleranceSquared) {
  const Point start = construct->quad[0];
  const Point end = construct->quad[2];
  Point aLen = construct->tangentStart - start;
  Point bLen = construct->tangentEnd - end;
  float denom = cross(aLen, bLen);
  if (denom == 0 || !std::isfinite(denom)) {
    construct->oppositeTangents = dot(aLen, bLen) < 0;
    return QuadFit::Degenerate;
  }
  construct->oppositeTangents = false;
  Point ab0 = start - end;
  float numerA = cross(bLen, ab0);
  float numerB = cross(aLen, ab0);
  if ((numerA >= 0) == (numerB >= 0)) {
    // The tangents meet outside the piece: a line will do when both ends are close to the
    // other end's tangent line.
    float dist1 = pointToLineDistSquared(start, end, construct->tangentEnd);
    float dist2 = pointToLineDistSquared(end, start, construct->tangentStart);
    return std::max(dist1, dist2) <= toleranceSquared ? QuadFit::Degenerate : QuadFit::Split;
  }
  numerA /= denom;
  if (numerA > numerA - 1) {
    if (computeControl) {
      construct->quad[1] = {start.x * (1 - numerA) + construct->tangentStart.x * numerA,
                            start.y * (1 - numerA) + construct->tangentStart.y * numerA};
    }
    return QuadFit::Quad;
  }
  construct->oppositeTangents = dot(aLen, bLen) < 0;
  return QuadFit::Degenerate;
}

// ---- caps, joins, arcs

namespace {

constexpr float kW = 0.70710677f;
// Quarter-circle constants of the conic split.
constexpr float k2W = 1.4142135f;
constexpr float k2OnePlusW = 3.4142137f;
constexpr float kOnePlusW = 1.7071068f;
constexpr float kInvW2 = 1.0823922f;
constexpr float kInvW2Minus1 = 0.082392216f;

bool clockwise(Point b, Point a) {
  return b.x * a.y > b.y * a.x;
}

Point normalizedOrZero(Point v) {
  float len = v.length();
  if (len <= kNearlyZero) return {0, 0};
  return v * (1 / len);
}

// The quarter-circle conic (weight sqrt(1/2)) as two quadratics, from precomputed constants.
Point dividedBy(Point p, float d) {
  return {p.x / d, p.y / d};
}

void quarterToQuads(Point p0, Point p1, Point p2, Point out[6]) {
  Point m = dividedBy(p0 + p1 * k2W + p2, k2OnePlusW);
  Point q1 = dividedBy(p0 + p1 * kW, kOnePlusW) * kInvW2 - (p0 + m) * (kInvW2Minus1 / 2);
  Point q2 = dividedBy(p1 * kW + p2, kOnePlusW) * kInvW2 - (m + p2) * (kInvW2Minus1 / 2);
  out[0] = p0;
  out[1] = q1;
  out[2] = m;
  out[3] = m;
  out[4] = q2;
  out[5] = p2;
}

}  // namespace

std::vector<Point> conicToQuads(Point p0, Point p1, Point p2, float w) {
  if (w == 1) return {p0, p1, p2};
  float w2 = std::sqrt((1 + w) / 2);
  Point m = dividedBy(p0 + p1 * (2 * w) + p2, 2 * (1 + w));
  Point q1 = dividedBy(dividedBy(p0 + p1 * w, 1 + w), w2) - (p0 + m) * ((1 / w2 - 1) / 2);
  Point q2 = dividedBy(dividedBy(p1 * w + p2, 1 + w), w2) - (m + p2) * ((1 / w2 - 1) / 2);
  return {p0, q1, m, m, q2, p2};
}

std::vector<Point> buildUnitArcQuads(Point start, Point stop, int direction, const Matrix* matrix) {
  std::vector<Point> quads;
  float x = dot(start, stop);
  float y = start.x * stop.y - stop.x * start.y;
  if (y == 0 && x > 0 && (direction == 0 || direction == 1)) return quads;
  if (direction == 1) y = -y;
  int quarters;
  if (y == 0) {
    quarters = 2;
  } else if (x == 0) {
    quarters = y > 0 ? 1 : 3;
  } else {
    quarters = (y < 0 ? 2 : 0) + (((x < 0) != (y < 0)) ? 1 : 0);
  }
  static const Point kUnit[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  for (int k = 0; k < quarters; ++k) {
    Point q[6];
    quarterToQuads(kUnit[2 * k], kUnit[2 * k + 1], kUnit[(2 * k + 2) % 8], q);
    quads.insert(quads.end(), q, q + 6);
  }
  Point q = kUnit[(2 * quarters) % 8];
  Point xy{x, y};
  float d = dot(q, xy);
  if (d < 1) {
    float c = std::sqrt((1 + d) / 2);
    Point o = normalizedOrZero(q + xy) * (1 / c);
    if (!(std::fabs(o.x - q.x) <= kNearlyZero && std::fabs(o.y - q.y) <= kNearlyZero)) {
      auto part = conicToQuads(q, o, xy, c);
      quads.insert(quads.end(), part.begin(), part.end());
    }
  }
  Matrix m = Matrix::MakeAll(start.x, -start.y, 0, start.y, start.x, 0, 0, 0, 1);
  if (direction == 1) m = Matrix::Concat(m, Matrix::Scale(1, -1));
  if (matrix) m = Matrix::Concat(*matrix, m);
  for (auto& p : quads) p = m.mapPoint(p);
  return quads;
}

void buttCap(Path* path, Point, Point, Point stop, Path*) {
  path->lineTo(stop);
}

void squareCap(Path* path, Point pivot, Point normal, Point stop, Path*) {
  Point parallel{-normal.y, normal.x};
  path->lineTo(pivot + normal + parallel);
  path->lineTo(pivot - normal + parallel);
  path->lineTo(stop);
}

void roundCap(Path* path, Point pivot, Point normal, Point stop, Path*) {
  Point parallel{-normal.y, normal.x};
  Point c = pivot + parallel;
  Point last;
  path->getLastPt(&last);
  Point q[6];
  quarterToQuads(last, c + normal, c, q);
  path->quadTo(q[1], q[2]);
  path->quadTo(q[4], q[5]);
  path->getLastPt(&last);
  quarterToQuads(last, c - normal, stop, q);
  path->quadTo(q[1], q[2]);
  path->quadTo(q[4], q[5]);
}

void miterJoin(Path* outer, Path* inner, Point before, Point pivot, Point after, float radius,
               float invMiterLimit, bool, bool currIsLine) {
  float d = dot(before, after);
  if (d >= 0 && nearlyZero(1 - d, kNearlyZero)) return;
  if (d < 0 && nearlyZero(1 + d, kNearlyZero)) {
    Point a = after * radius;
    outer->lineTo(pivot + a);
    inner->lineTo(pivot - a);
    return;
  }
  bool turnedClockwise = clockwise(before, after);
  if (!turnedClockwise) {
    std::swap(outer, inner);
    before = -before;
    after = -after;
  }
  Point mid;
  if (d == 0 && invMiterLimit <= kW) {
    mid = (before + after) * radius;
  } else {
    float s = std::sqrt((1 + d) / 2);
    if (invMiterLimit > s) {
      outer->lineTo(pivot + after * radius);
      inner->lineTo(pivot - after * radius);
      return;
    }
    if (d >= 0) {
      mid = before + after;
    } else {
      mid = {after.y - before.y, before.x - after.x};
      if (!turnedClockwise) mid = -mid;
    }
    mid = normalizedOrZero(mid) * (radius / s);
  }
  outer->lineTo(pivot + mid);
  if (!currIsLine) outer->lineTo(pivot + after * radius);
  inner->lineTo(pivot - after * radius);
}

void roundJoin(Path* outer, Path* inner, Point before, Point pivot, Point after, float radius, float, bool,
               bool) {
  float d = dot(before, after);
  if (d >= 0 && nearlyZero(1 - d, kNearlyZero)) return;
  int direction = 0;
  if (!clockwise(before, after)) {
    before = -before;
    after = -after;
    std::swap(outer, inner);
    direction = 1;
  }
  Matrix m = Matrix::MakeAll(radius, 0, pivot.x, 0, radius, pivot.y, 0, 0, 1);
  auto quads = buildUnitArcQuads(before, after, direction, &m);
  if (quads.empty()) return;
  for (size_t i = 0; i + 2 < quads.size(); i += 3) outer->quadTo(quads[i + 1], quads[i + 2]);
  inner->lineTo(pivot - after * radius);
}

void bevelJoin(Path* outer, Path* inner, Point before, Point pivot, Point after, float radius, float, bool,
               bool) {
  Point a = after * radius;
  if (!clockwise(before, after)) {
    std::swap(outer, inner);
    a = -a;
  }
  outer->lineTo(pivot + a);
  inner->lineTo(pivot - a);
}

CapProc capProcFor(int cap) {
  switch (cap) {
    case 1:
      return roundCap;
    case 2:
      return squareCap;
    default:
      return buttCap;
  }
}

JoinProc joinProcFor(int join) {
  switch (join) {
    case 1:
      return roundJoin;
    case 2:
      return bevelJoin;
    default:
      return miterJoin;
  }
}

}  // namespace pathgeom::vertex
