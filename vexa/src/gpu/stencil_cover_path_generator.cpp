#include "vexa/src/gpu/stencil_cover_path_generator.h"

#include <vector>

#include "vexa/src/core/quad_curve_ops.h"
#include "vexa/src/core/quad_path_iterator.h"

namespace vexa {
namespace {

constexpr float kNearlyZeroSqd = 1e-12f;

float LengthSqd(const Point& p) {
  return p.x * p.x + p.y * p.y;
}

class FanWriter {
 public:
  FanWriter(const Point& pivot, size_t reserveVertices) : pivot_(pivot) {
    vertices_.reserve(reserveVertices * 5);
  }

  void addFan(const Point& a, const Point& b) {
    addVertex(a, 1, 1);
    addVertex(b, 1, 1);
    addVertex(pivot_, 1, 1);
  }

  void addLine(const Point& a, const Point& b) {
    if (LengthSqd(b - a) >= kNearlyZeroSqd) addFan(a, b);
  }

  void addQuad(const Point& p0, const Point& p1, const Point& p2) {
    const Point chord = p2 - p0;
    const Point control = p1 - p0;
    const float cross = chord.x * control.y - chord.y * control.x;
    if (cross * cross >= kNearlyZeroSqd) {
      addVertex(p0, 0, 0);
      addVertex(p1, 0.5f, 0);
      addVertex(p2, 1, 1);
    }
    addLine(p0, p2);
  }

  std::vector<float>& vertices() { return vertices_; }

 private:
  void addVertex(const Point& p, float u, float v) {
    vertices_.insert(vertices_.end(), {p.x, p.y, u, v, 0.0f});
  }

  Point pivot_;
  std::vector<float> vertices_;
};

}  // namespace

std::shared_ptr<StencilCoverPathBuffer> StencilCoverPathGenerator::getData() const {
  if (shape_ == nullptr) return nullptr;
  const Path path = shape_->getPath();
  if (path.isEmpty()) return nullptr;
  const Rect bounds = shape_->getBounds();
  if (!(bounds.right > bounds.left && bounds.bottom > bounds.top)) return nullptr;
  FanWriter writer({(bounds.left + bounds.right) * 0.5f, (bounds.top + bounds.bottom) * 0.5f},
                   static_cast<size_t>(path.countVerbs()) * 16);
  Point start = {};
  Point current = {};
  bool contourOpen = false;
  std::vector<Point> quads;
  // A fill closes every contour, also one that ends without a close.
  auto closeContour = [&] {
    if (contourOpen) writer.addLine(current, start);
    current = start;
    contourOpen = false;
  };
  for (QuadPathIterator iter(path); !iter.done(); iter.next()) {
    const Point* p = iter.points();
    switch (iter.verb()) {
      case PathVerb::Move:
        closeContour();
        start = current = p[0];
        contourOpen = true;
        break;
      case PathVerb::Line:
        writer.addLine(p[0], p[1]);
        current = p[1];
        break;
      case PathVerb::Quad: {
        Point pieces[5];
        const int count = ChopQuadAtMaxCurvature(p, pieces);
        for (int i = 0; i < count; ++i) writer.addQuad(pieces[2 * i], pieces[2 * i + 1], pieces[2 * i + 2]);
        current = p[2];
        break;
      }
      case PathVerb::Cubic:
        quads.clear();
        ConvertCubicToQuads(p, 1.0f, &quads);
        for (size_t i = 0; i + 2 < quads.size(); i += 3) writer.addQuad(quads[i], quads[i + 1], quads[i + 2]);
        current = p[3];
        break;
      case PathVerb::Close:
        closeContour();
        break;
      default:
        break;
    }
  }
  closeContour();
  auto& vertices = writer.vertices();
  if (vertices.empty()) return nullptr;
  auto buffer = std::make_shared<StencilCoverPathBuffer>();
  buffer->vertices = Data::MakeWithCopy(vertices.data(), vertices.size() * sizeof(float));
  buffer->vertexCount = buffer->vertices->size() / 20;
  return buffer;
}

}  // namespace vexa
