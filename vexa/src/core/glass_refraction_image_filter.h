#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/image_filter.h"
#include "vexa/src/gpu/glass_refraction_fragment_processor.h"
#include "vexa/src/gpu/glass_sdf_geometry_fragment_processor.h"
#include "vexa/src/gpu/glass_udf_geometry_fragment_processor.h"

namespace vexa {

class Context;
class Image;
class TextureProxy;

// How one blurred field of a glass shape's mask is made. Mode 0 writes a fine field (a 24-bit
// value packed into RGB) with the A radii, mode 1 a coarse one (8 bits in alpha) with the B radii.
struct GlassUDFParams {
  std::shared_ptr<Image> mask;
  // The size at which the mask is used.
  int32_t maskWidth = 0;
  int32_t maskHeight = 0;
  // The shape's bounds, in pixels of the mask at that size.
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  float radiusA0 = 0;
  float radiusA1 = 0;
  float radiusB0 = 0;
  float radiusB1 = 0;
  int32_t mode = 0;

  // A mask, a positive mask size, non-empty bounds, a mode of 0 or 1 and both radii of the mode
  // above 0. An invalid description means the field is not used.
  bool isValid() const;
};

// The backdrop seen through a pane of glass: every pixel samples the source at a position
// displaced by the glass geometry (an analytic rounded rectangle or ellipse, or fields made from
// the shape's mask), with a lit rim.
class GlassRefractionImageFilter final : public ImageFilter {
 public:
  GlassRefractionImageFilter(const GlassOpticsParams& optics, const GlassShapeParams& shape,
                             const GlassUDFGeometryParams& fieldGeometry, GlassUDFParams refractionField,
                             GlassUDFParams edgeLightField)
      : optics_(optics),
        shape_(shape),
        fieldGeometry_(fieldGeometry),
        refractionField_(std::move(refractionField)),
        edgeLightField_(std::move(edgeLightField)) {}

  Type type() const override { return Type::Runtime; }
  FragmentProcessor* asFragmentProcessor(std::shared_ptr<Image> source, const FPArgs& args,
                                         const SamplingOptions& sampling, SrcRectConstraint constraint,
                                         const Matrix* uvMatrix) const override;

 protected:
  // Outset by max(1, (chromatic aberration + 1) * max offset) times the displacement scale.
  Rect onFilterBounds(const Rect& rect, MapDirection direction) const override;

 private:
  GlassOpticsParams optics_;
  GlassShapeParams shape_;
  GlassUDFGeometryParams fieldGeometry_;
  GlassUDFParams refractionField_;
  GlassUDFParams edgeLightField_;
};

// The field of a valid description, one texel per pixel of its shape bounds, made by two tent
// passes (along x, then y) over the mask; null when it cannot be made.
std::shared_ptr<TextureProxy> GenerateGlassUDF(Context* context, const GlassUDFParams& params);

// The scale of a glass mask whose long side is a and short side b: at most c / a (never above 1
// unless the short side must grow), raised so that the short side reaches d where the long side
// allows. 0 for non-finite arguments or a, b, c not above 0 or d below 0.
float GlassMaskScale(float longSide, float shortSide, float maxLongSide, float minShortSide);

}  // namespace vexa
