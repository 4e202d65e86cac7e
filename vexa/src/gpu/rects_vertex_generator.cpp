#include "vexa/src/gpu/rects_vertex_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "vexa/src/core/block_allocator.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/color_space_xform_steps.h"
#include "vexa/src/core/image_info.h"
#include "vexa/src/gpu/quad.h"

namespace vexa {

namespace {

class VertexWriter {
 public:
  explicit VertexWriter(float* out) : out_(out) {}
  void write(float value) { *out_++ = value; }
  void write(const Point& point) {
    write(point.x);
    write(point.y);
  }
  void writePacked(uint32_t color) {
    std::memcpy(out_, &color, sizeof(color));
    ++out_;
  }
  void write(const Rect& rect) {
    write(rect.left);
    write(rect.top);
    write(rect.right);
    write(rect.bottom);
  }

 private:
  float* out_;
};

struct AxisScales {
  float x = 1;
  float y = 1;
};

AxisScales AxisScalesOf(const Matrix& matrix) {
  return {std::sqrt(matrix.getScaleX() * matrix.getScaleX() + matrix.getSkewY() * matrix.getSkewY()),
          std::sqrt(matrix.getSkewX() * matrix.getSkewX() + matrix.getScaleY() * matrix.getScaleY())};
}

// Outset by (dx, dy); a negative amount insets. Edges that would cross meet at the centre.
Rect OutsetNoCross(const Rect& rect, float dx, float dy) {
  Rect result = rect.makeOutset(dx, dy);
  if (result.left > result.right) result.left = result.right = rect.centerX();
  if (result.top > result.bottom) result.top = result.bottom = rect.centerY();
  return result;
}

Rect CenterPoint(const Rect& rect) {
  return Rect::MakeLTRB(rect.centerX(), rect.centerY(), rect.centerX(), rect.centerY());
}

// Maps a point given in the coordinates of `from` to the same relative place in `to`.
Point MapBetween(const Rect& from, const Rect& to, const Point& point) {
  const float sx = from.width() == 0 ? 0 : to.width() / from.width();
  const float sy = from.height() == 0 ? 0 : to.height() / from.height();
  return {to.left + (point.x - from.left) * sx, to.top + (point.y - from.top) * sy};
}

// What every vertex of a record carries after its position and corner attributes.
class RecordTail {
 public:
  RecordTail(const RectsVertexGenerator& generator, size_t index, const ColorSpaceXformSteps* steps)
      : hasUV_(generator.hasUVCoord()),
        hasColor_(generator.hasColor()),
        hasSubset_(generator.subsetMode() != RectSubsetMode::None) {
    if (hasColor_) color_ = ToPackedRGBA(generator.record(index).color, steps);
    if (hasSubset_) subset_ = generator.subsetOf(index);
  }

  void write(VertexWriter* writer, const Point& uv) const {
    if (hasUV_) writer->write(uv);
    if (hasColor_) writer->writePacked(color_);
    if (hasSubset_) writer->write(subset_);
  }

 private:
  bool hasUV_;
  bool hasColor_;
  bool hasSubset_;
  uint32_t color_ = 0;
  Rect subset_ = {};
};

}  // namespace

RectsVertexGenerator::RectsVertexGenerator(Params params)
    : allocatorRef_(std::move(params.allocatorRef)),
      rects_(params.rects),
      uvRects_(params.uvRects),
      subsets_(params.subsets),
      strokes_(params.strokes),
      dstColorSpace_(std::move(params.dstColorSpace)),
      strokeStyle_(params.strokeStyle),
      flags_(params.flags) {}

Rect RectsVertexGenerator::subsetOf(size_t index) const {
  Rect source = !subsets_.empty() ? subsets_[index] : uvRect(index);
  if (subsetMode() == RectSubsetMode::PixelSnapped) {
    source = Rect::MakeLTRB(std::floor(source.left), std::floor(source.top), std::ceil(source.right),
                            std::ceil(source.bottom));
  }
  const float centerX = source.centerX();
  const float centerY = source.centerY();
  return Rect::MakeLTRB(std::min(source.left + 0.5f, centerX), std::min(source.top + 0.5f, centerY),
                        std::max(source.right - 0.5f, centerX), std::max(source.bottom - 0.5f, centerY));
}

// Fills without coverage anti-aliasing: four vertices per rectangle.
class FillRectsVertexGenerator final : public RectsVertexGenerator {
 public:
  explicit FillRectsVertexGenerator(Params params) : RectsVertexGenerator(std::move(params)) {}
  size_t verticesPerRect() const override { return 4; }
  size_t floatsPerVertex() const override { return 2 + extraFloats(); }

