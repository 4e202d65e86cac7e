#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/gpu/aa_type.h"
#include "vexa/src/gpu/quad.h"
#include "vexa/src/gpu/rects_vertex_generator.h"
#include "vexa/src/gpu/vertex_generator.h"

namespace vexa {

class BlockAllocator;
class ColorSpace;

// One quad of a batch, placed in the drawing allocator. Bit k of aaFlags anti-aliases edge k:
// edge 0 joins strip corners 0 and 1, edge 1 corners 1 and 3, edge 2 corners 2 and 0, edge 3
// corners 3 and 2 (for a rectangle: left, bottom, top, right).
struct QuadRecord {
  Quad quad;
  int32_t aaFlags = 0;
  Color color;
  Matrix viewMatrix;
};

// Writes a batch of quads, each under its own matrix, for the per-edge anti-aliased quad
// processor: device x, y, then the coverage (coverage anti-aliasing only), the local u, v (when
// the matrices differ) and the packed colour (when the colours differ). With coverage each quad
// is an inner quad (coverage 1), inset half a pixel along its anti-aliased edges, and an outer
// quad (coverage 0) outset as far. Placed in the drawing allocator; its allocator reference keeps
// the records alive while it may run on a worker.
class QuadsVertexProvider : public VertexGenerator {
 public:
  // Takes the records out of the vector; null without records.
  static QuadsVertexProvider* Make(BlockAllocator* allocator, std::vector<QuadRecord*>* records,
                                   AAType aaType, std::shared_ptr<ColorSpace> dstColorSpace);

  AAType aaType() const { return aaType_; }
  bool hasColor() const { return hasColor_; }
  bool hasUV() const { return hasUV_; }
  size_t quadCount() const { return records_.count; }
  const QuadRecord& firstRecord() const { return records_[0]; }
  const std::shared_ptr<ColorSpace>& dstColorSpace() const { return dstColorSpace_; }

  size_t vertexFloatCount() const override;
  void writeVertices(float* vertices) const override;

  QuadsVertexProvider(std::shared_ptr<BlockAllocator> allocatorRef, AllocatorSpan<QuadRecord> records,
                      AAType aaType, bool hasColor, bool hasUV, std::shared_ptr<ColorSpace> dstColorSpace);

 private:
  std::shared_ptr<BlockAllocator> allocatorRef_;
  AllocatorSpan<QuadRecord> records_;
  std::shared_ptr<ColorSpace> dstColorSpace_;
  AAType aaType_;
  bool hasColor_;
  bool hasUV_;
};

// The inner and outer corners (strip order) of a quad with coverage anti-aliasing, in device
// space; exposed for tests.
void ComputeAAQuad(const Quad& deviceQuad, int32_t aaFlags, Point inner[4], Point outer[4]);

}  // namespace vexa
