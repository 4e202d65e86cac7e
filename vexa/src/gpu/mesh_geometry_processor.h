#pragma once

#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/gpu/geometry_processor.h"

namespace vexa {

class BlockAllocator;

// Shades a mesh given in local coordinates: positions mapped by the view matrix, optional texture
// coordinates handed to the fragment processors (local positions otherwise), per-vertex colours or
// one uniform colour, per-vertex coverage or full coverage.
class MeshGeometryProcessor : public GeometryProcessor {
 public:
  // Placed in the allocator; null when it has no memory.
  static MeshGeometryProcessor* Make(BlockAllocator* allocator, bool hasTexCoords, bool hasColors,
                                     bool hasCoverage, const Color& color, const Matrix& viewMatrix);

  std::string name() const override { return "MeshGeometryProcessor"; }
  void onComputeProcessorKey(BytesKey* key) const override;

  MeshGeometryProcessor(bool hasTexCoords, bool hasColors, bool hasCoverage, const Color& color,
                        const Matrix& viewMatrix);

 protected:
  Attribute position_;
  Attribute texCoord_;
  Attribute color_;
  Attribute coverage_;
  bool hasTexCoords_ = false;
  bool hasColors_ = false;
  bool hasCoverage_ = false;
  Color commonColor_;
  Matrix viewMatrix_;
};

class GLSLMeshGeometryProcessor final : public MeshGeometryProcessor {
 public:
  using MeshGeometryProcessor::MeshGeometryProcessor;

  void emitCode(EmitArgs& args) const override;
  void setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
               FPCoordTransformIter* transformIter) const override;
};

}  // namespace vexa
