#include "pathgeom/path_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "pathgeom/curves.h"

// Boolean operations on paths.
//
// Both operands are flattened into polygons (curves within a tolerance), every crossing between
// edges is found and the edges are split there, with all vertices snapped to a fine grid so that
// equal points are exactly equal. Each resulting edge learns the winding number of both operands
// on its two sides from a ray cast; an edge is kept when the operation's result differs across
// it. The kept edges, oriented with the result on one side, are linked into contours. Runs of
// edges that come from one source curve are turned back into that curve (chopped between the run's
// parameters), so curved inputs give curved outputs.

namespace pathgeom {
namespace {

// ---- source curves

struct SourceCurve {
    Verb type;
    Point pts[4];
    float weight;
};

struct Edge {
    DPoint a, b;
    int operand;  // 0 or 1
    int curve;    // index into the source curves, -1 for a straight source segment
    double t0, t1;  // curve parameters at a and b
};

constexpr int kMaxSegmentsPerCurve = 256;

int segmentsForQuad(const Point p[3], double tol) {
    double dx = p[0].x - 2.0 * p[1].x + p[2].x, dy = p[0].y - 2.0 * p[1].y + p[2].y;
    double dd = std::sqrt(dx * dx + dy * dy);
    double n = std::ceil(std::sqrt(dd / (4 * tol)));
    return static_cast<int>(std::clamp(n, 1.0, double(kMaxSegmentsPerCurve)));
}

int segmentsForCubic(const Point p[4], double tol) {
    double d1x = p[0].x - 2.0 * p[1].x + p[2].x, d1y = p[0].y - 2.0 * p[1].y + p[2].y;
    double d2x = p[1].x - 2.0 * p[2].x + p[3].x, d2y = p[1].y - 2.0 * p[2].y + p[3].y;
    double dd = std::max(std::sqrt(d1x * d1x + d1y * d1y), std::sqrt(d2x * d2x + d2y * d2y));
    double n = std::ceil(std::sqrt(0.75 * dd / tol));
    return static_cast<int>(std::clamp(n, 1.0, double(kMaxSegmentsPerCurve)));
}

DPoint evalCurve(const SourceCurve& c, double t) {
    float tf = static_cast<float>(t);
    if (t <= 0) return DPoint(c.pts[0]);
    switch (c.type) {
        case Verb::Quad:
            if (t >= 1) return DPoint(c.pts[2]);
            return DPoint(evalQuadAt(c.pts, tf));
        case Verb::Conic:
            if (t >= 1) return DPoint(c.pts[2]);
            return DPoint(Conic(c.pts, c.weight).evalAt(tf));
        case Verb::Cubic:
            if (t >= 1) return DPoint(c.pts[3]);
            return DPoint(evalCubicAt(c.pts, tf));
        default:
            return DPoint(c.pts[t >= 1 ? 1 : 0]);
    }
}

// Conic flattening count: from the quadratic count of its hull, grown with the weight.
int segmentsForConic(const Point p[3], float w, double tol) {
    int n = segmentsForQuad(p, tol);
    if (w > 1) n = static_cast<int>(std::min<double>(kMaxSegmentsPerCurve, n * std::sqrt(double(w)) + 1));
    return std::max(n, 2);
}

class Flattener {
public:
    Flattener(double tol, std::vector<SourceCurve>* curves, std::vector<Edge>* edges)
        : tol_(tol), curves_(curves), edges_(edges) {}

    void add(const Path& path, int operand) {
        // Every contour is closed for filling.
        PathIter iter(path, true);
        Point pts[4];
        for (Verb v; (v = iter.next(pts)) != Verb::Done;) {
            switch (v) {
                case Verb::Line:
                    addEdge(DPoint(pts[0]), DPoint(pts[1]), operand, -1, 0, 1);
                    break;
                case Verb::Quad:
                case Verb::Conic:
                case Verb::Cubic: {
                    SourceCurve c{v, {pts[0], pts[1], pts[2], pts[3]}, v == Verb::Conic ? iter.conicWeight() : 1};
                    int n = v == Verb::Quad    ? segmentsForQuad(pts, tol_)
                            : v == Verb::Conic ? segmentsForConic(pts, c.weight, tol_)
                                               : segmentsForCubic(pts, tol_);
                    int id = static_cast<int>(curves_->size());
                    curves_->push_back(c);
                    DPoint prev = DPoint(pts[0]);
                    double prevT = 0;
                    for (int i = 1; i <= n; ++i) {
                        double t = double(i) / n;
                        DPoint p = evalCurve(c, t);
                        addEdge(prev, p, operand, id, prevT, t);
                        prev = p;
                        prevT = t;
                    }
                    break;
                }
                default:
                    break;
            }
        }
    }

private:
    void addEdge(DPoint a, DPoint b, int operand, int curve, double t0, double t1) {
        edges_->push_back({a, b, operand, curve, t0, t1});
    }

