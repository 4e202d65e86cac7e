#pragma once

#include <optional>

#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/gpu/aa_type.h"
#include "vexa/src/gpu/geometry_processor.h"

namespace vexa {

// Quadrilaterals whose anti-aliasing is baked into the vertices: an inner ring with coverage 1
// and an outer ring with coverage 0. Optionally hands a per-quad texture subset, mapped into the
// first coordinate transform's space, to the fragment processors as a flat varying.
class QuadPerEdgeAAGeometryProcessor final : public GeometryProcessor {
 public:
  static QuadPerEdgeAAGeometryProcessor* Make(BlockAllocator* allocator, int width, int height, AAType aaType,
                                              std::optional<Color> commonColor,
                                              std::optional<Matrix> uvMatrix, bool hasSubset);

  std::string name() const override { return "QuadPerEdgeAAGeometryProcessor"; }
  bool hasPerspectiveLocalCoords() const override { return uvMatrix_ && uvMatrix_->hasPerspective(); }
  void onComputeProcessorKey(BytesKey* key) const override;
  void emitCode(EmitArgs& args) const override;
  void setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
               FPCoordTransformIter* transformIter) const override;
  void onEmitTransform(EmitArgs& args, VertexShaderBuilder* vertBuilder, VaryingHandler* varyingHandler,
                       UniformHandler* uniformHandler, const std::string& matrixName, bool isPerspective,
                       int index) const override;
  void onSetTransformData(UniformData* vertexUniformData, const CoordTransform* transform,
                          int index) const override;

 private:
  QuadPerEdgeAAGeometryProcessor(int width, int height, AAType aaType, std::optional<Color> commonColor,
                                 std::optional<Matrix> uvMatrix, bool hasSubset);

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  Attribute position_;
  Attribute coverage_;
  Attribute uvCoord_;
  Attribute color_;
  Attribute subset_;
  int width_ = 0;
  int height_ = 0;
  AAType aaType_ = AAType::None;
  std::optional<Color> commonColor_;
  std::optional<Matrix> uvMatrix_;
  bool hasSubset_ = false;
};

}  // namespace vexa
