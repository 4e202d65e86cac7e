#pragma once

#include <optional>

#include "vexa/src/core/color.h"
#include "vexa/src/gpu/geometry_processor.h"

namespace vexa {

// Anti-aliased rounded rectangles whose four corners share one pair of radii: the coverage at
// the elliptical edge is the implicit ellipse function over the length of its gradient, filled
// or as the ring between an outer and an inner ellipse.
class EllipseGeometryProcessor final : public GeometryProcessor {
 public:
  static EllipseGeometryProcessor* Make(BlockAllocator* allocator, bool stroke,
                                        std::optional<Color> commonColor);

  std::string name() const override { return "EllipseGeometryProcessor"; }
  void onComputeProcessorKey(BytesKey* key) const override;
  void emitCode(EmitArgs& args) const override;
  void setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
               FPCoordTransformIter* transformIter) const override;

 private:
  EllipseGeometryProcessor(bool stroke, std::optional<Color> commonColor);

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  Attribute position_;
  Attribute color_;
  Attribute ellipseOffset_;
  Attribute ellipseRadii_;
  bool stroke_ = false;
  std::optional<Color> commonColor_;
};

// Anti-aliased rounded rectangles with radii of their own per corner: ellipse coverage inside
// the corners, straight-edge distances elsewhere; filled or stroked.
class ComplexEllipseGeometryProcessor final : public GeometryProcessor {
 public:
  static ComplexEllipseGeometryProcessor* Make(BlockAllocator* allocator, bool stroke,
                                               std::optional<Color> commonColor);

  std::string name() const override { return "ComplexEllipseGeometryProcessor"; }
  void onComputeProcessorKey(BytesKey* key) const override;
  void emitCode(EmitArgs& args) const override;
  void setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
               FPCoordTransformIter* transformIter) const override;

 private:
  ComplexEllipseGeometryProcessor(bool stroke, std::optional<Color> commonColor);

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  Attribute position_;
  Attribute color_;
  Attribute ellipseOffset_;
  Attribute ellipseRadii_;
  Attribute edgeDist_;
  Attribute strokeWidth_;
  bool stroke_ = false;
  std::optional<Color> commonColor_;
};

}  // namespace vexa
