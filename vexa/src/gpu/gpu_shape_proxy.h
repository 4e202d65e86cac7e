#pragma once

#include <memory>

#include "vexa/src/core/matrix.h"
#include "vexa/src/gpu/resource_proxy.h"

namespace vexa {

// The GPU form of a filled shape: triangles in a vertex buffer or a coverage mask in a texture,
// whichever its rasterizer produced (the other stays without a resource). drawingMatrix maps the
// geometry, whose origin is the top-left corner of the shape's rounded-out bounds, back to the
// shape's space.
struct GPUShapeProxy {
  Matrix drawingMatrix = Matrix::I();
  std::shared_ptr<GPUBufferProxy> triangles;
  std::shared_ptr<TextureProxy> texture;
};

// The band geometry of a hairline: straight segments (72 bytes each) and quadratic segments (120
// bytes each) in two vertex buffers, either of which may be missing.
struct GPUHairlineProxy {
  Matrix drawingMatrix = Matrix::I();
  std::shared_ptr<GPUBufferProxy> lineVertexBuffer;
  std::shared_ptr<GPUBufferProxy> quadVertexBuffer;

  // The context of whichever buffer exists; null with neither.
  Context* getContext() const;
};

// The stencil triangles of a path drawn by stencil-then-cover: 20-byte vertices of position and
// curve coordinates.
struct StencilCoverPathProxy {
  std::shared_ptr<GPUBufferProxy> vertexBuffer;
};

}  // namespace vexa
