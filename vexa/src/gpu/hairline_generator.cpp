#include "vexa/src/gpu/hairline_generator.h"

#include <cmath>
#include <vector>

#include "vexa/src/core/quad_curve_ops.h"
#include "vexa/src/core/quad_path_iterator.h"

namespace vexa {
namespace {

constexpr float kNearlyZeroSqd = 1e-12f;
// Control points closer than a quarter pixel to the chord draw as two lines.
constexpr float kFlatnessSqd = 0.0625f;
// Squared distance (175 pixels) of the control point from the chord below which a curve is drawn
// as one piece.
constexpr float kSubdivisionDistanceSqd = 30625.0f;
constexpr int kMaxSubdivision = 4;
constexpr uint64_t kMaxQuadPieces = 429496729;
constexpr uint64_t kMaxLinePoints = 715827884;

float LengthSqd(const Point& p) {
  return p.x * p.x + p.y * p.y;
}

float Cross(const Point& a, const Point& b) {
  return a.x * b.y - a.y * b.x;
}

struct Curve {
  Point points[3];
  int subdivision = 0;
};

class HairlineCollector {
 public:
  explicit HairlineCollector(bool hasCap) : dotHalfWidth_(hasCap ? 1.0f : 0.0f) {}

  void moveTo(const Point& p) {
    finishContour();
    segmentCount_ = 0;
    isDot_ = false;
    movePoint_ = p;
  }

  void lineTo(const Point& a, const Point& b) {
    addLine(a, b);
    if (segmentCount_ == 0 && LengthSqd(b - a) < kNearlyZeroSqd) markDot(a);
    ++segmentCount_;
  }

  void quadTo(const Point quad[3]) {
    Point pieces[5];
    const int count = ChopQuadAtMaxCurvature(quad, pieces);
    for (int i = 0; i < count; ++i) classify(pieces + 2 * i, i == 0);
    ++segmentCount_;
  }

  void cubicTo(const Point cubic[4]) {
    quads_.clear();
    ConvertCubicToQuads(cubic, 1.0f, &quads_);
    for (size_t i = 0; i + 2 < quads_.size(); i += 3) classify(&quads_[i], i == 0);
    ++segmentCount_;
  }

  void close() {
    if (dotHalfWidth_ <= 0) return;
    if (segmentCount_ == 1 && isDot_) {
      addDot(dotPoint_);
      // The dot is drawn once: finishing the contour later must not add it again.
      isDot_ = false;
    } else if (segmentCount_ == 0) {
      addDot(movePoint_);
    }
  }

  void finishContour() {
    if (dotHalfWidth_ > 0 && segmentCount_ == 1 && isDot_) addDot(dotPoint_);
    isDot_ = false;
  }

  const std::vector<Point>& lines() const { return lines_; }
  const std::vector<Curve>& curves() const { return curves_; }
  uint64_t quadPieceCount() const { return quadPieces_; }

 private:
  void addLine(const Point& a, const Point& b) { lines_.insert(lines_.end(), {a, b}); }
  void addDot(const Point& p) { addLine({p.x - dotHalfWidth_, p.y}, {p.x + dotHalfWidth_, p.y}); }
  void markDot(const Point& p) {
    isDot_ = true;
    dotPoint_ = p;
  }

  void classify(const Point* quad, bool firstPiece) {
    const Point& p0 = quad[0];
    const Point& p1 = quad[1];
    const Point& p2 = quad[2];
    const float firstLength = LengthSqd(p0 - p1);
    const float secondLength = LengthSqd(p1 - p2);
    if (firstLength < kFlatnessSqd || secondLength < kFlatnessSqd ||
        DistanceToLineBetweenSqd(p1, p0, p2) < kFlatnessSqd ||
        DistanceToLineBetweenSqd(p2, p1, p0) < kFlatnessSqd) {
      addLine(p0, p1);
      addLine(p1, p2);
      if (segmentCount_ == 0 && firstPiece && firstLength < kNearlyZeroSqd && secondLength < kNearlyZeroSqd) {
        markDot(p0);
      }
      return;
    }
    Curve curve = {{p0, p1, p2}, 0};
    const float d = DistanceToLineBetweenSqd(p1, p0, p2);
    if (d > kSubdivisionDistanceSqd) {
      int exponent = 0;
      std::frexp(d / kSubdivisionDistanceSqd, &exponent);
      curve.subdivision = std::clamp(exponent, 0, kMaxSubdivision);
    }
    quadPieces_ += static_cast<uint64_t>(1) << curve.subdivision;
    curves_.push_back(curve);
  }

