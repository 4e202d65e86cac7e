#include "vexa/src/gpu/rrects_vertex_provider.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vexa/src/core/block_allocator.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/color_space_xform_steps.h"
#include "vexa/src/core/image_info.h"
#include "vexa/src/gpu/quad.h"

namespace vexa {
namespace {

constexpr float kMaxReciprocal = 1e6f;
constexpr float kTinyOffset = 1.0f / 4096.0f;

float Reciprocal(float radius) {
  return radius == 0 ? kMaxReciprocal : 1.0f / radius;
}

// A record in its own scaled frame: lengths are device pixels along the shape's axes and
// `matrix` places the frame's points in device space.
struct RecordFrame {
  Matrix matrix;
  RRect rRect;
  Rect bounds;  // the outer rectangle (outset by the half stroke when stroked)
  float hx = 0;
  float hy = 0;
  bool stroked = false;
  float colorWord = 0;
};

RecordFrame MakeFrame(const RRectRecord& record, const Stroke* stroke, const ColorSpaceXformSteps* steps,
                      bool hasColor) {
  RecordFrame frame;
  auto scales = record.viewMatrix.getAxisScales();
  float sx = scales.x > 0 && std::isfinite(scales.x) ? scales.x : 1.0f;
  float sy = scales.y > 0 && std::isfinite(scales.y) ? scales.y : 1.0f;
  frame.rRect = record.rRect;
  frame.rRect.scale(sx, sy);
  frame.matrix = record.viewMatrix;
  frame.matrix.preScale(1.0f / sx, 1.0f / sy);
  if (stroke != nullptr) {
    float width = stroke->width > 0 ? stroke->width : 1.0f / std::max(sx, sy);
    frame.hx = sx * 0.5f * width;
    frame.hy = sy * 0.5f * width;
    frame.stroked = true;
  }
  frame.bounds = frame.rRect.rect;
  frame.bounds.outset(frame.hx, frame.hy);
  if (hasColor) {
    uint32_t packed = ToPackedRGBA(record.color, steps);
    std::memcpy(&frame.colorWord, &packed, sizeof(float));
  }
  return frame;
}

class VertexWriter {
 public:
  explicit VertexWriter(float* vertices) : cursor_(vertices) {}
  void position(const Matrix& matrix, float x, float y) {
    auto point = matrix.mapXY(x, y);
    *cursor_++ = point.x;
    *cursor_++ = point.y;
  }
  void write(float a) { *cursor_++ = a; }
  void write(float a, float b) {
    *cursor_++ = a;
    *cursor_++ = b;
  }
  void write(float a, float b, float c, float d) {
    write(a, b);
    write(c, d);
  }

 private:
  float* cursor_;
};

// Without anti-aliasing, per-corner radii or not: one quad per record; the fragment shader tests
// the rounded outline in the record's frame.
template <bool Complex>
class NonAARRectsVertexProvider final : public RRectsVertexProvider {
 public:
  explicit NonAARRectsVertexProvider(Params params) : RRectsVertexProvider(std::move(params)) {}

  bool isComplex() const override { return Complex; }
  size_t floatsPerVertex() const override {
    return (Complex ? 16 : 10) + (hasColor() ? 1 : 0) + (hasStroke() ? 2 : 0);
  }

  void writeVertices(float* vertices) const override {
    auto steps = MakeVertexColorSteps(hasColor(), dstColorSpace_);
    VertexWriter writer(vertices);
    for (size_t i = 0; i < rects_.count; ++i) {
      auto frame = MakeFrame(rects_[i], strokeAt(i), steps.get(), hasColor());
      const auto& b = frame.bounds;
      const Point corners[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
      for (const auto& corner : corners) {
        writer.position(frame.matrix, corner.x, corner.y);
        writer.write(corner.x, corner.y);
        const auto* radii = frame.rRect.radii;
        if (Complex) {
          writer.write(radii[0].x + frame.hx, radii[1].x + frame.hx, radii[2].x + frame.hx,
                       radii[3].x + frame.hx);
          writer.write(radii[0].y + frame.hy, radii[1].y + frame.hy, radii[2].y + frame.hy,
                       radii[3].y + frame.hy);
        } else {
          writer.write(radii[0].x + frame.hx, radii[0].y + frame.hy);
        }
        writer.write(b.left, b.top, b.right, b.bottom);
        if (hasColor()) writer.write(frame.colorWord);
        if (hasStroke()) writer.write(frame.hx, frame.hy);
      }
    }
  }
};

// Anti-aliased, one radius pair for all corners: a 4 x 4 grid of ellipse offsets.
class EllipseRRectsVertexProvider final : public RRectsVertexProvider {
 public:
  explicit EllipseRRectsVertexProvider(Params params) : RRectsVertexProvider(std::move(params)) {}

  bool isComplex() const override { return false; }
  size_t floatsPerVertex() const override { return 8 + (hasColor() ? 1 : 0); }