    double tol_;
    std::vector<SourceCurve>* curves_;
    std::vector<Edge>* edges_;
};

// ---- snapping and splitting

struct Grid {
    double step = 1;
    double inv = 1;
    double snap(double v) const { return std::nearbyint(v * inv) * step; }
    DPoint snap(DPoint p) const { return {snap(p.x), snap(p.y)}; }
};

struct SplitPoint {
    double s;  // position along the edge, 0 to 1
    DPoint p;
};

// Intersects every pair of edges whose boxes overlap; collects the points where each must be split.
// Returns whether any split inside an edge was found.
bool findSplits(const std::vector<Edge>& edges, const Grid& grid, std::vector<std::vector<SplitPoint>>* splits) {
    const size_t n = edges.size();
    splits->assign(n, {});
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    auto minX = [&](uint32_t i) { return std::min(edges[i].a.x, edges[i].b.x); };
    auto maxX = [&](uint32_t i) { return std::max(edges[i].a.x, edges[i].b.x); };
    std::sort(order.begin(), order.end(), [&](uint32_t l, uint32_t r) { return minX(l) < minX(r); });
    bool any = false;
    auto addSplit = [&](uint32_t e, DPoint p) {
        const Edge& E = edges[e];
        if (p == E.a || p == E.b) return;
        DPoint d = E.b - E.a;
        double len2 = dot(d, d);
        double s = len2 > 0 ? dot(p - E.a, d) / len2 : 0;
        if (!(s > 0 && s < 1)) return;
        (*splits)[e].push_back({s, p});
        any = true;
    };
    for (size_t oi = 0; oi < n; ++oi) {
        const uint32_t i = order[oi];
        const Edge& A = edges[i];
        const double aMaxX = maxX(i);
        const double aMinY = std::min(A.a.y, A.b.y), aMaxY = std::max(A.a.y, A.b.y);
        for (size_t oj = oi + 1; oj < n; ++oj) {
            const uint32_t j = order[oj];
            if (minX(j) > aMaxX) break;
            const Edge& B = edges[j];
            if (std::max(B.a.y, B.b.y) < aMinY || std::min(B.a.y, B.b.y) > aMaxY) continue;
            DPoint r = A.b - A.a, s = B.b - B.a;
            DPoint qp = B.a - A.a;
            double denom = cross(r, s);
            double rr = dot(r, r), ss = dot(s, s);
            if (rr == 0 || ss == 0) continue;
            // Collinearity measured against the lengths, so the test scales with the input.
            double scale = std::sqrt(rr * ss);
            if (std::fabs(denom) <= 1e-12 * scale) {
                // Parallel: only collinear overlaps matter. Split each at the other's ends.
                double dist = std::fabs(cross(qp, r)) / std::sqrt(rr);
                if (dist > grid.step) continue;
                addSplit(i, B.a);
                addSplit(i, B.b);
                addSplit(j, A.a);
                addSplit(j, A.b);
                continue;
            }
            double t = cross(qp, s) / denom;
            double u = cross(qp, r) / denom;
            const double eps = 1e-12;
            if (t < -eps || t > 1 + eps || u < -eps || u > 1 + eps) {
                // An end lying on the other edge within the grid still splits it.
                continue;
            }
            DPoint p = grid.snap(A.a + r * std::clamp(t, 0.0, 1.0));
            // Ends that touch the other edge split it at the end point itself.
            if (t <= eps) p = A.a;
            else if (t >= 1 - eps) p = A.b;
            else if (u <= eps) p = B.a;
            else if (u >= 1 - eps) p = B.b;
            addSplit(i, p);
            addSplit(j, p);
        }
    }
    return any;
}

std::vector<Edge> applySplits(const std::vector<Edge>& edges, std::vector<std::vector<SplitPoint>>& splits) {
    std::vector<Edge> out;
    out.reserve(edges.size() * 2);
    for (size_t i = 0; i < edges.size(); ++i) {
        const Edge& E = edges[i];
        auto& sp = splits[i];
        if (sp.empty()) {
            out.push_back(E);
            continue;
        }
        std::sort(sp.begin(), sp.end(), [](const SplitPoint& l, const SplitPoint& r) { return l.s < r.s; });
        DPoint prev = E.a;
        double prevT = E.t0;
        for (const auto& s : sp) {
            if (s.p == prev) continue;
            double t = E.t0 + (E.t1 - E.t0) * s.s;
            out.push_back({prev, s.p, E.operand, E.curve, prevT, t});
            prev = s.p;
            prevT = t;
        }
        if (prev != E.b) out.push_back({prev, E.b, E.operand, E.curve, prevT, E.t1});
    }
    return out;
}

// ---- unique edges with winding contributions

struct PointHash {
    size_t operator()(const DPoint& p) const {
        uint64_t a, b;
        std::memcpy(&a, &p.x, 8);
        std::memcpy(&b, &p.y, 8);
        return std::hash<uint64_t>()(a * 0x9E3779B97F4A7C15ull ^ b);
    }
};

struct UEdge {
    int u, v;        // vertex ids, u < v
    int wind[2];     // summed direction of the operand edges (u->v counts +1)
    int curve;
    double tu, tv;   // curve parameters at u and v
    bool keep = false;
    bool reversed = false;  // output direction is v -> u
    bool used = false;
};

bool fillOf(int w, FillType ft) {
    bool in = isEvenOdd(ft) ? (w & 1) != 0 : w != 0;
    return in != isInverse(ft);
}

bool combine(bool a, bool b, PathOp op) {
    switch (op) {
        case PathOp::Difference: return a && !b;
        case PathOp::Intersect: return a && b;
        case PathOp::Union: return a || b;
        case PathOp::XOR: return a != b;
        case PathOp::ReverseDifference: return b && !a;
    }
    return false;
}

// Spatial bands of edges for the ray casts.
class BandIndex {
public:
    BandIndex(const std::vector<UEdge>& edges, const std::vector<DPoint>& pts, bool alongY)
        : edges_(edges), pts_(pts), alongY_(alongY) {
        double lo = INFINITY, hi = -INFINITY;
        for (const auto& p : pts) {
            lo = std::min(lo, coord(p));
            hi = std::max(hi, coord(p));
        }
        lo_ = lo;
        size_t n = std::max<size_t>(1, std::min<size_t>(4096, edges.size() / 4 + 1));
        bands_.assign(n, {});
        width_ = (hi - lo) / n;
        if (!(width_ > 0)) width_ = 1;
        for (size_t i = 0; i < edges.size(); ++i) {
            double c0 = coord(pts[edges[i].u]), c1 = coord(pts[edges[i].v]);
            size_t b0 = band(std::min(c0, c1)), b1 = band(std::max(c0, c1));
            for (size_t b = b0; b <= b1; ++b) bands_[b].push_back(static_cast<uint32_t>(i));
        }
    }
    const std::vector<uint32_t>& at(double c) const { return bands_[band(c)]; }

private:
    double coord(const DPoint& p) const { return alongY_ ? p.y : p.x; }
    size_t band(double c) const {
        double f = (c - lo_) / width_;
        if (!(f > 0)) return 0;
        return std::min(bands_.size() - 1, static_cast<size_t>(f));
    }

