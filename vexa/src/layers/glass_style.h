#pragma once

#include <memory>
#include <optional>

#include "vexa/src/core/glass_refraction_image_filter.h"
#include "vexa/src/layers/layer_style.h"

namespace vexa {

class Image;
class ImageFilter;

// The distance fields a pane of arbitrary shape refracts and lights its rim through, and where the
// refraction filter reads them.
struct GlassDistanceFields {
  GlassUDFGeometryParams geometry;
  GlassUDFParams refraction;
  GlassUDFParams edgeLight;
};

// A pane of glass behind the layer's content: the background is frosted, bent at the rim as if
// through a bevel of `depth` layer units, split into colour fringes and lit along the rim, and
// drawn in the shape of the layer's contour. Percentages are clamped to 0..100 where they are used.
class GlassStyle : public LayerStyle {
 public:
  // Dispersion is clamped to 0..100.
  static std::shared_ptr<GlassStyle> Make(float refraction, float depth, float frost, float dispersion,
                                          float splay, float lightAngle, float lightIntensity);

  float refraction() const { return refraction_; }
  float depth() const { return depth_; }
  float frost() const { return frost_; }
  float dispersion() const { return dispersion_; }
  float splay() const { return splay_; }
  float lightAngle() const { return lightAngle_; }
  float lightIntensity() const { return lightIntensity_; }
  void setFrost(float frost);
  // Clamped to 0..100.
  void setDispersion(float dispersion);
  void setSplay(float splay);
  void setLightAngle(float angle);
  void setLightIntensity(float intensity);

  int32_t type() const override { return 7; }
  LayerStylePosition position() const override { return LayerStylePosition::Below; }
  Rect filterBounds(const Rect& contentBounds, float) const override { return contentBounds; }
  uint32_t extraSourceFlags() const override { return kBackgroundSource; }
  int32_t contentSourceType() const override { return 1; }
  Rect backgroundFilterBounds(const Rect& area, float scale) const override;
  Rect backgroundSampleBounds(const Rect& area, float scale) const override;
  void draw(Canvas* canvas, const StyleDrawSource& source, float alpha, BlendMode blendMode) override;

  // The frosting blur's radius in pixels at the scale.
  float frostRadius(float scale) const;
  // The refracting band along the rim for a pane whose smaller half size is `halfMinSize`.
  float bevel(float halfMinSize) const;
  // The blur that frosts the background at the scale, kept for the last scale asked.
  std::shared_ptr<ImageFilter> frostFilter(float scale) const;
  // Lays out the distance fields of a pane whose contour image `contour` is drawn at
  // `contentScale` pixels per layer unit, of which the part inside `clip` (content-image pixels)
  // is visible; `textureCap` is the largest texture side the pane may use. False when no fields
  // can be made (a failure to describe a field is reported).
  bool layoutDistanceFields(const std::shared_ptr<Image>& contour, float contentScale,
                            const std::optional<Rect>& clip, int textureCap,
                            GlassDistanceFields* fields) const;

 private:
  GlassStyle(float refraction, float depth, float frost, float dispersion, float splay, float lightAngle,
             float lightIntensity);

  float refractionAmount() const;
  float dispersionFactor() const { return dispersion_ / 100 * 0.05f; }
  float light() const;

  float refraction_ = 0;
  float depth_ = 0;
  float frost_ = 0;
  float dispersion_ = 0;
  float splay_ = 0;
  float lightAngle_ = 0;
  float lightIntensity_ = 0;
  mutable std::shared_ptr<ImageFilter> frostFilter_;
  mutable float frostScale_ = 0;
};

}  // namespace vexa
