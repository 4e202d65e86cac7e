#include "pathgeom/intersections.h"

#include <algorithm>
#include <cmath>

namespace pathgeom {
namespace {

// Relative closeness in units in the last place, for telling parallel lines from crossing ones.
bool almostEqualUlps(double a, double b, double ulps = 16) {
  double scale = std::max({std::fabs(a), std::fabs(b), 1e-300});
  return std::fabs(a - b) <= ulps * scale * 2.220446049250313e-16;
}

// Parameter of p on segment s when p lies exactly on it, else -1.
double exactPoint(const DPoint s[2], DPoint p) {
  if (p == s[0]) return 0;
  if (p == s[1]) return 1;
  return -1;
}

// Parameter of p projected on s when p lies within a relative tolerance of it, else -1.
double nearPoint(const DPoint s[2], DPoint p) {
  DPoint d = s[1] - s[0];
  double len2 = dot(d, d);
  if (len2 == 0) return -1;
  double t = dot(p - s[0], d) / len2;
  if (t < 0 || t > 1) return -1;
  DPoint q = s[0] + d * t;
  // Relative to the segment's coordinates, and to its length where those are small (a tiny
  // segment near the origin).
  double scale = std::max({std::fabs(s[0].x), std::fabs(s[0].y), std::fabs(s[1].x), std::fabs(s[1].y)});
  scale = std::max(scale, std::sqrt(len2));
  if ((q - p).length() > scale * 1e-12) return -1;
  return t;
}

DPoint evalCubic(const DPoint c[4], double t) {
  double mt = 1 - t;
  double a = mt * mt * mt, b = 3 * mt * mt * t, cc = 3 * mt * t * t, d = t * t * t;
  return {a * c[0].x + b * c[1].x + cc * c[2].x + d * c[3].x,
          a * c[0].y + b * c[1].y + cc * c[2].y + d * c[3].y};
}

DPoint derivCubic(const DPoint c[4], double t) {
  double mt = 1 - t;
  DPoint d0 = c[1] - c[0], d1 = c[2] - c[1], d2 = c[3] - c[2];
  return (d0 * (mt * mt) + d1 * (2 * mt * t) + d2 * (t * t)) * 3;
}

struct Box {
  double l, t, r, b;
};

Box boundsOf(const DPoint c[4]) {
  Box bx{c[0].x, c[0].y, c[0].x, c[0].y};
  for (int i = 1; i < 4; ++i) {
    bx.l = std::min(bx.l, c[i].x);
    bx.t = std::min(bx.t, c[i].y);
    bx.r = std::max(bx.r, c[i].x);
    bx.b = std::max(bx.b, c[i].y);
  }
  return bx;
}

// Whether the inner points lie within eps of the chord's line (of the start point, for a closed
// chord).
bool isFlat(const DPoint c[4], double eps) {
  DPoint d = c[3] - c[0];
  double len2 = dot(d, d);
  if (len2 == 0) return std::max(dot(c[1] - c[0], c[1] - c[0]), dot(c[2] - c[0], c[2] - c[0])) <= eps * eps;
  double off = std::max(std::fabs(cross(c[1] - c[0], d)), std::fabs(cross(c[2] - c[0], d)));
  return off * off <= eps * eps * len2;
}

// The halves at t = 0.5.
void halveCubic(const DPoint c[4], DPoint left[4], DPoint right[4]) {
  const DPoint m01 = (c[0] + c[1]) * 0.5, m12 = (c[1] + c[2]) * 0.5, m23 = (c[2] + c[3]) * 0.5;
  const DPoint m012 = (m01 + m12) * 0.5, m123 = (m12 + m23) * 0.5;
  const DPoint mid = (m012 + m123) * 0.5;
  left[0] = c[0];
  left[1] = m01;
  left[2] = m012;
  left[3] = mid;
  right[0] = mid;
  right[1] = m123;
  right[2] = m23;
  right[3] = c[3];
}

class CubicIntersector {
 public:
  CubicIntersector(const DPoint a[4], const DPoint b[4], Intersections* out) : a_(a), b_(b), out_(out) {
    // The tolerance follows the curves' size, so tiny curves are cut as finely as large ones, but
    // stays above the rounding of their coordinates.
    double magnitude = 0;
    DPoint lo = a[0], hi = a[0];
    for (int i = 0; i < 4; ++i) {
      for (const DPoint& p : {a[i], b[i]}) {
        magnitude = std::max({magnitude, std::fabs(p.x), std::fabs(p.y)});
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
      }
    }
    const double size = std::max(hi.x - lo.x, hi.y - lo.y);
    eps_ = std::max({size * 1e-10, magnitude * 1e-14, 1e-300});
  }