  void writeVertices(float* vertices) const override {
    VertexWriter writer(vertices);
    auto steps = MakeVertexColorSteps(hasColor(), dstColorSpace_);
    for (size_t i = 0; i < rects_.count; ++i) {
      const auto& record = rects_[i];
      const auto quad = Quad::MakeFrom(record.rect, &record.viewMatrix);
      const auto uvQuad = Quad::MakeFrom(uvRect(i));
      const RecordTail tail(*this, i, steps.get());
      // Right-bottom, right-top, left-bottom, left-top: the order of the plain index pattern
      // and of a lone rectangle's triangle strip.
      for (int corner = 3; corner >= 0; --corner) {
        writer.write(quad.point(corner));
        tail.write(&writer, uvQuad.point(corner));
      }
    }
  }
};

// Fills with coverage anti-aliasing: an inner ring of four vertices with coverage, an outer ring
// half a pixel out with coverage 0.
class AAFillRectsVertexGenerator final : public RectsVertexGenerator {
 public:
  explicit AAFillRectsVertexGenerator(Params params) : RectsVertexGenerator(std::move(params)) {}
  size_t verticesPerRect() const override { return 8; }
  size_t floatsPerVertex() const override { return 3 + extraFloats(); }

  void writeVertices(float* vertices) const override {
    VertexWriter writer(vertices);
    auto steps = MakeVertexColorSteps(hasColor(), dstColorSpace_);
    for (size_t i = 0; i < rects_.count; ++i) {
      const auto& record = rects_[i];
      const auto& rect = record.rect;
      const auto scales = AxisScalesOf(record.viewMatrix);
      const float halfX = 0.5f / scales.x;
      const float halfY = 0.5f / scales.y;
      const float deviceWidth = scales.x * rect.width();
      const float deviceHeight = scales.y * rect.height();
      const bool thinX = deviceWidth < 1;
      const bool thinY = deviceHeight < 1;
      const float insetX = thinX ? rect.width() / 2 : halfX;
      const float insetY = thinY ? rect.height() / 2 : halfY;
      const float outsetX = thinX ? 2 * halfX - insetX : halfX;
      const float outsetY = thinY ? 2 * halfY - insetY : halfY;
      float innerCoverage = 1;
      if (thinX || thinY) innerCoverage = std::min(deviceWidth, 1.0f) * std::min(deviceHeight, 1.0f);
      const Rect inner = rect.makeOutset(-insetX, -insetY);
      const Rect outer = rect.makeOutset(outsetX, outsetY);
      const Rect& uv = uvRect(i);
      // The rings' local coordinates are the source rectangle's, which may be of another size:
      // insets and outsets are carried over at the source's scale.
      const float uvScaleX = rect.width() == 0 ? 0 : uv.width() / rect.width();
      const float uvScaleY = rect.height() == 0 ? 0 : uv.height() / rect.height();
      const auto uvInner = Quad::MakeFrom(uv.makeOutset(-insetX * uvScaleX, -insetY * uvScaleY));
      const auto uvOuter = Quad::MakeFrom(uv.makeOutset(outsetX * uvScaleX, outsetY * uvScaleY));
      const RecordTail tail(*this, i, steps.get());
      const Quad quads[] = {Quad::MakeFrom(inner, &record.viewMatrix),
                            Quad::MakeFrom(outer, &record.viewMatrix)};
      const Quad* uvQuads[] = {&uvInner, &uvOuter};
      const float coverages[] = {innerCoverage, 0};
      for (int ring = 0; ring < 2; ++ring) {
        for (int corner = 0; corner < 4; ++corner) {
          writer.write(quads[ring].point(corner));
          writer.write(coverages[ring]);
          tail.write(&writer, uvQuads[ring]->point(corner));
        }
      }
    }
  }
};

namespace {

// A short list of at most N values kept inline: the quads of one record, built for every record
// while vertices are written, so they never touch the heap.
template <class T, size_t N>
struct InlineList {
  std::array<T, N> items{};
  size_t count = 0;
  void push_back(const T& value) { items[count++] = value; }
  size_t size() const { return count; }
  const T& operator[](size_t i) const { return items[i]; }
  const T* begin() const { return items.data(); }
  const T* end() const { return items.data() + count; }
};

// Device-space half width of a stroke; widths of 0 or less are hairlines one device pixel wide.
float HalfStrokeWidth(const Stroke& stroke, const AxisScales& scales) {
  return stroke.width > 0 ? stroke.width / 2 : 0.5f / std::max(scales.x, scales.y);
}

}  // namespace

// Strokes with miter or bevel joins, without coverage anti-aliasing: an outer and an inner quad
// (the bevel's outer outline as two crossing quads).
class StrokeRectsVertexGenerator final : public RectsVertexGenerator {
 public:
  explicit StrokeRectsVertexGenerator(Params params) : RectsVertexGenerator(std::move(params)) {}
  size_t verticesPerRect() const override { return strokeStyle_.join == 0 ? 8 : 12; }
  size_t floatsPerVertex() const override { return 2 + extraFloats(); }

