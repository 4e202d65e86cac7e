#pragma once

#include <memory>

#include "vexa/src/core/color.h"
#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

class TextureProxy;

// Colorizers turn the gradient parameter t (the x of their input colour) into an unpremultiplied
// colour. Their parent only uses the result for 0 < t < 1.

// One linear interval from start (t = 0) to end (t = 1).
class SingleIntervalGradientColorizer final : public FragmentProcessor {
 public:
  static SingleIntervalGradientColorizer* Make(BlockAllocator* allocator, const Color& start,
                                               const Color& end);

  std::string name() const override { return "SingleIntervalGradientColorizer"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;
  const Color& start() const { return start_; }
  const Color& end() const { return end_; }

 private:
  SingleIntervalGradientColorizer(const Color& start, const Color& end);
  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  Color start_;
  Color end_;
};

// Two linear intervals split at threshold: c0 to c1 below it, c2 to c3 from it on.
class DualIntervalGradientColorizer final : public FragmentProcessor {
 public:
  static DualIntervalGradientColorizer* Make(BlockAllocator* allocator, const Color& c0, const Color& c1,
                                             const Color& c2, const Color& c3, float threshold);

  std::string name() const override { return "DualIntervalGradientColorizer"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;
  float threshold() const { return threshold_; }
  // The colour the shader computes at t, on the CPU.
  Color colorAt(float t) const;

 private:
  DualIntervalGradientColorizer(const Color& scale01, const Color& bias01, const Color& scale23,
                                const Color& bias23, float threshold);
  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  Color scale01_;
  Color bias01_;
  Color scale23_;
  Color bias23_;
  float threshold_ = 0;
};

// A lookup in the 256 x 1 colour table of the stops, for stops no analytic colorizer represents.
class TextureGradientColorizer final : public FragmentProcessor {
 public:
  // Null for a null proxy.
  static TextureGradientColorizer* Make(BlockAllocator* allocator,
                                        std::shared_ptr<TextureProxy> textureProxy);
  ~TextureGradientColorizer() override;

  std::string name() const override { return "TextureGradientColorizer"; }
  void emitCode(EmitArgs& args) const override;
  size_t numTextureSamplers() const override;
  bool hasTextures() const override;
  std::shared_ptr<GPUTexture> textureAt(size_t index) const override;
  const std::shared_ptr<TextureProxy>& textureProxy() const { return textureProxy_; }

 private:
  explicit TextureGradientColorizer(std::shared_ptr<TextureProxy> textureProxy);
  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  std::shared_ptr<TextureProxy> textureProxy_;
};

}  // namespace vexa
