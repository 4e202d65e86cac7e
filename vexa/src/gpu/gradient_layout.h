#pragma once

#include "vexa/src/core/matrix.h"
#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

// The first stage of a gradient: maps the fragment's local coordinate through the gradient
// matrix into the gradient's unit space and writes vec4(t, 1, 0, 0), with t the gradient
// parameter (unclamped) and y = 1 marking the fragment valid. The key records only whether the
// matrix has perspective; every other value is a uniform.
class GradientLayout : public FragmentProcessor {
 public:
  void onComputeProcessorKey(BytesKey* key) const override;
  const Matrix& gradientMatrix() const { return coordTransform_.matrix; }

 protected:
  GradientLayout(uint32_t classID, const Matrix& matrix);
  // The coordinate expression in unit space, divided through when the matrix has perspective.
  std::string unitCoord(EmitArgs& args) const;

 private:
  CoordTransform coordTransform_;
};

// t = x in unit space, nudged by 1e-5 so a fragment exactly on the start point reaches the
// colorizer rather than the left border colour.
class LinearGradientLayout final : public GradientLayout {
 public:
  static LinearGradientLayout* Make(BlockAllocator* allocator, const Matrix& matrix);
  std::string name() const override { return "LinearGradientLayout"; }
  void emitCode(EmitArgs& args) const override;

 private:
  explicit LinearGradientLayout(const Matrix& matrix);
  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);
};

// t = distance from the centre in unit space.
class RadialGradientLayout final : public GradientLayout {
 public:
  static RadialGradientLayout* Make(BlockAllocator* allocator, const Matrix& matrix);
  std::string name() const override { return "RadialGradientLayout"; }
  void emitCode(EmitArgs& args) const override;

 private:
  explicit RadialGradientLayout(const Matrix& matrix);
  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);
};

// t = the larger of |x| and |y| in unit space (the matrix already holds the 45 degree turn).
class DiamondGradientLayout final : public GradientLayout {
 public:
  static DiamondGradientLayout* Make(BlockAllocator* allocator, const Matrix& matrix);
  std::string name() const override { return "DiamondGradientLayout"; }
  void emitCode(EmitArgs& args) const override;

 private:
  explicit DiamondGradientLayout(const Matrix& matrix);
  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);
};

// t = (turn fraction of the direction from the positive x axis + bias) * scale, so that t runs
// from 0 at the start angle to 1 at the end angle.
class ConicGradientLayout final : public GradientLayout {
 public:
  static ConicGradientLayout* Make(BlockAllocator* allocator, const Matrix& matrix, float bias, float scale);
  std::string name() const override { return "ConicGradientLayout"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;
  float bias() const { return bias_; }
  float scale() const { return scale_; }

 private:
  ConicGradientLayout(const Matrix& matrix, float bias, float scale);
  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  float bias_ = 0;
  float scale_ = 1;
};

}  // namespace vexa
