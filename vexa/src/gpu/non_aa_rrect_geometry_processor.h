#pragma once

#include <optional>

#include "vexa/src/core/color.h"
#include "vexa/src/gpu/geometry_processor.h"

namespace vexa {

// Rounded rectangles without anti-aliasing: one quad per rounded rectangle; the fragment shader
// keeps the fragments inside the rounded outline (and, for a stroke, outside the inner one).
// `Complex` selects radii per corner instead of one pair for all four.
class NonAARRectGeometryProcessor final : public GeometryProcessor {
 public:
  static NonAARRectGeometryProcessor* Make(BlockAllocator* allocator, bool stroke,
                                           std::optional<Color> commonColor);

  std::string name() const override { return "NonAARRectGeometryProcessor"; }
  void onComputeProcessorKey(BytesKey* key) const override;
  void emitCode(EmitArgs& args) const override;
  void setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
               FPCoordTransformIter* transformIter) const override;

 private:
  NonAARRectGeometryProcessor(bool stroke, std::optional<Color> commonColor);

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  Attribute position_;
  Attribute localCoord_;
  Attribute radii_;
  Attribute rectBounds_;
  Attribute color_;
  Attribute strokeWidth_;
  bool stroke_ = false;
  std::optional<Color> commonColor_;
};

class ComplexNonAARRectGeometryProcessor final : public GeometryProcessor {
 public:
  static ComplexNonAARRectGeometryProcessor* Make(BlockAllocator* allocator, bool stroke,
                                                  std::optional<Color> commonColor);

  std::string name() const override { return "ComplexNonAARRectGeometryProcessor"; }
  void onComputeProcessorKey(BytesKey* key) const override;
  void emitCode(EmitArgs& args) const override;
  void setData(UniformData* vertexUniformData, UniformData* fragmentUniformData,
               FPCoordTransformIter* transformIter) const override;

 private:
  ComplexNonAARRectGeometryProcessor(bool stroke, std::optional<Color> commonColor);

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  Attribute position_;
  Attribute localCoord_;
  Attribute xRadii_;
  Attribute yRadii_;
  Attribute rectBounds_;
  Attribute color_;
  Attribute strokeWidth_;
  bool stroke_ = false;
  std::optional<Color> commonColor_;
};

}  // namespace vexa