  void writeVertices(float* vertices) const override {
    VertexWriter writer(vertices);
    auto steps = MakeVertexColorSteps(hasColor(), dstColorSpace_);
    for (size_t i = 0; i < rects_.count; ++i) {
      const auto& record = rects_[i];
      const auto& rect = record.rect;
      const float h = HalfStrokeWidth(strokes_[i], AxisScalesOf(record.viewMatrix));
      Rect inner = rect.makeOutset(-h, -h);
      if (inner.isEmpty()) inner = CenterPoint(rect);
      const RecordTail tail(*this, i, steps.get());
      InlineList<Rect, 3> quads;
      if (strokeStyle_.join == 0) {
        quads.push_back(rect.makeOutset(h, h));
      } else {
        quads.push_back(Rect::MakeLTRB(rect.left - h, rect.top, rect.right + h, rect.bottom));
        quads.push_back(Rect::MakeLTRB(rect.left, rect.top - h, rect.right, rect.bottom + h));
      }
      quads.push_back(inner);
      for (const auto& quadRect : quads) {
        const auto quad = Quad::MakeFrom(quadRect, &record.viewMatrix);
        const auto local = Quad::MakeFrom(quadRect);
        for (int corner = 0; corner < 4; ++corner) {
          writer.write(quad.point(corner));
          tail.write(&writer, hasUVCoord() ? MapBetween(rect, uvRect(i), local.point(corner)) : Point{});
        }
      }
    }
  }
};

// Strokes with miter or bevel joins and coverage anti-aliasing: four rings, from the outer ramp
// to the inner ramp.
class AAStrokeRectsVertexGenerator final : public RectsVertexGenerator {
 public:
  explicit AAStrokeRectsVertexGenerator(Params params) : RectsVertexGenerator(std::move(params)) {}
  size_t verticesPerRect() const override { return strokeStyle_.join == 0 ? 16 : 24; }
  size_t floatsPerVertex() const override { return 3 + extraFloats(); }

