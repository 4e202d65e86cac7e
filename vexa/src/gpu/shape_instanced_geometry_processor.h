#pragma once

#include "vexa/src/core/matrix.h"
#include "vexa/src/gpu/aa_type.h"
#include "vexa/src/gpu/geometry_processor.h"

namespace vexa {

class BlockAllocator;

// Draws one shape many times in one instanced draw: the shared local positions ("aPosition", with
// an optional "inCoverage") go through the view matrix and are moved by each instance's device
// offset ("aOffset"), optionally coloured per instance ("aColor"). The fragment processors see the
// positions through the UV matrix without the offset, so every copy is shaded alike.
class ShapeInstancedGeometryProcessor : public GeometryProcessor {
 public:
  // Placed in the allocator; null when it has no memory.
  static ShapeInstancedGeometryProcessor* Make(BlockAllocator* allocator, AAType aaType, bool hasColors,
                                               const Matrix& uvMatrix, const Matrix& viewMatrix);

  std::string name() const override { return "ShapeInstancedGeometryProcessor"; }
  void onComputeProcessorKey(BytesKey* key) const override;

  ShapeInstancedGeometryProcessor(AAType aaType, bool hasColors, const Matrix& uvMatrix,
                                  const Matrix& viewMatrix);

 protected:
  Attribute position_;
  Attribute coverage_;
  Attribute offset_;
  Attribute color_;
  AAType aaType_ = AAType::None;
  bool hasColors_ = false;
  Matrix uvMatrix_;
  Matrix viewMatrix_;
};

class GLSLShapeInstancedGeometryProcessor final : public ShapeInstancedGeometryProcessor {
 public:
  using ShapeInstancedGeometryProcessor::ShapeInstancedGeometryProcessor;

  void emitCode(EmitArgs& args) const override;
  void setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
               FPCoordTransformIter* transformIter) const override;
};

}  // namespace vexa