  void writeVertices(float* vertices) const override {
    auto steps = MakeVertexColorSteps(hasColor(), dstColorSpace_);
    const float a = aaType() == AAType::MSAA ? 1.41421354f : 0.5f;
    VertexWriter writer(vertices);
    for (size_t i = 0; i < rects_.count; ++i) {
      auto frame = MakeFrame(rects_[i], strokeAt(i), steps.get(), hasColor());
      const auto& b = frame.bounds;
      const auto radius = frame.rRect.radii[0];
      const float rx = radius.x + frame.hx;
      const float ry = radius.y + frame.hy;
      const float ix = frame.stroked ? radius.x - frame.hx : 0;
      const float iy = frame.stroked ? radius.y - frame.hy : 0;
      const float xs[4] = {b.left - a, b.left + rx, b.right - rx, b.right + a};
      const float ys[4] = {b.top - a, b.top + ry, b.bottom - ry, b.bottom + a};
      // The stroke form of the processor scales the offsets by the reciprocal radii itself, so a
      // stroked batch carries them in pixels and a filled one normalised to the radii.
      float xMax = a + rx;
      float yMax = a + ry;
      if (!hasStroke()) {
        xMax /= rx;
        yMax /= ry;
      }
      const float xOffsets[4] = {xMax, kTinyOffset, kTinyOffset, xMax};
      const float yOffsets[4] = {yMax, kTinyOffset, kTinyOffset, yMax};
      const float radii[4] = {Reciprocal(rx), Reciprocal(ry), std::min(kMaxReciprocal, Reciprocal(ix)),
                              std::min(kMaxReciprocal, Reciprocal(iy))};
      for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
          writer.position(frame.matrix, xs[k], ys[j]);
          if (hasColor()) writer.write(frame.colorWord);
          writer.write(xOffsets[k], yOffsets[j]);
          writer.write(radii[0], radii[1], radii[2], radii[3]);
        }
      }
    }
  }
};

// Anti-aliased with per-corner radii: each quadrant of the grid takes its corner's radii, and
// every vertex carries its distances to the straight outer edges.
class ComplexEllipseRRectsVertexProvider final : public RRectsVertexProvider {
 public:
  explicit ComplexEllipseRRectsVertexProvider(Params params) : RRectsVertexProvider(std::move(params)) {}

  bool isComplex() const override { return true; }
  size_t floatsPerVertex() const override { return 10 + (hasColor() ? 1 : 0) + (hasStroke() ? 2 : 0); }

  void writeVertices(float* vertices) const override {
    auto steps = MakeVertexColorSteps(hasColor(), dstColorSpace_);
    const float a = aaType() == AAType::MSAA ? 1.41421354f : 0.5f;
    VertexWriter writer(vertices);
    for (size_t i = 0; i < rects_.count; ++i) {
      auto frame = MakeFrame(rects_[i], strokeAt(i), steps.get(), hasColor());
      const auto& b = frame.bounds;
      float ox[4];
      float oy[4];
      // Where the corner cells end: at the ellipse's centre, or, when the stroke is about as wide
      // as the radius, past the ring's inner edge by the anti-aliasing outset, so that the inner
      // edge's whole ramp lies in drawn cells and the middle cell is hole only.
      float cx[4];
      float cy[4];
      float reciprocals[4][4];
      for (int c = 0; c < 4; ++c) {
        const auto& radius = frame.rRect.radii[c];
        ox[c] = radius.x + frame.hx;
        oy[c] = radius.y + frame.hy;
        cx[c] = frame.stroked ? std::max(ox[c], 2 * frame.hx + a) : ox[c];
        cy[c] = frame.stroked ? std::max(oy[c], 2 * frame.hy + a) : oy[c];
        reciprocals[c][0] = Reciprocal(ox[c]);
        reciprocals[c][1] = Reciprocal(oy[c]);
        if (frame.stroked) {
          reciprocals[c][2] = std::min(kMaxReciprocal, Reciprocal(std::max(0.0f, radius.x - frame.hx)));
          reciprocals[c][3] = std::min(kMaxReciprocal, Reciprocal(std::max(0.0f, radius.y - frame.hy)));
        } else {
          reciprocals[c][2] = 0;
          reciprocals[c][3] = 0;
        }
      }
      // As in the simple form: pixels for the stroke form of the processor, radii units for fills.
      const bool normalise = !hasStroke();
      for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
          const bool top = j < 2;
          const bool left = k < 2;
          const int c = top ? (left ? 0 : 1) : (left ? 3 : 2);
          float x = k == 0 ? b.left - a : k == 1 ? b.left + cx[c] : k == 2 ? b.right - cx[c] : b.right + a;
          float y = j == 0 ? b.top - a : j == 1 ? b.top + cy[c] : j == 2 ? b.bottom - cy[c] : b.bottom + a;
          // The offset runs from the outer edge to the ellipse's centre (and past it, negative,
          // when the cell reaches further).
          float offsetX = 0;
          if (ox[c] > 0) {
            if (k == 0 || k == 3) {
              offsetX = normalise ? (ox[c] + a) / ox[c] : ox[c] + a;
            } else {
              offsetX = ox[c] - cx[c];
            }
          }
          float offsetY = 0;
          if (oy[c] > 0) {
            if (j == 0 || j == 3) {
              offsetY = normalise ? (oy[c] + a) / oy[c] : oy[c] + a;
            } else {
              offsetY = oy[c] - cy[c];
            }
          }
          writer.position(frame.matrix, x, y);
          if (hasColor()) writer.write(frame.colorWord);
          writer.write(offsetX, offsetY);
          writer.write(reciprocals[c][0], reciprocals[c][1], reciprocals[c][2], reciprocals[c][3]);
          writer.write(left ? x - b.left : b.right - x, top ? y - b.top : b.bottom - y);
          if (hasStroke()) writer.write(frame.hx, frame.hy);
        }
      }
    }
  }
};

}  // namespace

