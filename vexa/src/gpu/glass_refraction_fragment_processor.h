#pragma once

#include <memory>

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/point.h"
#include "vexa/src/gpu/fragment_processor.h"
#include "vexa/src/gpu/glass_shader_routines.h"

namespace vexa {

class TextureProxy;

// The optics of a pane of glass (glass units unless noted).
struct GlassOpticsParams {
  // Spread of the red and blue taps relative to green; 0.01 and above takes three taps.
  float chromaticAberration = 0;
  // Multiplier of the light response; above 0 adds it.
  float lightIntensity = 0;
  // Full size of the glass; gives the displacement scale when that is not set.
  Point glassSize = {};
  float maxOffset = 0;
  // Source texels to glass UV; 0 or less means 1 / source size.
  Point glassUVScale = {};
  Point glassUVOffset = {};
  // Source texels per glass unit; 0 or less means derived from glassSize.
  Point displacementScale = {};
  // Filled by the layer style; not read here.
  float auxiliaryPercent = 0;
  GlassShapeKind shapeKind = GlassShapeKind::RoundRect;
};

// The view through glass: samples the source at a position displaced by the geometry child
// (which receives the glass UV as its input colour), split into three taps for chromatic
// aberration, and adds the child's light response.
class GlassRefractionFragmentProcessor final : public FragmentProcessor {
 public:
  // Takes over sourceProxy and geometry in every case; null (geometry destroyed) without an
  // allocator, a source or a geometry. uvMatrix maps the draw's coordinates to source texels.
  static GlassRefractionFragmentProcessor* Make(BlockAllocator* allocator,
                                                std::shared_ptr<TextureProxy> sourceProxy,
                                                FragmentProcessor* geometry, const GlassOpticsParams& optics,
                                                const Matrix& uvMatrix);

  std::string name() const override { return "GlassRefractionFragmentProcessor"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;
  void onComputeProcessorKey(BytesKey* key) const override;
  size_t numTextureSamplers() const override { return 1; }
  bool hasTextures() const override { return textureAt(0) != nullptr; }
  std::shared_ptr<GPUTexture> textureAt(size_t index) const override;

 private:
  GlassRefractionFragmentProcessor(std::shared_ptr<TextureProxy> sourceProxy, FragmentProcessor* geometry,
                                   const GlassOpticsParams& optics, const Matrix& uvMatrix);
  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  std::shared_ptr<TextureProxy> sourceProxy_;
  GlassOpticsParams optics_;
  CoordTransform coordTransform_;
  size_t geometryChildIndex_ = 0;
};

}  // namespace vexa