    const std::vector<UEdge>& edges_;
    const std::vector<DPoint>& pts_;
    bool alongY_;
    double lo_ = 0, width_ = 1;
    std::vector<std::vector<uint32_t>> bands_;
};

// Winding numbers of both operands at m, by a ray toward -x (horizontal) or -y (vertical), not
// counting edge `skip`.
void windingAt(const std::vector<UEdge>& edges, const std::vector<DPoint>& pts, const BandIndex& index, DPoint m,
               bool horizontal, size_t skip, int w[2]) {
    w[0] = w[1] = 0;
    const auto& cands = index.at(horizontal ? m.y : m.x);
    for (uint32_t i : cands) {
        if (i == skip) continue;
        const UEdge& e = edges[i];
        DPoint a = pts[e.u], b = pts[e.v];
        if (horizontal) {
            // Half-open in y so a ray through a vertex counts it once.
            bool up = a.y <= m.y && b.y > m.y;
            bool down = b.y <= m.y && a.y > m.y;
            if (!up && !down) continue;
            double x = a.x + (m.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (!(x < m.x)) continue;
            int s = b.y > a.y ? 1 : -1;
            w[0] += s * e.wind[0];
            w[1] += s * e.wind[1];
        } else {
            bool right = a.x <= m.x && b.x > m.x;
            bool left = b.x <= m.x && a.x > m.x;
            if (!right && !left) continue;
            double y = a.y + (m.x - a.x) * (b.y - a.y) / (b.x - a.x);
            if (!(y < m.y)) continue;
            int s = b.x > a.x ? -1 : 1;
            w[0] += s * e.wind[0];
            w[1] += s * e.wind[1];
        }
    }
}

// ---- rebuilding output

class OutputBuilder {
public:
    OutputBuilder(const std::vector<SourceCurve>& curves, Path* out) : curves_(curves), out_(out) {}

    // One closed loop of vertices with, per edge, its curve and parameters.
    struct LoopEdge {
        DPoint a, b;
        int curve;
        double ta, tb;
    };

    void addLoop(std::vector<LoopEdge>& loop) {
        if (loop.size() < 2) return;
        // Start at a boundary between runs so no curve run wraps around the start.
        size_t start = 0;
        for (size_t i = 0; i < loop.size(); ++i) {
            const LoopEdge& prev = loop[(i + loop.size() - 1) % loop.size()];
            if (!continues(prev, loop[i])) {
                start = i;
                break;
            }
        }
        std::rotate(loop.begin(), loop.begin() + start, loop.end());
        out_->moveTo(loop[0].a.toPoint());
        size_t i = 0;
        while (i < loop.size()) {
            size_t j = i + 1;
            if (loop[i].curve >= 0) {
                while (j < loop.size() && continues(loop[j - 1], loop[j])) ++j;
            }
            if (loop[i].curve >= 0 && (j - i > 1 || curveSpanWorthKeeping(loop[i]))) {
                emitCurve(loop[i].curve, loop[i].ta, loop[j - 1].tb, loop[i].a, loop[j - 1].b);
            } else {
                for (size_t k = i; k < j; ++k) lineTo(loop[k].b);
            }
            i = j;
        }
        out_->close();
    }

private:
    static bool continues(const LoopEdge& a, const LoopEdge& b) {
        if (a.curve < 0 || a.curve != b.curve || a.tb != b.ta) return false;
        // The parameter must keep running the same way.
        return (a.tb - a.ta) * (b.tb - b.ta) > 0;
    }
    static bool curveSpanWorthKeeping(const LoopEdge&) { return true; }

    void lineTo(DPoint p) { out_->lineTo(p.toPoint()); }

    // The piece of a source curve between two parameters, with its ends moved onto the loop's
    // vertices (they differ by at most the flattening tolerance).
    void emitCurve(int id, double t0, double t1, DPoint a, DPoint b) {
        const SourceCurve& c = curves_[id];
        bool rev = t1 < t0;
        float lo = static_cast<float>(std::min(t0, t1)), hi = static_cast<float>(std::max(t0, t1));
        Point pa = a.toPoint(), pb = b.toPoint();
        switch (c.type) {
            case Verb::Quad: {
                Point q[3];
                subQuad(c.pts, lo, hi, q);
                if (rev) std::swap(q[0], q[2]);
                out_->quadTo(q[1] + ((pa - q[0]) + (pb - q[2])) * 0.5f, pb);
                break;
            }
            case Verb::Conic: {
                Conic k;
                Conic(c.pts, c.weight).chopAt(lo, hi, &k);
                if (!areFinite(k.pts, 3) || !std::isfinite(k.w)) {
                    out_->lineTo(pb);
                    break;
                }
                if (rev) std::swap(k.pts[0], k.pts[2]);
                out_->conicTo(k.pts[1] + ((pa - k.pts[0]) + (pb - k.pts[2])) * 0.5f, pb, k.w);
                break;
            }
            case Verb::Cubic: {
                Point q[4];
                subCubic(c.pts, lo, hi, q);
                if (rev) {
                    std::swap(q[0], q[3]);
                    std::swap(q[1], q[2]);
                }
                out_->cubicTo(q[1] + (pa - q[0]), q[2] + (pb - q[3]), pb);
                break;
            }
            default:
                out_->lineTo(pb);
                break;
        }
    }

    static void subQuad(const Point src[3], float t0, float t1, Point dst[3]) {
        Point tmp[5], tmp2[5];
        const Point* base = src;
        if (t0 > 0) {
            chopQuadAt(src, tmp, t0);
            base = tmp + 2;
            t1 = (t1 - t0) / (1 - t0);
        }
        if (t1 < 1) {
            chopQuadAt(base, tmp2, t1);
            std::copy(tmp2, tmp2 + 3, dst);
        } else {
            std::copy(base, base + 3, dst);
        }
    }

    static void subCubic(const Point src[4], float t0, float t1, Point dst[4]) {
        Point tmp[7], tmp2[7];
        const Point* base = src;
        if (t0 > 0) {
            chopCubicAt(src, tmp, t0);
            base = tmp + 3;
            t1 = (t1 - t0) / (1 - t0);
        }
        if (t1 < 1) {
            chopCubicAt(base, tmp2, t1);
            std::copy(tmp2, tmp2 + 4, dst);
        } else {
            std::copy(base, base + 4, dst);
        }
    }

    const std::vector<SourceCurve>& curves_;
    Path* out_;
};

bool gOutInverse(PathOp op, bool oneInverse, bool twoInverse) {
    return combine(oneInverse, twoInverse, op);
}

bool runOp(const Path& one, const Path& two, PathOp op, Path* result) {
    if (!one.isFinite() || !two.isFinite()) return false;
    const bool outInverse = gOutInverse(op, one.isInverseFillType(), two.isInverseFillType());

    // Tolerance and grid follow the size of the input.
    Rect b1 = one.getBounds(), b2 = two.getBounds();
    double maxAbs = 1;
    for (float v : {b1.left, b1.top, b1.right, b1.bottom, b2.left, b2.top, b2.right, b2.bottom})
        maxAbs = std::max(maxAbs, double(std::fabs(v)));
    if (maxAbs > 1e15) return false;
    double extent = std::max({double(b1.width()), double(b1.height()), double(b2.width()), double(b2.height()), 1e-6});
    const double tol = std::clamp(extent * 2e-4, 1e-4, 0.05);
    Grid grid;
    grid.step = std::ldexp(1.0, std::ilogb(maxAbs) - 36);
    grid.inv = 1 / grid.step;

    std::vector<SourceCurve> curves;
    std::vector<Edge> edges;
    Flattener flat(tol, &curves, &edges);
    flat.add(one, 0);
    flat.add(two, 1);
    for (auto& e : edges) {
        e.a = grid.snap(e.a);
        e.b = grid.snap(e.b);
    }
    edges.erase(std::remove_if(edges.begin(), edges.end(), [](const Edge& e) { return e.a == e.b; }), edges.end());
    constexpr size_t kMaxEdges = 400000;
    if (edges.size() > kMaxEdges) return false;

    std::vector<std::vector<SplitPoint>> splits;
    for (int round = 0; round < 6; ++round) {
        if (!findSplits(edges, grid, &splits)) break;
        edges = applySplits(edges, splits);
        if (edges.size() > kMaxEdges * 4) return false;
    }

    // Vertices and unique edges.
    std::unordered_map<DPoint, int, PointHash> ids;
    std::vector<DPoint> pts;
    auto idOf = [&](DPoint p) {
        auto [it, inserted] = ids.try_emplace(p, static_cast<int>(pts.size()));
        if (inserted) pts.push_back(p);
        return it->second;
    };
    std::unordered_map<uint64_t, size_t> edgeIds;
    std::vector<UEdge> uedges;
    for (const Edge& e : edges) {
        int a = idOf(e.a), b = idOf(e.b);
        if (a == b) continue;
        int u = std::min(a, b), v = std::max(a, b);
        uint64_t key = (uint64_t(uint32_t(u)) << 32) | uint32_t(v);
        auto [it, inserted] = edgeIds.try_emplace(key, uedges.size());
        if (inserted) {
            UEdge ue{u, v, {0, 0}, e.curve, a == u ? e.t0 : e.t1, a == u ? e.t1 : e.t0};
            uedges.push_back(ue);
        }
        UEdge& ue = uedges[it->second];
        ue.wind[e.operand] += (a == u) ? 1 : -1;
        // Overlapping pieces of two sources keep the first source's curve: both follow it.
    }

    BandIndex byY(uedges, pts, true), byX(uedges, pts, false);
    const FillType f1 = one.getFillType(), f2 = two.getFillType();
    size_t kept = 0;
    for (size_t i = 0; i < uedges.size(); ++i) {
        UEdge& e = uedges[i];
        if (e.wind[0] == 0 && e.wind[1] == 0) continue;
        DPoint a = pts[e.u], b = pts[e.v];
        DPoint m = (a + b) * 0.5;
        bool horizontal = a.y != b.y;  // the ray direction: along x unless the edge is horizontal
        int w[2];
        windingAt(uedges, pts, horizontal ? byY : byX, m, horizontal, i, w);
        // Side 0: toward -x (or -y); side 1: the other side, across this edge.
        int s = horizontal ? (b.y > a.y ? 1 : -1) : (b.x > a.x ? -1 : 1);
        int w1[2] = {w[0] + s * e.wind[0], w[1] + s * e.wind[1]};
        bool in0 = combine(fillOf(w[0], f1), fillOf(w[1], f2), op) != outInverse;
        bool in1 = combine(fillOf(w1[0], f1), fillOf(w1[1], f2), op) != outInverse;
        if (in0 == in1) continue;
        e.keep = true;
        ++kept;
        // Orient with the bounded region on the right-hand side (y down).
        if (horizontal) {
            // in0 is the smaller-x side: walk downward (dy > 0) to have it on the right.
            bool wantDown = in0;
            e.reversed = (b.y > a.y) != wantDown;
        } else {
            // in0 is the side above (smaller y): walk toward -x to have it on the right.
            bool wantRight = !in0;
            e.reversed = (b.x > a.x) != wantRight;
        }
    }

    // Link into loops.
    std::vector<std::vector<uint32_t>> outgoing(pts.size());
    for (size_t i = 0; i < uedges.size(); ++i) {
        const UEdge& e = uedges[i];
        if (!e.keep) continue;
        outgoing[e.reversed ? e.v : e.u].push_back(static_cast<uint32_t>(i));
    }
    Path out;
    out.setFillType(outInverse ? FillType::InverseEvenOdd : FillType::EvenOdd);
    OutputBuilder builder(curves, &out);
    auto from = [&](const UEdge& e) { return e.reversed ? e.v : e.u; };
    auto to = [&](const UEdge& e) { return e.reversed ? e.u : e.v; };
    std::vector<OutputBuilder::LoopEdge> loop;
    for (size_t i = 0; i < uedges.size(); ++i) {
        if (!uedges[i].keep || uedges[i].used) continue;
        loop.clear();
        size_t cur = i;
        const int startV = from(uedges[i]);
        for (size_t guard = 0; guard <= kept; ++guard) {
            UEdge& e = uedges[cur];
            e.used = true;
            int f = from(e), t = to(e);
            double tf = e.reversed ? e.tv : e.tu, tt = e.reversed ? e.tu : e.tv;
            loop.push_back({pts[f], pts[t], e.curve, tf, tt});
            if (t == startV) break;
            // Next: the unused outgoing edge turning most to the right from the incoming direction.
            DPoint din = pts[t] - pts[f];
            double inAngle = std::atan2(din.y, din.x);
            size_t best = SIZE_MAX;
            double bestTurn = INFINITY;
            for (uint32_t cand : outgoing[t]) {
                if (uedges[cand].used) continue;
                DPoint d = pts[to(uedges[cand])] - pts[t];
                double turn = std::atan2(d.y, d.x) - inAngle;
                while (turn <= -M_PI) turn += 2 * M_PI;
                while (turn > M_PI) turn -= 2 * M_PI;
                // y down: a right turn is a positive angle.
                double score = -turn;
                if (score < bestTurn) {
                    bestTurn = score;
                    best = cand;
                }
            }
            if (best == SIZE_MAX) break;
            cur = best;
        }
        builder.addLoop(loop);
    }
    *result = std::move(out);
    return true;
}

}  // namespace

bool Op(const Path& one, const Path& two, PathOp op, Path* result) {
    if (!result) return false;
    Path tmp;
    if (!runOp(one, two, op, &tmp)) return false;
    *result = std::move(tmp);
    return true;
}

bool Simplify(const Path& path, Path* result) {
    if (!result) return false;
    // The union with an empty path resolves the path's own overlaps under its fill type.
    Path empty;
    Path tmp;
    if (!runOp(path, empty, PathOp::Union, &tmp)) return false;
    *result = std::move(tmp);
    return true;
}

void OpBuilder::add(const Path& path, PathOp op) {
    if (failed_) return;
    if (!started_) {
        acc_ = path;
        started_ = true;
        return;
    }
    Path r;
    if (!Op(acc_, path, op, &r)) {
        failed_ = true;
        return;
    }
    acc_ = std::move(r);
}

bool OpBuilder::resolve(Path* result) {
    if (!result || failed_) return false;
    if (!started_) {
        result->reset();
        return true;
    }
    if (!Simplify(acc_, result)) return false;
    *this = OpBuilder();
    return true;
}

}  // namespace pathgeom
