#include "vexa/src/gpu/layer_polygon.h"

#include <cmath>

namespace vexa {
namespace {

// Vertices this close to a plane count as lying in it.
constexpr float kSplitThreshold = 0.05f;
constexpr float kNearlyZero = 1.0f / 4096.0f;

Vec3 Sub(const Vec3& a, const Vec3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

}  // namespace

LayerPolygon::LayerPolygon(const Layer* layer, const Rect& rect, const Matrix3D& matrix, int32_t order,
                           int32_t sequence, float alpha, uint8_t aaType, bool groupOpacity)
    : order_(order),
      sequence_(sequence),
      alpha_(alpha),
      aaType_(aaType),
      layer_(layer),
      rect_(rect),
      matrix_(matrix),
      groupOpacity_(groupOpacity) {
  const float corners[4][2] = {
      {rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom}, {rect.left, rect.bottom}};
  for (const auto& corner : corners) {
    Point3 p = matrix.mapPoint(corner[0], corner[1], 0);
    vertices_.push_back({p.x, p.y, p.z});
  }
  computeNormal();
}

LayerPolygon::LayerPolygon(const LayerPolygon& source, std::vector<Vec3> vertices)
    : vertices_(std::move(vertices)),
      normal_(source.normal_),
      order_(source.order_),
      sequence_(source.sequence_),
      isSplit_(true),
      alpha_(source.alpha_),
      aaType_(source.aaType_),
      layer_(source.layer_),
      rect_(source.rect_),
      matrix_(source.matrix_),
      groupOpacity_(source.groupOpacity_) {}

void LayerPolygon::computeNormal() {
  const size_t n = vertices_.size();
  const size_t half = n / 2;
  Vec3 sum = {0, 0, 0};
  for (size_t i = 1; i + half < n; ++i) {
    Vec3 c = Cross(Sub(vertices_[i], vertices_[0]), Sub(vertices_[i + half], vertices_[0]));
    sum = {sum.x + c.x, sum.y + c.y, sum.z + c.z};
  }
  const float length = std::sqrt(Dot(sum, sum));
  if (std::fabs(length) > kNearlyZero && std::fabs(length - 1) > kNearlyZero) {
    sum = {sum.x / length, sum.y / length, sum.z / length};
  }
  normal_ = sum;
}

void LayerPolygon::splitPolygon(std::unique_ptr<LayerPolygon> polygon, std::unique_ptr<LayerPolygon>* front,
                                std::unique_ptr<LayerPolygon>* back, bool* isCoplanar) const {
  if (polygon == nullptr || vertices_.empty()) {
    return;
  }
  const auto& v = polygon->vertices_;
  const size_t m = v.size();
  std::vector<float> d(m);
  bool positive = false;
  bool negative = false;
  for (size_t i = 0; i < m; ++i) {
    d[i] = Dot(Sub(v[i], vertices_[0]), normal_);
    if (d[i] < -kSplitThreshold) {
      negative = true;
    } else if (d[i] > kSplitThreshold) {
      positive = true;
    } else {
      d[i] = 0;
    }
  }
  if (!positive && !negative) {
    *isCoplanar = true;
    const bool notBelow =
        polygon->order_ > order_ || (polygon->order_ == order_ && polygon->sequence_ >= sequence_);
    (notBelow ? *front : *back) = std::move(polygon);
    return;
  }
  *isCoplanar = false;
  if (!positive) {
    *back = std::move(polygon);
    return;
  }
  if (!negative) {
    *front = std::move(polygon);
    return;
  }
  auto prev = [m](size_t i) { return (i + m - 1) % m; };
  size_t b = 0;
  while (!(d[b] > 0)) ++b;
  while (d[prev(b)] > 0) b = prev(b);
  const size_t a = prev(b);
  size_t e = 0;
  while (!(d[e] < 0)) ++e;
  while (d[prev(e)] < 0) e = prev(e);
  const size_t c = prev(e);
  const Vec3 x1 = Lerp(v[a], v[b], d[a] / (d[a] - d[b]));
  const Vec3 x2 = Lerp(v[c], v[e], d[c] / (d[c] - d[e]));
  auto nearly = [](const Vec3& p, const Vec3& q) { return NearlyEqual(p, q); };
  std::vector<Vec3> frontPoints = {x1};
  for (size_t i = b; i != e; i = (i + 1) % m) frontPoints.push_back(v[i]);
  if (!nearly(x2, frontPoints.back())) frontPoints.push_back(x2);
  std::vector<Vec3> backPoints = {x2};
  for (size_t i = e; i != b; i = (i + 1) % m) backPoints.push_back(v[i]);
  if (!nearly(x1, backPoints.back())) backPoints.push_back(x1);
  *front = std::unique_ptr<LayerPolygon>(new LayerPolygon(*polygon, std::move(frontPoints)));
  *back = std::unique_ptr<LayerPolygon>(new LayerPolygon(*polygon, std::move(backPoints)));
}

std::vector<Quad> LayerPolygon::toQuads() const {
  std::vector<Quad> quads;
  const size_t n = vertices_.size();
  Matrix3D inverse;
  if (n < 3 || !matrix_.invert(&inverse)) {
    return quads;
  }
  std::vector<Point> p;
  p.reserve(n);
  for (const auto& vertex : vertices_) {
    Point3 local = inverse.mapPoint(vertex.x, vertex.y, vertex.z);
    p.push_back({local.x, local.y});
  }
  if (n == 3) {
    quads.emplace_back(p[0], p[1], p[2], p[2]);
  } else if (n == 4) {
    quads.emplace_back(p[0], p[1], p[2], p[3]);
  } else {
    size_t i = 3;
    for (; i < n; i += 2) quads.emplace_back(p[0], p[i - 2], p[i - 1], p[i]);
    if (n % 2 == 1) quads.emplace_back(p[0], p[n - 2], p[n - 1], p[n - 1]);
  }
  return quads;
}

}  // namespace vexa
