#pragma once

#include "vexa/src/core/color.h"
#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

// The root of a gradient's processors: the layout child computes t, the colorizer child maps t
// in (0, 1) to a colour, t <= 0 takes the left border colour and t >= 1 the right one (clamping,
// no tiling). The result is premultiplied and scaled by the input alpha. Border colours are
// unpremultiplied, in the destination colour space.
class ClampedGradientEffect final : public FragmentProcessor {
 public:
  // Takes ownership of both children; destroys them in place and returns null when the effect
  // cannot be allocated.
  static ClampedGradientEffect* Make(BlockAllocator* allocator, FragmentProcessor* colorizer,
                                     FragmentProcessor* layout, const Color& leftBorderColor,
                                     const Color& rightBorderColor);

  std::string name() const override { return "ClampedGradientEffect"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;
  const FragmentProcessor* colorizer() const { return childProcessor(colorizerIndex_); }
  const FragmentProcessor* layout() const { return childProcessor(gradLayoutIndex_); }
  const Color& leftBorderColor() const { return leftBorderColor_; }
  const Color& rightBorderColor() const { return rightBorderColor_; }

 private:
  ClampedGradientEffect(FragmentProcessor* colorizer, FragmentProcessor* layout, const Color& leftBorderColor,
                        const Color& rightBorderColor);
  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  size_t colorizerIndex_ = 0;
  size_t gradLayoutIndex_ = 1;
  Color leftBorderColor_;
  Color rightBorderColor_;
};

}  // namespace vexa
