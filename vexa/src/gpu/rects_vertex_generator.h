#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/block_allocator.h"
#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/gpu/aa_type.h"
#include "vexa/src/gpu/vertex_generator.h"

namespace vexa {

class BlockAllocator;
class ColorSpace;

// One rectangle of a batch, placed in the drawing allocator.
struct RectRecord {
  Rect rect;
  Matrix viewMatrix;
  Color color;
};

// Whether a batch is stroked and, if so, with which join (0 miter, 1 round, 2 bevel).
struct RectStrokeStyle {
  int32_t join = 0;
  bool isStroke = false;
};

// How a fill clamps its texture sampling per rectangle.
enum class RectSubsetMode : uint8_t { None = 0, Exact = 1, PixelSnapped = 2 };

template <typename T>
struct AllocatorSpan {
  T* const* data = nullptr;
  size_t count = 0;
  bool empty() const { return count == 0; }
  T& operator[](size_t index) const { return *data[index]; }
};

// The pointers of items copied into the allocator (empty when it has no memory); items is
// emptied.
template <typename T>
AllocatorSpan<T> MoveToAllocator(BlockAllocator* allocator, std::vector<T*>* items) {
  AllocatorSpan<T> span;
  if (items == nullptr || items->empty()) return span;
  auto* memory = allocator->allocateArray<T*>(items->size());
  if (memory != nullptr) {
    std::copy(items->begin(), items->end(), memory);
    span = {memory, items->size()};
  }
  items->clear();
  return span;
}

// Writes the vertices of a batch of filled or stroked rectangles, in the numbering of the shared
// rectangle index patterns of the global cache. Placed in the drawing allocator; the allocator
// reference keeps its records alive while it may run on a worker.
class RectsVertexGenerator : public VertexGenerator {
 public:
  // One rectangle, identity matrix, opaque white; null for an empty rectangle.
  static RectsVertexGenerator* MakeFrom(BlockAllocator* allocator, const Rect& rect, AAType aaType);
  // A batch; the records must live in the allocator. Every vector is emptied.
  static RectsVertexGenerator* MakeFrom(BlockAllocator* allocator, std::vector<RectRecord*>* rects,
                                        std::vector<Rect*>* uvRects, std::vector<Rect*>* subsets,
                                        AAType aaType, bool hasUVCoord, RectSubsetMode subsetMode,
                                        std::vector<Stroke*>* strokes,
                                        std::shared_ptr<ColorSpace> dstColorSpace);

  AAType aaType() const { return static_cast<AAType>(flags_ & 3); }
  bool hasUVCoord() const { return flags_ & 4; }
  bool hasColor() const { return flags_ & 8; }
  RectSubsetMode subsetMode() const { return static_cast<RectSubsetMode>((flags_ >> 4) & 3); }
  const RectStrokeStyle& strokeStyle() const { return strokeStyle_; }
  size_t rectCount() const { return rects_.count; }
  const RectRecord& firstRect() const { return rects_[0]; }
  const std::shared_ptr<ColorSpace>& dstColorSpace() const { return dstColorSpace_; }

  size_t vertexFloatCount() const override { return verticesPerRect() * rects_.count * floatsPerVertex(); }
  virtual size_t verticesPerRect() const = 0;
  virtual size_t floatsPerVertex() const = 0;

 protected:
  struct Params {
    std::shared_ptr<BlockAllocator> allocatorRef;
    AllocatorSpan<RectRecord> rects;
    AllocatorSpan<Rect> uvRects;
    AllocatorSpan<Rect> subsets;
    AllocatorSpan<Stroke> strokes;
    std::shared_ptr<ColorSpace> dstColorSpace;
    RectStrokeStyle strokeStyle;
    uint8_t flags = 0;
  };

  explicit RectsVertexGenerator(Params params);

  // Floats after the position, coverage and corner attributes: local coordinates, colour, subset.
  size_t extraFloats() const {
    return (hasUVCoord() ? 2 : 0) + (hasColor() ? 1 : 0) + (subsetMode() != RectSubsetMode::None ? 4 : 0);
  }

 public:
  const RectRecord& record(size_t index) const { return rects_[index]; }
  // The rectangle the local coordinates of record i come from.
  const Rect& uvRect(size_t index) const { return uvRects_.empty() ? rects_[index].rect : uvRects_[index]; }
  // The clamped sampling rectangle of record i, written with each of its vertices.
  Rect subsetOf(size_t index) const;

 protected:
  std::shared_ptr<BlockAllocator> allocatorRef_;
  AllocatorSpan<RectRecord> rects_;
  AllocatorSpan<Rect> uvRects_;
  AllocatorSpan<Rect> subsets_;
  AllocatorSpan<Stroke> strokes_;
  std::shared_ptr<ColorSpace> dstColorSpace_;
  RectStrokeStyle strokeStyle_;
  uint8_t flags_ = 0;

  friend class RectsVertexGeneratorFactory;
};

}  // namespace vexa
