#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

#include "vexa/src/core/rect.h"

namespace vexa {

class GPUBufferProxy;

// Writes the vertices of a batch of draws into a float buffer the proxy provider supplies (on the
// recording thread or on a worker). Placed in the drawing allocator and destroyed in place.
class VertexGenerator {
 public:
  virtual ~VertexGenerator() = default;
  virtual size_t vertexFloatCount() const = 0;
  virtual void writeVertices(float* vertices) const = 0;
};

// The four corners of a rectangle in triangle-strip order: left-top, left-bottom, right-top,
// right-bottom.
class RectQuadGenerator final : public VertexGenerator {
 public:
  explicit RectQuadGenerator(const Rect& rect) : rect_(rect) {}
  size_t vertexFloatCount() const override { return 8; }
  void writeVertices(float* vertices) const override {
    const float values[8] = {rect_.left,  rect_.top, rect_.left,  rect_.bottom,
                             rect_.right, rect_.top, rect_.right, rect_.bottom};
    std::copy(values, values + 8, vertices);
  }

 private:
  Rect rect_;
};

// Where a draw's vertices or instances live: a byte range of a shared GPU buffer.
struct VertexBufferView {
  std::shared_ptr<GPUBufferProxy> proxy;
  size_t offset = 0;
  size_t size = 0;
};

}  // namespace vexa
