#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/mesh.h"
#include "vexa/src/gpu/resource_proxy.h"

namespace vexa {

class GPUBuffer;

// What a mesh's draw needs to know of it, read once when its proxy is made. A mesh made from a
// shape has every field but antiAlias at 0.
struct MeshInfo {
  static MeshInfo From(const Mesh& mesh);

  int32_t primitiveType = 0;
  bool hasTexCoords = false;
  bool hasColors = false;
  bool antiAlias = false;
  bool hasIndices = false;
  int32_t vertexCount = 0;
  int32_t indexCount = 0;
};

// A mesh and the buffer proxies its vertices and indices are uploaded into.
class GPUMeshProxy {
 public:
  GPUMeshProxy(Context* context, std::shared_ptr<Mesh> mesh, const MeshInfo& meshInfo)
      : context_(context), mesh_(std::move(mesh)), meshInfo_(meshInfo) {}

  Context* getContext() const { return context_; }
  const std::shared_ptr<Mesh>& mesh() const { return mesh_; }
  const MeshInfo& meshInfo() const { return meshInfo_; }
  bool hasCoverage() const { return mesh_ != nullptr && mesh_->hasCoverage(); }

  // The vertices to draw: the mesh's own count, or for a shape mesh the uploaded triangles' (0
  // until they are uploaded).
  int32_t vertexCount() const;
  // The GPU buffers of the proxies; null while a proxy is missing or has no resource.
  std::shared_ptr<GPUBuffer> getVertexBuffer() const;
  std::shared_ptr<GPUBuffer> getIndexBuffer() const;

  std::shared_ptr<GPUBufferProxy> vertexBuffer;
  std::shared_ptr<GPUBufferProxy> indexBuffer;

 private:
  Context* context_ = nullptr;
  std::shared_ptr<Mesh> mesh_;
  MeshInfo meshInfo_;
};

// The GPU buffer behind a buffer proxy; null while the proxy is missing or has no resource.
std::shared_ptr<GPUBuffer> GPUBufferOfProxy(const std::shared_ptr<GPUBufferProxy>& proxy);

}  // namespace vexa
