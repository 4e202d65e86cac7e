#pragma once

#include <memory>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/color.h"
#include "vexa/src/core/point.h"
#include "vexa/src/layers/layer_filter.h"

namespace vexa {

class Shader;

// The grain pattern that noise filters and noise styles share, for one scale: fractal noise of
// `size` layer units under `seed`, and the two density bands cut from it (the first around 25%
// luminance, the second around 74%, both widening with the density). Members are null when the
// noise cannot be made.
struct NoiseBands {
  std::shared_ptr<Shader> noise;
  std::shared_ptr<Shader> firstBand;
  std::shared_ptr<Shader> secondBand;

  static NoiseBands Make(float size, float scale, float seed, float density);
  // Densities and opacities are fractions: clamped to 0..1, NaN counting as 0.
  static float ClampFraction(float value) { return value >= 0 ? (value < 1 ? value : 1.0f) : 0.0f; }
  // A band painted in one colour.
  static std::shared_ptr<Shader> Colored(const std::shared_ptr<Shader>& band, const Color& color);
  // The noise's own colours, kept where the first band has coverage, faded by opacity.
  std::shared_ptr<Shader> multiColor(float opacity) const;
};

// A layer filter that lays grain over the layer where it has coverage and blends it on with its
// blend mode. Kinds differ in how the grain is coloured.
class NoiseFilter : public LayerFilter {
 public:
  float size() const { return size_; }
  float density() const { return density_; }
  float seed() const { return seed_; }
  BlendMode blendMode() const { return blendMode_; }
  // Values at or below 0 are ignored.
  void setSize(float size);
  // Clamped to 0..1.
  void setDensity(float density);
  void setSeed(float seed);

  // The grain never leaves the layer.
  Rect filterBounds(const Rect& rect, float scale, bool flag = false) override;

 protected:
  NoiseFilter(float size, float density, float seed, BlendMode blendMode);

  std::shared_ptr<Image> onApplyFilter(std::shared_ptr<Image> image, float scale, const Rect& clip,
                                       Point* offset) override;
  void onFilterChanged() override;
  std::shared_ptr<ImageFilter> onCreateImageFilter(float) override { return nullptr; }
  // The coloured grain for the scale, at the origin.
  virtual std::shared_ptr<Shader> makeNoiseShader(float scale) = 0;
  // The grain for the scale with its origin moved to `anchor`; cached per scale.
  virtual std::shared_ptr<Shader> noiseShader(float scale, const Point& anchor);

  float size_ = 1;
  float density_ = 0;
  float seed_ = 0;
  BlendMode blendMode_ = BlendMode::SrcOver;

 private:
  std::shared_ptr<Shader> cachedShader_;
  float cachedScale_ = -1;
  bool dirty_ = true;
};

// Grain in one colour.
class MonoNoiseFilter : public NoiseFilter {
 public:
  // Null for a size at or below 0.
  static std::shared_ptr<MonoNoiseFilter> Make(float size, float density, const Color& color, float seed,
                                               BlendMode blendMode);
  int32_t type() const override { return 6; }
  const Color& color() const { return color_; }
  void setColor(const Color& color);

 protected:
  std::shared_ptr<Shader> makeNoiseShader(float scale) override;

 private:
  MonoNoiseFilter(float size, float density, const Color& color, float seed, BlendMode blendMode)
      : NoiseFilter(size, density, seed, blendMode), color_(color) {}
  Color color_;
};

// Grain in two colours, one per density band.
class DuoNoiseFilter : public NoiseFilter {
 public:
  static std::shared_ptr<DuoNoiseFilter> Make(float size, float density, const Color& firstColor,
                                              const Color& secondColor, float seed, BlendMode blendMode);
  int32_t type() const override { return 7; }
  const Color& firstColor() const { return firstColor_; }
  const Color& secondColor() const { return secondColor_; }
  void setColor(const Color& color);
  void setSecondColor(const Color& color);

 protected:
  void onFilterChanged() override;
  std::shared_ptr<Shader> makeNoiseShader(float) override { return nullptr; }
  std::shared_ptr<Shader> noiseShader(float scale, const Point& anchor) override;

 private:
  DuoNoiseFilter(float size, float density, const Color& firstColor, const Color& secondColor, float seed,
                 BlendMode blendMode)
      : NoiseFilter(size, density, seed, blendMode), firstColor_(firstColor), secondColor_(secondColor) {}
  Color firstColor_;
  Color secondColor_;
  std::shared_ptr<Shader> firstShader_;
  std::shared_ptr<Shader> secondShader_;
  float pairScale_ = -1;
  bool pairDirty_ = true;
};

// Grain in the noise's own colours.
class MultiNoiseFilter : public NoiseFilter {
 public:
  // Null for a size at or below 0; opacity clamped to 0..1.
  static std::shared_ptr<MultiNoiseFilter> Make(float size, float density, float opacity, float seed,
                                                BlendMode blendMode);
  int32_t type() const override { return 8; }
  float opacity() const { return opacity_; }
  // Clamped to 0..1.
  void setOpacity(float opacity);

 protected:
  std::shared_ptr<Shader> makeNoiseShader(float scale) override;

 private:
  MultiNoiseFilter(float size, float density, float opacity, float seed, BlendMode blendMode)
      : NoiseFilter(size, density, seed, blendMode), opacity_(opacity) {}
  float opacity_ = 1;
};

}  // namespace vexa
