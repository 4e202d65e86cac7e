#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/gpu/aa_type.h"
#include "vexa/src/gpu/rects_vertex_generator.h"
#include "vexa/src/gpu/vertex_generator.h"

namespace vexa {

class BlockAllocator;
class ColorSpace;

// One rounded rectangle of a batch, placed in the drawing allocator.
struct RRectRecord {
  RRect rRect;
  Matrix viewMatrix;
  Color color;
};

// Writes the vertices of a batch of rounded rectangles for one of four geometry processors:
// without anti-aliasing one quad per rounded rectangle (simple or per-corner radii), with it a
// 4 x 4 grid of ellipse-offset vertices (simple or per-corner radii). Placed in the drawing
// allocator; the allocator reference keeps its records alive while it may run on a worker.
class RRectsVertexProvider : public VertexGenerator {
 public:
  // Takes the records (and strokes, one per record when the batch is stroked) out of the
  // vectors. Null without records. A stroked batch in which some stroke is wider than a corner
  // radius is written in the per-corner form, whose straight inner edges cover the whole ring.
  static RRectsVertexProvider* MakeFrom(BlockAllocator* allocator, std::vector<RRectRecord*>* rects,
                                        AAType aaType, std::vector<Stroke*>* strokes,
                                        std::shared_ptr<ColorSpace> dstColorSpace);

  AAType aaType() const { return static_cast<AAType>(flags_ & 3); }
  bool hasColor() const { return flags_ & 4; }
  bool hasStroke() const { return flags_ & 8; }
  // Some stroke is at least as wide as a corner radius: written in the per-corner form.
  bool hasThickStroke() const { return flags_ & 16; }
  virtual bool isComplex() const = 0;
  size_t rectCount() const { return rects_.count; }
  const RRectRecord& firstRect() const { return rects_[0]; }
  const std::shared_ptr<ColorSpace>& dstColorSpace() const { return dstColorSpace_; }

  size_t vertexFloatCount() const override { return verticesPerRRect() * floatsPerVertex() * rects_.count; }
  size_t verticesPerRRect() const { return aaType() == AAType::None ? 4 : 16; }
  virtual size_t floatsPerVertex() const = 0;

 protected:
  struct Params {
    std::shared_ptr<BlockAllocator> allocatorRef;
    AllocatorSpan<RRectRecord> rects;
    AllocatorSpan<Stroke> strokes;
    std::shared_ptr<ColorSpace> dstColorSpace;
    uint8_t flags = 0;
  };

  explicit RRectsVertexProvider(Params params);

  const Stroke* strokeAt(size_t index) const {
    return index < strokes_.count ? strokes_.data[index] : nullptr;
  }

  std::shared_ptr<BlockAllocator> allocatorRef_;
  AllocatorSpan<RRectRecord> rects_;
  AllocatorSpan<Stroke> strokes_;
  std::shared_ptr<ColorSpace> dstColorSpace_;
  uint8_t flags_ = 0;

  friend class RRectsVertexProviderFactory;
};

}  // namespace vexa