  void writeVertices(float* vertices) const override {
    VertexWriter writer(vertices);
    auto steps = MakeVertexColorSteps(hasColor(), dstColorSpace_);
    for (size_t i = 0; i < rects_.count; ++i) {
      const auto& record = rects_[i];
      const auto& rect = record.rect;
      const auto scales = AxisScalesOf(record.viewMatrix);
      const float d = HalfStrokeWidth(strokes_[i], scales);
      const float kX = 0.5f / scales.x;
      const float kY = 0.5f / scales.y;
      const float lX = std::min(d, kX);
      const float lY = std::min(d, kY);
      const float mX = 2 * kX - lX;
      const float mY = 2 * kY - lY;
      const float coverage =
          std::min(d >= kX ? 1.0f : 2 * lX / (kX + lX), d >= kY ? 1.0f : 2 * lY / (kY + lY));
      const RecordTail tail(*this, i, steps.get());
      const Rect& uv = uvRect(i);
      const float uvScaleX = rect.width() == 0 ? 0 : uv.width() / rect.width();
      const float uvScaleY = rect.height() == 0 ? 0 : uv.height() / rect.height();
      // The rings of the rectangle in local space, with the stroke's half width given per axis.
      auto rings = [&](const Rect& base, float dx, float dy) {
        InlineList<std::pair<Rect, float>, 6> result;
        Rect inner = base.makeOutset(-dx, -dy);
        const bool innerEmpty = inner.isEmpty();
        if (strokeStyle_.join == 0) {
          const Rect outer = base.makeOutset(dx, dy);
          result.push_back({outer.makeOutset(mX, mY), 0.0f});
          result.push_back({outer.makeOutset(-lX, -lY), coverage});
        } else {
          const Rect p1 = Rect::MakeLTRB(base.left - dx, base.top, base.right + dx, base.bottom);
          const Rect p2 = Rect::MakeLTRB(base.left, base.top - dy, base.right, base.bottom + dy);
          result.push_back({p1.makeOutset(mX, mY), 0.0f});
          result.push_back({p2.makeOutset(mX, mY), 0.0f});
          result.push_back({p1.makeOutset(-lX, -lY), coverage});
          result.push_back({p2.makeOutset(-lX, -lY), coverage});
        }
        if (innerEmpty) {
          result.push_back({CenterPoint(base), coverage});
          result.push_back({CenterPoint(base), coverage});
        } else {
          result.push_back({inner.makeOutset(lX, lY), coverage});
          result.push_back({OutsetNoCross(inner, -mX, -mY), 0.0f});
        }
        return result;
      };
      const auto positions = rings(rect, d, d);
      InlineList<std::pair<Rect, float>, 6> uvs;
      if (hasUVCoord()) uvs = rings(uv, d * uvScaleX, d * uvScaleY);
      for (size_t ring = 0; ring < positions.size(); ++ring) {
        const auto quad = Quad::MakeFrom(positions[ring].first, &record.viewMatrix);
        for (int corner = 0; corner < 4; ++corner) {
          writer.write(quad.point(corner));
          writer.write(positions[ring].second);
          tail.write(&writer, hasUVCoord() ? Quad::MakeFrom(uvs[ring].first).point(corner) : Point{});
        }
      }
    }
  }
};

namespace {

// The rectangle and matrix of a round-joined stroke in device-sized units: the rectangle scaled
// by the matrix's axis scales, the matrix left with rotation and skew.
struct ScaledRecord {
  Rect rect;
  Matrix matrix;
  AxisScales scales;
  float radiusX = 0.5f;
  float radiusY = 0.5f;
};

ScaledRecord ScaleRecord(const RectRecord& record, const Stroke& stroke) {
  ScaledRecord result;
  result.scales = AxisScalesOf(record.viewMatrix);
  const auto& s = result.scales;
  result.rect = Rect::MakeLTRB(record.rect.left * s.x, record.rect.top * s.y, record.rect.right * s.x,
                               record.rect.bottom * s.y);
  result.matrix = record.viewMatrix;
  result.matrix.preScale(s.x == 0 ? 0 : 1 / s.x, s.y == 0 ? 0 : 1 / s.y);
  if (stroke.width > 0) {
    result.radiusX = stroke.width * s.x / 2;
    result.radiusY = stroke.width * s.y / 2;
  }
  return result;
}

// Local coordinates of a point of the scaled space.
Point ScaledToUV(const ScaledRecord& scaled, const Rect& localRect, const Rect& uv, const Point& point) {
  const Point local = {scaled.scales.x == 0 ? 0 : point.x / scaled.scales.x,
                       scaled.scales.y == 0 ? 0 : point.y / scaled.scales.y};
  return MapBetween(localRect, uv, local);
}

// The hole of a round-joined stroke; a stroke that closes it leaves the rectangle's centre.
Rect HoleOf(const Rect& rect, float radiusX, float radiusY) {
  Rect hole = rect.makeOutset(-radiusX, -radiusY);
  if (hole.isEmpty()) return CenterPoint(rect);
  return hole;
}

}  // namespace

// Round-joined strokes without coverage anti-aliasing: a 4 x 4 grid whose corner cells hold
// quarter ellipses, then the hole.
class RoundStrokeRectsVertexGenerator final : public RectsVertexGenerator {
 public:
  explicit RoundStrokeRectsVertexGenerator(Params params) : RectsVertexGenerator(std::move(params)) {}
  size_t verticesPerRect() const override { return 20; }
  size_t floatsPerVertex() const override { return 4 + extraFloats(); }