  void run() {
    DPoint a[4] = {a_[0], a_[1], a_[2], a_[3]}, b[4] = {b_[0], b_[1], b_[2], b_[3]};
    recurse(a, 0, 1, b, 0, 1, 0);
  }

 private:
  void recurse(const DPoint a[4], double a0, double a1, const DPoint b[4], double b0, double b1, int depth) {
    if (++calls_ > kMaxCalls) {
      // Overlapping curves subdivide without end: report them as coincident.
      out_->coincident = true;
      return;
    }
    Box ba = boundsOf(a), bb = boundsOf(b);
    if (ba.r < bb.l - eps_ || bb.r < ba.l - eps_ || ba.b < bb.t - eps_ || bb.b < ba.t - eps_) return;
    bool flatA = depth > 48 || isFlat(a, eps_);
    bool flatB = depth > 48 || isFlat(b, eps_);
    if (flatA && flatB) {
      DPoint la[2] = {a[0], a[3]}, lb[2] = {b[0], b[3]};
      Intersections li;
      intersectLines(la, lb, &li);
      for (int i = 0; i < li.count; ++i) {
        double ta = a0 + (a1 - a0) * li.t[0][i];
        double tb = b0 + (b1 - b0) * li.t[1][i];
        refineAndInsert(ta, tb);
      }
      return;
    }
    // Split the larger piece.
    double sa = std::max(ba.r - ba.l, ba.b - ba.t), sb = std::max(bb.r - bb.l, bb.b - bb.t);
    if ((sa >= sb && !flatA) || flatB) {
      DPoint l[4], r[4];
      halveCubic(a, l, r);
      double am = (a0 + a1) / 2;
      recurse(l, a0, am, b, b0, b1, depth + 1);
      recurse(r, am, a1, b, b0, b1, depth + 1);
    } else {
      DPoint l[4], r[4];
      halveCubic(b, l, r);
      double bm = (b0 + b1) / 2;
      recurse(a, a0, a1, l, b0, bm, depth + 1);
      recurse(a, a0, a1, r, bm, b1, depth + 1);
    }
  }

  void refineAndInsert(double ta, double tb) {
    // Newton steps on A(ta) - B(tb) = 0.
    for (int it = 0; it < 8; ++it) {
      DPoint f = evalCubic(a_, ta) - evalCubic(b_, tb);
      DPoint da = derivCubic(a_, ta), db = derivCubic(b_, tb);
      double det = -da.x * db.y + da.y * db.x;
      if (std::fabs(det) < 1e-300) break;
      double dta = (-f.x * -db.y - -f.y * -db.x) / det;
      double dtb = (da.x * -f.y - da.y * -f.x) / det;
      double nta = std::clamp(ta + dta, 0.0, 1.0), ntb = std::clamp(tb + dtb, 0.0, 1.0);
      DPoint nf = evalCubic(a_, nta) - evalCubic(b_, ntb);
      if (nf.length() >= f.length()) break;
      ta = nta;
      tb = ntb;
    }
    for (int i = 0; i < out_->count; ++i) {
      if (std::fabs(out_->t[0][i] - ta) < 1e-7 && std::fabs(out_->t[1][i] - tb) < 1e-7) return;
      if ((out_->pt[i] - evalCubic(a_, ta)).length() <= eps_ * 10) return;
    }
    out_->insert(ta, tb, evalCubic(a_, ta));
  }

