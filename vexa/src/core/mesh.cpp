#include "vexa/src/core/mesh.h"

#include <algorithm>

#include "vexa/src/core/shape.h"

namespace vexa {

std::shared_ptr<Mesh> Mesh::MakeCopy(MeshTopology topology, int vertexCount, const Point* positions,
                                     const Color* colors, const Point* texCoords, int indexCount,
                                     const uint16_t* indices) {
  if (positions == nullptr || vertexCount <= 0) return nullptr;
  if (indices == nullptr || indexCount < 0) indexCount = 0;
  for (int i = 0; i < indexCount; ++i) {
    if (indices[i] >= vertexCount) return nullptr;
  }
  std::shared_ptr<VertexMesh> mesh(new VertexMesh());
  mesh->topology_ = topology;
  mesh->positions_.assign(positions, positions + vertexCount);
  if (texCoords != nullptr) mesh->texCoords_.assign(texCoords, texCoords + vertexCount);
  if (colors != nullptr) mesh->colors_.assign(colors, colors + vertexCount);
  if (indexCount > 0) mesh->indices_.assign(indices, indices + indexCount);
  mesh->bounds_.setBounds(positions, vertexCount);
  return mesh;
}

std::shared_ptr<Mesh> Mesh::MakeFromShape(std::shared_ptr<Shape> shape, bool antiAlias) {
  if (shape == nullptr) return nullptr;
  return std::shared_ptr<Mesh>(new ShapeMesh(std::move(shape), antiAlias));
}

Rect ShapeMesh::bounds() const {
  return shape_->getBounds();
}

}  // namespace vexa