  void writeVertices(float* vertices) const override {
    VertexWriter writer(vertices);
    auto steps = MakeVertexColorSteps(hasColor(), dstColorSpace_);
    for (size_t i = 0; i < rects_.count; ++i) {
      const auto& record = rects_[i];
      const auto scaled = ScaleRecord(record, strokes_[i]);
      const auto& r = scaled.rect;
      const float rx = scaled.radiusX;
      const float ry = scaled.radiusY;
      const RecordTail tail(*this, i, steps.get());
      auto emit = [&](Point point, float offsetX, float offsetY) {
        const Point local = point;
        scaled.matrix.mapPoints(&point, 1);
        writer.write(point);
        writer.write(offsetX);
        writer.write(offsetY);
        tail.write(&writer, hasUVCoord() ? ScaledToUV(scaled, record.rect, uvRect(i), local) : Point{});
      };
      const float rows[] = {r.top - ry, r.top, r.bottom, r.bottom + ry};
      const float columns[] = {r.left - rx, r.left, r.right, r.right + rx};
      for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
          const bool edgeRow = row == 0 || row == 3;
          const bool edgeColumn = column == 0 || column == 3;
          emit({columns[column], rows[row]}, edgeColumn ? 1.0f : 0.0f, edgeRow ? 1.0f : 0.0f);
        }
      }
      const auto hole = Quad::MakeFrom(HoleOf(r, rx, ry));
      for (int corner = 0; corner < 4; ++corner) emit(hole.point(corner), 0, 0);
    }
  }
};

// Round-joined strokes with coverage anti-aliasing: the grid bloated by half a pixel with
// reciprocal radii for the edge distance, then the hole with a one-pixel ramp.
class AARoundStrokeRectsVertexGenerator final : public RectsVertexGenerator {
 public:
  explicit AARoundStrokeRectsVertexGenerator(Params params) : RectsVertexGenerator(std::move(params)) {}
  size_t verticesPerRect() const override { return 24; }
  size_t floatsPerVertex() const override { return 7 + extraFloats(); }

  void writeVertices(float* vertices) const override {
    VertexWriter writer(vertices);
    auto steps = MakeVertexColorSteps(hasColor(), dstColorSpace_);
    const float bloat = aaType() == AAType::MSAA ? 1.4142135f : 0.5f;
    constexpr float kNearZero = 1.0f / 4096;
    for (size_t i = 0; i < rects_.count; ++i) {
      const auto& record = rects_[i];
      const auto scaled = ScaleRecord(record, strokes_[i]);
      const auto& r = scaled.rect;
      const float rx = scaled.radiusX;
      const float ry = scaled.radiusY;
      const float ox = rx + bloat;
      const float oy = ry + bloat;
      const RecordTail tail(*this, i, steps.get());
      auto emit = [&](Point point, float coverage, float offsetX, float offsetY, float radiiX, float radiiY) {
        const Point local = point;
        scaled.matrix.mapPoints(&point, 1);
        writer.write(point);
        writer.write(coverage);
        writer.write(offsetX);
        writer.write(offsetY);
        writer.write(radiiX);
        writer.write(radiiY);
        tail.write(&writer, hasUVCoord() ? ScaledToUV(scaled, record.rect, uvRect(i), local) : Point{});
      };
      const float rows[] = {r.top - oy, r.top, r.bottom, r.bottom + oy};
      // The inner rows and columns lie on the rectangle, so each corner cell maps the distance
      // from the corner exactly to the ellipse offset.
      const float columns[] = {r.left - ox, r.left, r.right, r.right + ox};
      for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
          const bool edgeRow = row == 0 || row == 3;
          const bool edgeColumn = column == 0 || column == 3;
          // The x offset follows the columns and the y offset the rows, so that each is scaled
          // by its own reciprocal radius.
          emit({columns[column], rows[row]}, 1, edgeColumn ? ox / rx : kNearZero,
               edgeRow ? oy / ry : kNearZero, 1 / rx, 1 / ry);
        }
      }
      // A stroke that closes the hole leaves both hole quads on the centre, fully covered.
      const Rect hole = HoleOf(r, rx, ry);
      const bool closed = hole.width() <= 0 || hole.height() <= 0;
      const auto outer = Quad::MakeFrom(closed ? hole : hole.makeOutset(0.5f, 0.5f));
      const Rect innerHole =
          std::min(hole.width(), hole.height()) <= 1 ? CenterPoint(hole) : hole.makeOutset(-0.5f, -0.5f);
      const auto inner = Quad::MakeFrom(innerHole);
      for (int corner = 0; corner < 4; ++corner) emit(outer.point(corner), 1, 0, 0, 1, 1);
      for (int corner = 0; corner < 4; ++corner) emit(inner.point(corner), closed ? 1.0f : 0.0f, 0, 0, 1, 1);
    }
  }
};

class RectsVertexGeneratorFactory {
 public:
  using Params = RectsVertexGenerator::Params;

