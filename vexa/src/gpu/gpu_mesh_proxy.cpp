#include "vexa/src/gpu/gpu_mesh_proxy.h"

#include "vexa/src/gpu/buffer_resource.h"

namespace vexa {

MeshInfo MeshInfo::From(const Mesh& mesh) {
  MeshInfo info;
  info.antiAlias = mesh.antiAlias();
  if (mesh.isFromShape()) return info;
  const auto& vertexMesh = static_cast<const VertexMesh&>(mesh);
  info.primitiveType = static_cast<int32_t>(vertexMesh.topology());
  info.hasTexCoords = vertexMesh.hasTexCoords();
  info.hasColors = vertexMesh.hasColors();
  info.vertexCount = vertexMesh.vertexCount();
  info.indexCount = vertexMesh.indexCount();
  info.hasIndices = info.indexCount > 0;
  return info;
}

std::shared_ptr<GPUBuffer> GPUBufferOfProxy(const std::shared_ptr<GPUBufferProxy>& proxy) {
  if (proxy == nullptr || proxy->resource() == nullptr) return nullptr;
  return std::static_pointer_cast<BufferResource>(proxy->resource())->gpuBuffer();
}

int32_t GPUMeshProxy::vertexCount() const {
  if (mesh_ == nullptr) return 0;
  if (!mesh_->isFromShape()) return meshInfo_.vertexCount;
  auto buffer = getVertexBuffer();
  if (buffer == nullptr) return 0;
  return static_cast<int32_t>(buffer->size() / (meshInfo_.antiAlias ? 12 : 8));
}

std::shared_ptr<GPUBuffer> GPUMeshProxy::getVertexBuffer() const {
  return GPUBufferOfProxy(vertexBuffer);
}

std::shared_ptr<GPUBuffer> GPUMeshProxy::getIndexBuffer() const {
  return GPUBufferOfProxy(indexBuffer);
}

}  // namespace vexa