class RRectsVertexProviderFactory {
 public:
  template <typename T>
  static RRectsVertexProvider* Make(BlockAllocator* allocator, RRectsVertexProvider::Params params) {
    void* memory = allocator->allocate(sizeof(T), alignof(T));
    return memory == nullptr ? nullptr : new (memory) T(std::move(params));
  }
};

RRectsVertexProvider::RRectsVertexProvider(Params params)
    : allocatorRef_(std::move(params.allocatorRef)),
      rects_(params.rects),
      strokes_(params.strokes),
      dstColorSpace_(std::move(params.dstColorSpace)),
      flags_(params.flags) {}

RRectsVertexProvider* RRectsVertexProvider::MakeFrom(BlockAllocator* allocator,
                                                     std::vector<RRectRecord*>* rects, AAType aaType,
                                                     std::vector<Stroke*>* strokes,
                                                     std::shared_ptr<ColorSpace> dstColorSpace) {
  if (allocator == nullptr || rects == nullptr || rects->empty()) return nullptr;
  bool hasColor = false;
  bool isComplex = false;
  const Color& first = (*rects)[0]->color;
  for (const auto* record : *rects) {
    const Color& c = record->color;
    if (!(c.red == first.red && c.green == first.green && c.blue == first.blue && c.alpha == first.alpha)) {
      hasColor = true;
    }
    if (record->rRect.type == RRect::Type::Complex) isComplex = true;
    if (hasColor && isComplex) break;
  }
  // A stroke wider than a corner radius leaves that corner's inner edge square, and the ring
  // reaches past the corner cells into the middle of the grid.
  bool thickStroke = false;
  if (strokes != nullptr) {
    for (size_t i = 0; i < strokes->size() && i < rects->size(); ++i) {
      const auto* stroke = (*strokes)[i];
      if (stroke == nullptr) continue;
      const auto& record = *(*rects)[i];
      auto scales = record.viewMatrix.getAxisScales();
      const float scale = std::max(scales.x, scales.y);
      const float half = 0.5f * (stroke->width > 0 ? stroke->width : (scale > 0 ? 1.0f / scale : 1.0f));
      // In device pixels along each axis, against the half stroke plus the anti-aliasing outset.
      const float sx = scales.x > 0 ? scales.x : 1.0f;
      const float sy = scales.y > 0 ? scales.y : 1.0f;
      const float outset = aaType == AAType::MSAA ? 1.41421354f : 0.5f;
      for (const auto& radius : record.rRect.radii) {
        if (!(radius.x * sx > half * sx + outset) || !(radius.y * sy > half * sy + outset))
          thickStroke = true;
      }
    }
  }
  Params params;
  params.allocatorRef = allocator->addReference();
  params.rects = MoveToAllocator(allocator, rects);
  if (params.rects.empty()) return nullptr;
  params.strokes = MoveToAllocator(allocator, strokes);
  params.dstColorSpace = std::move(dstColorSpace);
  const bool hasStroke = !params.strokes.empty();
  thickStroke = thickStroke && hasStroke && aaType != AAType::None;
  params.flags = static_cast<uint8_t>((static_cast<uint32_t>(aaType) & 3) | (hasColor ? 4 : 0) |
                                      (hasStroke ? 8 : 0) | (thickStroke ? 16 : 0));
  if (aaType != AAType::None) {
    if (isComplex || thickStroke) {
      return RRectsVertexProviderFactory::Make<ComplexEllipseRRectsVertexProvider>(allocator,
                                                                                   std::move(params));
    }
    return RRectsVertexProviderFactory::Make<EllipseRRectsVertexProvider>(allocator, std::move(params));
  }
  if (isComplex) {
    return RRectsVertexProviderFactory::Make<NonAARRectsVertexProvider<true>>(allocator, std::move(params));
  }
  return RRectsVertexProviderFactory::Make<NonAARRectsVertexProvider<false>>(allocator, std::move(params));
}

}  // namespace vexa