  template <typename T>
  static RectsVertexGenerator* Make(BlockAllocator* allocator, Params params) {
    void* memory = allocator->allocate(sizeof(T), alignof(T));
    return memory == nullptr ? nullptr : new (memory) T(std::move(params));
  }

  static uint8_t Flags(AAType aaType, bool hasUVCoord, bool hasColor, RectSubsetMode subsetMode) {
    return static_cast<uint8_t>((static_cast<uint32_t>(aaType) & 3) | (hasUVCoord ? 4 : 0) |
                                (hasColor ? 8 : 0) | ((static_cast<uint32_t>(subsetMode) & 3) << 4));
  }
};

RectsVertexGenerator* RectsVertexGenerator::MakeFrom(BlockAllocator* allocator, const Rect& rect,
                                                     AAType aaType) {
  if (allocator == nullptr || !(rect.right > rect.left) || !(rect.bottom > rect.top)) return nullptr;
  auto* record = allocator->make<RectRecord>(RectRecord{rect, Matrix::I(), Color::White()});
  if (record == nullptr) return nullptr;
  std::vector<RectRecord*> records = {record};
  Params params;
  params.allocatorRef = allocator->addReference();
  params.rects = MoveToAllocator(allocator, &records);
  params.flags = RectsVertexGeneratorFactory::Flags(aaType, false, false, RectSubsetMode::None);
  if (aaType == AAType::Coverage) {
    return RectsVertexGeneratorFactory::Make<AAFillRectsVertexGenerator>(allocator, std::move(params));
  }
  return RectsVertexGeneratorFactory::Make<FillRectsVertexGenerator>(allocator, std::move(params));
}

RectsVertexGenerator* RectsVertexGenerator::MakeFrom(BlockAllocator* allocator,
                                                     std::vector<RectRecord*>* rects,
                                                     std::vector<Rect*>* uvRects, std::vector<Rect*>* subsets,
                                                     AAType aaType, bool hasUVCoord,
                                                     RectSubsetMode subsetMode, std::vector<Stroke*>* strokes,
                                                     std::shared_ptr<ColorSpace> dstColorSpace) {
  if (allocator == nullptr || rects == nullptr || rects->empty()) return nullptr;
  bool hasColor = false;
  if (rects->size() > 1) {
    const Color& first = (*rects)[0]->color;
    for (const auto* record : *rects) {
      const Color& c = record->color;
      // NaN compares unequal, so it counts as different.
      if (!(c.red == first.red && c.green == first.green && c.blue == first.blue && c.alpha == first.alpha)) {
        hasColor = true;
        break;
      }
    }
  }
  Params params;
  params.allocatorRef = allocator->addReference();
  params.rects = MoveToAllocator(allocator, rects);
  params.uvRects = MoveToAllocator(allocator, uvRects);
  params.dstColorSpace = std::move(dstColorSpace);
  const bool stroked = strokes != nullptr && !strokes->empty();
  if (stroked) {
    const bool round = (*strokes)[0]->join == LineJoin::Round;
    params.strokeStyle = {static_cast<int32_t>((*strokes)[0]->join), true};
    params.strokes = MoveToAllocator(allocator, strokes);
    if (subsets != nullptr) subsets->clear();
    params.flags = RectsVertexGeneratorFactory::Flags(aaType, hasUVCoord, hasColor, RectSubsetMode::None);
    if (aaType == AAType::Coverage) {
      if (round) {
        return RectsVertexGeneratorFactory::Make<AARoundStrokeRectsVertexGenerator>(allocator,
                                                                                    std::move(params));
      }
      return RectsVertexGeneratorFactory::Make<AAStrokeRectsVertexGenerator>(allocator, std::move(params));
    }
    if (round) {
      return RectsVertexGeneratorFactory::Make<RoundStrokeRectsVertexGenerator>(allocator, std::move(params));
    }
    return RectsVertexGeneratorFactory::Make<StrokeRectsVertexGenerator>(allocator, std::move(params));
  }
  params.subsets = MoveToAllocator(allocator, subsets);
  params.flags = RectsVertexGeneratorFactory::Flags(aaType, hasUVCoord, hasColor, subsetMode);
  if (aaType == AAType::Coverage) {
    return RectsVertexGeneratorFactory::Make<AAFillRectsVertexGenerator>(allocator, std::move(params));
  }
  return RectsVertexGeneratorFactory::Make<FillRectsVertexGenerator>(allocator, std::move(params));
}

}  // namespace vexa