  float dotHalfWidth_ = 0;
  int segmentCount_ = 0;
  bool isDot_ = false;
  Point dotPoint_ = {};
  Point movePoint_ = {};
  std::vector<Point> lines_;
  std::vector<Curve> curves_;
  std::vector<Point> quads_;
  uint64_t quadPieces_ = 0;
};

void WriteLine(const Point& a, const Point& b, float* vertices) {
  Point vec = b - a;
  const float lengthSqd = LengthSqd(vec);
  if (!vec.setLength(0.5f)) {
    std::fill(vertices, vertices + 18, 0.0f);
    return;
  }
  const Point ortho = {2 * vec.y, -2 * vec.x};
  Point inner[2];
  float coverage = 1;
  if (lengthSqd >= 1) {
    inner[0] = a + vec;
    inner[1] = b - vec;
  } else {
    inner[0] = b - vec;
    inner[1] = a + vec;
    coverage = std::sqrt(lengthSqd);
  }
  const Point outer[4] = {a - vec + ortho, b + vec + ortho, a - vec - ortho, b + vec - ortho};
  const float values[18] = {inner[0].x, inner[0].y, coverage, inner[1].x, inner[1].y, coverage,
                            outer[0].x, outer[0].y, 0,        outer[1].x, outer[1].y, 0,
                            outer[2].x, outer[2].y, 0,        outer[3].x, outer[3].y, 0};
  std::copy(values, values + 18, vertices);
}

// Five vertices of 6 floats; false when the piece has no direction at all.
bool WriteQuad(const Point& a, const Point& b, const Point& c, float* vertices) {
  Point ab = b - a;
  Point cb = b - c;
  const bool abValid = ab.normalize();
  const bool cbValid = cb.normalize();
  if (!abValid && !cbValid) return false;
  if (!abValid) ab = cb;
  if (!cbValid) cb = ab;
  const Point ac = c - a;
  const Point abNormal = Cross(ab, ac) < 0 ? Point{-ab.y, ab.x} : Point{ab.y, -ab.x};
  const Point cbNormal = Cross(ac, cb) < 0 ? Point{-cb.y, cb.x} : Point{cb.y, -cb.x};
  const Point a0 = a + abNormal;
  const Point a1 = a - abNormal;
  const Point c0 = c + cbNormal;
  const Point c1 = c - cbNormal;
  Point b0;
  const float inverseCross = 1.0f / Cross(ab, cb);
  if (std::isfinite(inverseCross)) {
    const float t = Cross(c0 - a0, cb) * inverseCross;
    b0 = a0 + ab * t;
  } else {
    b0 = {(a0.x + c0.x) * 0.5f, (a0.y + c0.y) * 0.5f};
  }
  const Point positions[5] = {a0, a1, b0, c0, c1};
  for (int i = 0; i < 5; ++i) {
    float* vertex = vertices + 6 * i;
    vertex[0] = positions[i].x;
    vertex[1] = positions[i].y;
  }
  const Point quad[3] = {a, b, c};
  QuadUVMatrix(quad).apply(vertices, 5, 6 * sizeof(float), 2 * sizeof(float));
  return true;
}

}  // namespace

bool HairlineGenerator::shouldRunAsync() const {
  if (shape_ == nullptr) return false;
  const Shape* plain = shape_.get();
  if (auto matrixShape = Shape::AsMatrixShape(shape_)) plain = matrixShape->shape().get();
  if (plain->isPlainPath()) return plain->getPath().countVerbs() > 32;
  return true;
}

std::shared_ptr<HairlineBuffer> HairlineGenerator::getData() const {
  if (shape_ == nullptr) return nullptr;
  const Path path = shape_->getPath();
  HairlineCollector collector(hasCap_);
  for (QuadPathIterator iter(path); !iter.done(); iter.next()) {
    const Point* p = iter.points();
    switch (iter.verb()) {
      case PathVerb::Move:
        collector.moveTo(p[0]);
        break;
      case PathVerb::Line:
        collector.lineTo(p[0], p[1]);
        break;
      case PathVerb::Quad:
        collector.quadTo(p);
        break;
      case PathVerb::Cubic:
        collector.cubicTo(p);
        break;
      case PathVerb::Close:
        collector.close();
        break;
      default:
        break;
    }
  }
  collector.finishContour();
  const auto& lines = collector.lines();
  if (collector.quadPieceCount() > kMaxQuadPieces || lines.size() >= kMaxLinePoints) return nullptr;
  auto buffer = std::make_shared<HairlineBuffer>();
  if (!lines.empty()) {
    std::vector<float> vertices(lines.size() / 2 * 18);
    for (size_t i = 0; i < lines.size() / 2; ++i)
      WriteLine(lines[2 * i], lines[2 * i + 1], &vertices[i * 18]);
    buffer->lineVertices = Data::MakeWithCopy(vertices.data(), vertices.size() * sizeof(float));
  }
  if (collector.quadPieceCount() > 0) {
    std::vector<float> vertices(collector.quadPieceCount() * 30, 0.0f);
    size_t slot = 0;
    for (const auto& curve : collector.curves()) {
      Point rest[3] = {curve.points[0], curve.points[1], curve.points[2]};
      for (int k = 1 << curve.subdivision; k >= 2; --k) {
        Point halves[5];
        ChopQuadAt(rest, halves, 1.0f / static_cast<float>(k));
        if (WriteQuad(halves[0], halves[1], halves[2], &vertices[slot * 30])) ++slot;
        rest[0] = halves[2];
        rest[1] = halves[3];
        rest[2] = halves[4];
      }
      if (WriteQuad(rest[0], rest[1], rest[2], &vertices[slot * 30])) ++slot;
    }
    buffer->quadVertices = Data::MakeWithCopy(vertices.data(), vertices.size() * sizeof(float));
  }
  return buffer;
}

}  // namespace vexa
