#pragma once

#include <vector>

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/shader.h"

namespace vexa {

class BlockAllocator;

// The shared part of the four gradients: stops completed to run from 0 to 1 and the matrix from
// drawing space to the gradient's unit space. Drawn on the GPU by a layout, a colorizer picked
// by the stops and a clamping effect.
class GradientShader : public Shader {
 public:
  // Hard stops are pairs of positions at most this far apart.
  static constexpr float kHardStopTolerance = 1.0f / 4096.0f;

  bool isOpaque() const override { return colorsAreOpaque_; }
  int32_t type() const override { return 5; }
  bool isEqual(const Shader& other) const override { return &other == this; }
  FragmentProcessor* asFragmentProcessor(const FPArgs& args, const Matrix* uvMatrix,
                                         const std::shared_ptr<ColorSpace>& dstColorSpace) const override;

  const std::vector<Color>& colors() const { return colors_; }
  const std::vector<float>& positions() const { return positions_; }
  const Matrix& gradientMatrix() const { return matrix_; }

 protected:
  // positions: empty or one per colour (the factories check).
  GradientShader(const std::vector<Color>& colors, const std::vector<float>& positions, const Matrix& matrix);
  // The layout processor of the kind over the unit-space matrix m.
  virtual FragmentProcessor* makeLayout(BlockAllocator* allocator, const Matrix& m) const = 0;
  // Copies the stops into info.
  void fillInfo(GradientInfo* info) const;

  std::vector<Color> colors_;
  std::vector<float> positions_;
  Matrix matrix_;
  bool colorsAreOpaque_ = true;
};

class LinearGradientShader final : public GradientShader {
 public:
  LinearGradientShader(const std::vector<Color>& colors, const std::vector<float>& positions,
                       const Matrix& matrix)
      : GradientShader(colors, positions, matrix) {}
  GradientType asGradient(GradientInfo* info) const override;

 private:
  FragmentProcessor* makeLayout(BlockAllocator* allocator, const Matrix& m) const override;
};

class RadialGradientShader final : public GradientShader {
 public:
  RadialGradientShader(const std::vector<Color>& colors, const std::vector<float>& positions,
                       const Matrix& matrix)
      : GradientShader(colors, positions, matrix) {}
  GradientType asGradient(GradientInfo* info) const override;

 private:
  FragmentProcessor* makeLayout(BlockAllocator* allocator, const Matrix& m) const override;
};

class ConicGradientShader final : public GradientShader {
 public:
  ConicGradientShader(const std::vector<Color>& colors, const std::vector<float>& positions,
                      const Matrix& matrix, float bias, float scale)
      : GradientShader(colors, positions, matrix), bias_(bias), scale_(scale) {}
  GradientType asGradient(GradientInfo* info) const override;

 private:
  FragmentProcessor* makeLayout(BlockAllocator* allocator, const Matrix& m) const override;

  float bias_ = 0;
  float scale_ = 1;
};

class DiamondGradientShader final : public GradientShader {
 public:
  DiamondGradientShader(const std::vector<Color>& colors, const std::vector<float>& positions,
                        const Matrix& matrix)
      : GradientShader(colors, positions, matrix) {}
  GradientType asGradient(GradientInfo* info) const override;

 private:
  FragmentProcessor* makeLayout(BlockAllocator* allocator, const Matrix& m) const override;
};

}  // namespace vexa
