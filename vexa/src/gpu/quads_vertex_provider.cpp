#include "vexa/src/gpu/quads_vertex_provider.h"

#include <cmath>
#include <cstring>

#include "vexa/src/core/block_allocator.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/color_space_xform_steps.h"
#include "vexa/src/core/vec4.h"
#include "vexa/src/gpu/processor.h"

namespace vexa {
namespace {

// Corner neighbours in strip order: edge k runs from corner k to corner kCcw[k]; at corner i the
// edge arriving is edge kCw[i].
constexpr int kCcw[4] = {1, 3, 0, 2};
constexpr int kCw[4] = {2, 0, 3, 1};
// Edges that do not form corner i.
constexpr int kOther1[4] = {3, 3, 0, 0};
constexpr int kOther2[4] = {1, 2, 1, 2};

constexpr float kTolerance = 0.01f;
constexpr float kParallel = 1e-9f;

Vec4 Ccw(const Vec4& v) {
  return {v[1], v[3], v[0], v[2]};
}
Vec4 Cw(const Vec4& v) {
  return {v[2], v[0], v[3], v[1]};
}

struct Lines {
  Vec4 a, b, c;
};

// Where edge i and edge cw(i) meet once every edge line is moved by its shift (already in c).
void IntersectEdges(const Lines& lines, Vec4* px, Vec4* py) {
  const Vec4& a = lines.a;
  const Vec4& b = lines.b;
  const Vec4& c = lines.c;
  const Vec4 aCw = Cw(a), bCw = Cw(b), cCw = Cw(c);
  const Vec4 den = a * bCw - b * aCw;
  Vec4 x = (b * cCw - c * bCw) / den;
  Vec4 y = (c * aCw - a * cCw) / den;
  // Parallel neighbours: take the next corner's point.
  for (int i = 0; i < 4; ++i) {
    if (std::fabs(den[i]) < kParallel) {
      x[i] = x[kCcw[i]];
      y[i] = y[kCcw[i]];
    }
  }
  float dist1[4], dist2[4];
  bool f1[4], f2[4];
  int flagged = 0;
  bool twice = false;
  for (int i = 0; i < 4; ++i) {
    const int k1 = kOther1[i], k2 = kOther2[i];
    dist1[i] = x[i] * a[k1] + y[i] * b[k1] + c[k1];
    dist2[i] = x[i] * a[k2] + y[i] * b[k2] + c[k2];
    f1[i] = dist1[i] < kTolerance;
    f2[i] = dist2[i] < kTolerance;
    flagged += (f1[i] || f2[i]) ? 1 : 0;
    twice = twice || (f1[i] && f2[i]);
  }
  if (flagged > 0 && !twice && flagged < 4) {
    // The shift turned the quad into a triangle: move the corners that crossed an edge.
    const Point p[4] = {{x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}, {x[3], y[3]}};
    const Point mid0 = {(p[0].x + p[2].x) / 2, (p[0].y + p[2].y) / 2};
    const Point mid1 = {(p[1].x + p[3].x) / 2, (p[1].y + p[3].y) / 2};
    const Point mid2 = {(p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2};
    const Point mid3 = {(p[2].x + p[3].x) / 2, (p[2].y + p[3].y) / 2};
    const float den03 = a[0] * b[3] - a[3] * b[0];
    const bool has03 = std::fabs(den03) > kParallel;
    const Point p03 =
        has03 ? Point{(c[3] * b[0] - b[3] * c[0]) / den03, (a[3] * c[0] - c[3] * a[0]) / den03} : Point{0, 0};
    const float den12 = a[1] * b[2] - a[2] * b[1];
    const bool has12 = std::fabs(den12) > kParallel;
    const Point p12 =
        has12 ? Point{(c[2] * b[1] - b[2] * c[1]) / den12, (a[2] * c[1] - c[2] * a[1]) / den12} : Point{0, 0};
    for (int i = 0; i < 4; ++i) {
      Point q = p[i];
      if (has03 && dist1[i] < -kTolerance) {
        q = p03;
      } else if (dist1[i] >= kTolerance) {
        if (has12 && dist2[i] < -kTolerance) {
          q = p12;
        } else if (dist2[i] < kTolerance) {
          q = i < 2 ? mid2 : mid3;
        }
      } else {
        q = (i == 0 || i == 2) ? mid0 : mid1;
      }
      x[i] = q.x;
      y[i] = q.y;
    }
  }
  *px = x;
  *py = y;
}

}  // namespace

void ComputeAAQuad(const Quad& quad, int32_t aaFlags, Point inner[4], Point outer[4]) {
  const Vec4 X(quad.point(0).x, quad.point(1).x, quad.point(2).x, quad.point(3).x);
  const Vec4 Y(quad.point(0).y, quad.point(1).y, quad.point(2).y, quad.point(3).y);
  const Vec4 ex = Ccw(X) - X;
  const Vec4 ey = Ccw(Y) - Y;
  const Vec4 invLen = 1.0f / Sqrt(ex * ex + ey * ey);
  Vec4 dx = ex * invLen;
  Vec4 dy = ey * invLen;
  const Vec4 cosTheta = dx * Cw(dx) + dy * Cw(dy);
  const Vec4 invSin = 1.0f / Sqrt(Vec4(1.0f) - cosTheta * cosTheta);
  const Vec4 m((aaFlags & 1) ? 0.5f : 0.0f, (aaFlags & 2) ? 0.5f : 0.0f, (aaFlags & 4) ? 0.5f : 0.0f,
               (aaFlags & 8) ? 0.5f : 0.0f);
  const bool degenerate =
      !quad.isRect() && (Any(GreaterEqual(invLen, 100.0f)) || Any(GreaterEqual(Abs(cosTheta), 0.9f)));
  if (!degenerate) {
    // Each corner moves along both of its edges' normals, scaled so that the edge lines move by m.
    const Vec4 ox = invSin * (m * Cw(dx) - Cw(m) * dx);
    const Vec4 oy = invSin * (m * Cw(dy) - Cw(m) * dy);
    const Vec4 ix = X - ox, iy = Y - oy, outX = X + ox, outY = Y + oy;
    for (int i = 0; i < 4; ++i) {
      inner[i] = {ix[i], iy[i]};
      outer[i] = {outX[i], outY[i]};
    }
    return;
  }
  // Short edges borrow the opposite edge's direction, reversed.
  const Vec4 shortEdge = GreaterEqual(invLen, 100.0f);
  const Vec4 oppositeDx(-dx[3], -dx[2], -dx[1], -dx[0]);
  const Vec4 oppositeDy(-dy[3], -dy[2], -dy[1], -dy[0]);
  dx = Select(shortEdge, oppositeDx, dx);
  dy = Select(shortEdge, oppositeDy, dy);
  Lines lines{dy, -dx, dx * Y - dy * X};
  // The interior on the positive side of every edge line.
  if (Any(Less(lines.a * Cw(X) + lines.b * Cw(Y) + lines.c, -kTolerance))) {
    lines = {-lines.a, -lines.b, -lines.c};
  }
  for (int k = 0; k < 4; ++k) {
    const Vec4 distances = Vec4(lines.a[k]) * X + Vec4(lines.b[k]) * Y + Vec4(lines.c[k]);
    if (All(Less(Abs(distances), kTolerance))) {
      // Collapsed onto a line: nothing to anti-alias.
      for (int i = 0; i < 4; ++i) inner[i] = outer[i] = quad.point(i);
      return;
    }
  }
  Vec4 ix, iy, ox, oy;
  IntersectEdges({lines.a, lines.b, lines.c - m}, &ix, &iy);
  IntersectEdges({lines.a, lines.b, lines.c + m}, &ox, &oy);
  for (int i = 0; i < 4; ++i) {
    inner[i] = {ix[i], iy[i]};
    outer[i] = {ox[i], oy[i]};
  }
}

QuadsVertexProvider* QuadsVertexProvider::Make(BlockAllocator* allocator, std::vector<QuadRecord*>* records,
                                               AAType aaType, std::shared_ptr<ColorSpace> dstColorSpace) {
  if (allocator == nullptr || records == nullptr || records->empty()) {
    return nullptr;
  }
  const QuadRecord& first = *records->front();
  bool hasColor = false;
  bool hasUV = false;
  for (size_t i = 1; i < records->size() && !(hasColor && hasUV); ++i) {
    const QuadRecord& record = *(*records)[i];
    hasColor = hasColor || !(record.color == first.color);
    hasUV = hasUV || !(record.viewMatrix == first.viewMatrix);
  }
  auto span = MoveToAllocator(allocator, records);
  if (span.empty()) {
    return nullptr;
  }
  return MakeInAllocator<QuadsVertexProvider>(allocator, allocator->addReference(), span, aaType, hasColor,
                                              hasUV, std::move(dstColorSpace));
}

QuadsVertexProvider::QuadsVertexProvider(std::shared_ptr<BlockAllocator> allocatorRef,
                                         AllocatorSpan<QuadRecord> records, AAType aaType, bool hasColor,
                                         bool hasUV, std::shared_ptr<ColorSpace> dstColorSpace)
    : allocatorRef_(std::move(allocatorRef)),
      records_(records),
      dstColorSpace_(std::move(dstColorSpace)),
      aaType_(aaType),
      hasColor_(hasColor),
      hasUV_(hasUV) {}

size_t QuadsVertexProvider::vertexFloatCount() const {
  const size_t extra = (hasColor_ ? 1 : 0) + (hasUV_ ? 2 : 0);
  if (aaType_ == AAType::Coverage) {
    return (3 + extra) * 8 * records_.count;
  }
  return (2 + extra) * 4 * records_.count;
}

void QuadsVertexProvider::writeVertices(float* vertices) const {
  auto steps = MakeVertexColorSteps(hasColor_, dstColorSpace_);
  const bool coverage = aaType_ == AAType::Coverage;
  size_t index = 0;
  auto write = [&](const Point& device, float coverageValue, const Point& local, uint32_t color) {
    vertices[index++] = device.x;
    vertices[index++] = device.y;
    if (coverage) vertices[index++] = coverageValue;
    if (hasUV_) {
      vertices[index++] = local.x;
      vertices[index++] = local.y;
    }
    if (hasColor_) {
      float packed;
      std::memcpy(&packed, &color, sizeof(float));
      vertices[index++] = packed;
    }
  };
  for (size_t r = 0; r < records_.count; ++r) {
    const QuadRecord& record = records_[r];
    const uint32_t color = hasColor_ ? ToPackedRGBA(record.color, steps.get()) : 0;
    Quad device = record.quad;
    device.transform(record.viewMatrix);
    if (!coverage) {
      for (int i = 0; i < 4; ++i) write(device.point(i), 0, record.quad.point(i), color);
      continue;
    }
    Point inner[4], outer[4];
    ComputeAAQuad(device, record.aaFlags, inner, outer);
    Point innerLocal[4], outerLocal[4];
    if (hasUV_) {
      Matrix inverse;
      const bool invertible =
          record.viewMatrix.isIdentity() ? (inverse = Matrix::I(), true) : record.viewMatrix.invert(&inverse);
      for (int i = 0; i < 4; ++i) {
        innerLocal[i] = invertible ? inverse.mapXY(inner[i].x, inner[i].y) : record.quad.point(i);
        outerLocal[i] = invertible ? inverse.mapXY(outer[i].x, outer[i].y) : record.quad.point(i);
      }
    }
    for (int i = 0; i < 4; ++i) write(inner[i], 1.0f, innerLocal[i], color);
    for (int i = 0; i < 4; ++i) write(outer[i], 0.0f, outerLocal[i], color);
  }
}

}  // namespace vexa
