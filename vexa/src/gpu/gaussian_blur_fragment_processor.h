#pragma once

#include "vexa/src/core/point.h"
#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

// The sampling-space image of local points of the processor's first child: the total matrix of
// the first coordinate transform in that child's tree (the identity when it has none).
Matrix ChildTotalMatrix(const FragmentProcessor* processor);

// Writes the normalised weights of a Gaussian of sigma for distances 0..radius and returns the
// radius (ceil(2 sigma), at most maxRadius).
int ComputeGaussianKernel(float sigma, float* weights, int maxRadius);

// Writes GLSL declaring the float resultName as weight |index| of a vec4-packed uniform array.
void AppendPackedArrayLookup(FragmentShaderBuilder* fragBuilder, const std::string& arrayName,
                             const std::string& indexExpression, const std::string& resultName,
                             int vec4Count);

// Blurs its child in both directions with a small (sigma up to 2) two-dimensional kernel.
class GaussianBlur2DFragmentProcessor final : public FragmentProcessor {
 public:
  static constexpr int kMaxRadius = 4;

  // Null without a child, for a sigma outside [0, 2] or not finite, or for two zero sigmas.
  static FragmentProcessor* Make(BlockAllocator* allocator, FragmentProcessor* child, float sigmaX,
                                 float sigmaY, const Point& offset);

  std::string name() const override { return "GaussianBlur2DFragmentProcessor"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;

 private:
  GaussianBlur2DFragmentProcessor(FragmentProcessor* child, float sigmaX, float sigmaY, const Point& offset);

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  Point offset_;
  int radiusX_ = 0;
  int radiusY_ = 0;
  float kernelX_[kMaxRadius + 1] = {};
  float kernelY_[kMaxRadius + 1] = {};
};

// Blurs its child along one direction; two in sequence make a separable blur.
class GaussianBlur1DFragmentProcessor final : public FragmentProcessor {
 public:
  static constexpr int kMaxRadius = 64;

  // Null without a child or for a negative maxSigma; the child itself for a sigma or step that
  // is not positive. direction 1 blurs vertically, anything else horizontally.
  static FragmentProcessor* Make(BlockAllocator* allocator, FragmentProcessor* child, float sigma,
                                 int direction, float stepLength, int maxSigma);

  std::string name() const override { return "GaussianBlur1DFragmentProcessor"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;
  void onComputeProcessorKey(BytesKey* key) const override { key->write(maxSigma_); }
  int loopBound() const { return 4 * maxSigma_; }

 private:
  GaussianBlur1DFragmentProcessor(FragmentProcessor* child, float sigma, int direction, float stepLength,
                                  int maxSigma);

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  int radius_ = 0;
  float kernel_[kMaxRadius + 1] = {};
  int direction_ = 0;
  float stepLength_ = 1;
  int maxSigma_ = 0;
};

}  // namespace vexa
