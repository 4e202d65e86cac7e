#pragma once

#include <cstddef>
#include <memory>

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

// Where a draw's vertices or instances live: a byte range of a shared GPU buffer.
struct VertexBufferView {
  std::shared_ptr<GPUBufferProxy> proxy;
  size_t offset = 0;
  size_t size = 0;
};

}  // namespace vexa
