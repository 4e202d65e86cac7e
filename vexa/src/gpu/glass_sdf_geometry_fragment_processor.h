#pragma once

#include "vexa/src/gpu/fragment_processor.h"
#include "vexa/src/gpu/glass_shader_routines.h"

namespace vexa {

// The analytic outline of a pane of glass and how it refracts (glass units).
struct GlassShapeParams {
  float halfWidth = 0;
  float halfHeight = 0;
  // Fraction (0..1) of refractionDistance the largest offset may reach.
  float offsetScale = 0;
  // How far (0..1) the refraction direction turns from the edge normal towards the centre.
  float splay = 0;
  // Width of the refracting band inside the edge.
  float refractionDistance = 0;
  // Light direction in degrees.
  float lightAngle = 0;
  // Width of the lit band along the edge (at least 1 in the shader).
  float edgeBand = 0;
  float cornerRadius = 0;
  bool lightEnabled = false;
};

// Per fragment, the glass geometry of a rounded rectangle or an ellipse filling the glass
// rectangle: the input colour's xy is the glass UV; the output is (unit refraction direction,
// offset distance, light response), or zero outside the shape.
class GlassSDFGeometryFragmentProcessor final : public FragmentProcessor {
 public:
  // Null without an allocator or for the UDF kind.
  static GlassSDFGeometryFragmentProcessor* Make(BlockAllocator* allocator, GlassShapeKind shapeKind,
                                                 const GlassShapeParams& params);

  std::string name() const override { return "GlassSDFGeometryFragmentProcessor"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;
  void onComputeProcessorKey(BytesKey* key) const override;

 private:
  GlassSDFGeometryFragmentProcessor(GlassShapeKind shapeKind, const GlassShapeParams& params);
  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  GlassShapeKind shapeKind_;
  GlassShapeParams params_;
};

// (sin, cos) of a light angle in degrees, as the glass shaders take it.
Point GlassLightDirection(float degrees);

}  // namespace vexa
