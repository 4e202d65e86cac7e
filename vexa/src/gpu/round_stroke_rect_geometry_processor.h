#pragma once

#include <optional>

#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/gpu/aa_type.h"
#include "vexa/src/gpu/geometry_processor.h"

namespace vexa {

// Rectangles whose vertices carry an offset in units of an ellipse: the fragment shader turns
// the interpolated offset into coverage, giving round corners a smooth (or hard) elliptical edge.
class RoundStrokeRectGeometryProcessor final : public GeometryProcessor {
 public:
  static RoundStrokeRectGeometryProcessor* Make(BlockAllocator* allocator, AAType aaType,
                                                std::optional<Color> commonColor,
                                                std::optional<Matrix> uvMatrix);

  std::string name() const override { return "RoundStrokeRectGeometryProcessor"; }
  bool hasPerspectiveLocalCoords() const override { return uvMatrix_ && uvMatrix_->hasPerspective(); }
  void onComputeProcessorKey(BytesKey* key) const override;
  void emitCode(EmitArgs& args) const override;
  void setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
               FPCoordTransformIter* transformIter) const override;

 private:
  RoundStrokeRectGeometryProcessor(AAType aaType, std::optional<Color> commonColor,
                                   std::optional<Matrix> uvMatrix);

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  Attribute position_;
  Attribute coverage_;
  Attribute ellipseOffset_;
  Attribute ellipseRadii_;
  Attribute uvCoord_;
  Attribute color_;
  AAType aaType_ = AAType::None;
  std::optional<Color> commonColor_;
  std::optional<Matrix> uvMatrix_;
};

}  // namespace vexa