  static constexpr int kMaxCalls = 200000;
  const DPoint* a_;
  const DPoint* b_;
  Intersections* out_;
  double eps_;
  int calls_ = 0;
};

}  // namespace

void Intersections::insert(double t0, double t1, DPoint p) {
  if (count >= kMax) return;
  // Kept sorted by the first curve's parameter.
  int i = count;
  while (i > 0 && t[0][i - 1] > t0) {
    t[0][i] = t[0][i - 1];
    t[1][i] = t[1][i - 1];
    pt[i] = pt[i - 1];
    --i;
  }
  t[0][i] = t0;
  t[1][i] = t1;
  pt[i] = p;
  ++count;
}

int intersectLines(const DPoint a[2], const DPoint b[2], Intersections* out) {
  *out = Intersections();
  auto insertUnique = [&](double ta, double tb, DPoint p) {
    for (int i = 0; i < out->count; ++i)
      if (out->pt[i] == p) return;
    out->insert(ta, tb, p);
  };
  double t;
  for (int i = 0; i < 2; ++i)
    if ((t = exactPoint(b, a[i])) >= 0) insertUnique(i, t, a[i]);
  for (int i = 0; i < 2; ++i)
    if ((t = exactPoint(a, b[i])) >= 0) insertUnique(t, i, b[i]);
  const double axLen = a[1].x - a[0].x, ayLen = a[1].y - a[0].y;
  const double bxLen = b[1].x - b[0].x, byLen = b[1].y - b[0].y;
  const double axBy = axLen * byLen, ayBx = ayLen * bxLen;
  const bool unparallel = !almostEqualUlps(axBy, ayBx);
  if (unparallel && out->count == 0) {
    double ab0y = a[0].y - b[0].y, ab0x = a[0].x - b[0].x;
    double numerA = ab0y * bxLen - byLen * ab0x;
    double numerB = ab0y * axLen - ayLen * ab0x;
    double denom = axBy - ayBx;
    auto between = [](double lo, double v, double hi) {
      return lo <= hi ? (lo <= v && v <= hi) : (hi <= v && v <= lo);
    };
    if (between(0, numerA, denom) && between(0, numerB, denom)) {
      double ta = numerA / denom, tb = numerB / denom;
      insertUnique(ta, tb, DPoint(a[0].x + axLen * ta, a[0].y + ayLen * ta));
    }
  }
  if (!unparallel) {
    // Parallel: ends of one lying on the other are the overlap's ends.
    for (int i = 0; i < 2; ++i)
      if ((t = nearPoint(b, a[i])) >= 0) insertUnique(i, t, a[i]);
    for (int i = 0; i < 2; ++i)
      if ((t = nearPoint(a, b[i])) >= 0) insertUnique(t, i, b[i]);
    out->coincident = out->count == 2;
  }
  return out->count;
}

int intersectCubics(const DPoint a[4], const DPoint b[4], Intersections* out) {
  *out = Intersections();
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(a[i].x) || !std::isfinite(a[i].y) || !std::isfinite(b[i].x) ||
        !std::isfinite(b[i].y)) {
      return 0;
    }
  }
  CubicIntersector(a, b, out).run();
  return out->count;
}

int intersectCubicLine(const DPoint cubic[4], const DPoint line[2], Intersections* out) {
  DPoint asCubic[4] = {line[0], line[0] + (line[1] - line[0]) * (1.0 / 3),
                       line[0] + (line[1] - line[0]) * (2.0 / 3), line[1]};
  return intersectCubics(cubic, asCubic, out);
}

}  // namespace pathgeom
