#pragma once

#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/gpu/geometry_processor.h"

namespace vexa {

class BlockAllocator;

// The stencil pass of a stencil-then-cover fill: positions with curve coordinates (k, l); fragments
// where k * k - l > 0, outside the quadratic piece, are discarded so that the stencil follows the
// curve. Writes no colour of its own and serves no fragment processor.
class StencilCoverStencilPassGeometryProcessor : public GeometryProcessor {
 public:
  static StencilCoverStencilPassGeometryProcessor* Make(BlockAllocator* allocator, const Matrix& viewMatrix);

  explicit StencilCoverStencilPassGeometryProcessor(const Matrix& viewMatrix);

  std::string name() const override { return "StencilCoverStencilPassGeometryProcessor"; }

 protected:
  Attribute position_;
  Attribute klm_;
  Matrix viewMatrix_;
};

class GLSLStencilCoverStencilPassGeometryProcessor final : public StencilCoverStencilPassGeometryProcessor {
 public:
  using StencilCoverStencilPassGeometryProcessor::StencilCoverStencilPassGeometryProcessor;
  void emitCode(EmitArgs& args) const override;
  void setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
               FPCoordTransformIter* transformIter) const override;
};

// The cover pass: positions only, one colour, full coverage, and the local positions for the
// fragment processors.
class StencilCoverCoverPassGeometryProcessor : public GeometryProcessor {
 public:
  static StencilCoverCoverPassGeometryProcessor* Make(BlockAllocator* allocator, const Color& color,
                                                      const Matrix& viewMatrix);

  StencilCoverCoverPassGeometryProcessor(const Color& color, const Matrix& viewMatrix);

  std::string name() const override { return "StencilCoverCoverPassGeometryProcessor"; }

 protected:
  Attribute position_;
  Color color_;
  Matrix viewMatrix_;
};

class GLSLStencilCoverCoverPassGeometryProcessor final : public StencilCoverCoverPassGeometryProcessor {
 public:
  using StencilCoverCoverPassGeometryProcessor::StencilCoverCoverPassGeometryProcessor;
  void emitCode(EmitArgs& args) const override;
  void setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
               FPCoordTransformIter* transformIter) const override;
};

}  // namespace vexa
