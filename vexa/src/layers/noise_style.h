#pragma once

#include <functional>
#include <memory>

#include "vexa/src/core/color.h"
#include "vexa/src/layers/layer_style.h"

namespace vexa {

class Shader;

// A layer style that draws grain over the layer's content where the content has coverage, with
// the style's blend mode. Kinds differ in how the grain is coloured; nothing is cached.
class NoiseStyle : public LayerStyle {
 public:
  float size() const { return size_; }
  float density() const { return density_; }
  float seed() const { return seed_; }
  // Values at or below 0 are ignored.
  void setSize(float size);
  // Clamped to 0..1.
  void setDensity(float density);
  void setSeed(float seed);

  LayerStylePosition position() const override { return LayerStylePosition::Above; }
  Rect filterBounds(const Rect& contentBounds, float) const override { return contentBounds; }
  void draw(Canvas* canvas, const StyleDrawSource& source, float alpha, BlendMode blendMode) override;

 protected:
  NoiseStyle(float size, float density, float seed) : size_(size), density_(density), seed_(seed) {}
  // Draws the grains for the scale and the layer's alpha through drawGrain.
  virtual void drawGrains(float scale, float alpha,
                          const std::function<void(std::shared_ptr<Shader>)>& drawGrain) = 0;

  float size_ = 1;
  float density_ = 0;
  float seed_ = 0;
};

class MonoNoiseStyle : public NoiseStyle {
 public:
  // Null for a size at or below 0.
  static std::shared_ptr<MonoNoiseStyle> Make(float size, float density, const Color& color, float seed);
  int32_t type() const override { return 4; }
  const Color& color() const { return color_; }
  void setColor(const Color& color);

 protected:
  void drawGrains(float scale, float alpha,
                  const std::function<void(std::shared_ptr<Shader>)>& drawGrain) override;

 private:
  MonoNoiseStyle(float size, float density, const Color& color, float seed)
      : NoiseStyle(size, density, seed), color_(color) {}
  Color color_;
};

class DuoNoiseStyle : public NoiseStyle {
 public:
  static std::shared_ptr<DuoNoiseStyle> Make(float size, float density, const Color& firstColor,
                                             const Color& secondColor, float seed);
  int32_t type() const override { return 5; }
  const Color& firstColor() const { return firstColor_; }
  const Color& secondColor() const { return secondColor_; }
  void setFirstColor(const Color& color);
  void setSecondColor(const Color& color);

 protected:
  void drawGrains(float scale, float alpha,
                  const std::function<void(std::shared_ptr<Shader>)>& drawGrain) override;

 private:
  DuoNoiseStyle(float size, float density, const Color& firstColor, const Color& secondColor, float seed)
      : NoiseStyle(size, density, seed), firstColor_(firstColor), secondColor_(secondColor) {}
  Color firstColor_;
  Color secondColor_;
};

class MultiNoiseStyle : public NoiseStyle {
 public:
  static std::shared_ptr<MultiNoiseStyle> Make(float size, float density, float opacity, float seed);
  int32_t type() const override { return 6; }
  float opacity() const { return opacity_; }
  // Clamped to 0..1.
  void setOpacity(float opacity);

 protected:
  void drawGrains(float scale, float alpha,
                  const std::function<void(std::shared_ptr<Shader>)>& drawGrain) override;

 private:
  MultiNoiseStyle(float size, float density, float opacity, float seed)
      : NoiseStyle(size, density, seed), opacity_(opacity) {}
  float opacity_ = 1;
};

}  // namespace vexa
