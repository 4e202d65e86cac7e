#pragma once

#include <array>

#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

// A 4 x 5 colour matrix (row-major; rows make red, green, blue and alpha; column 4 an offset in
// 0..1 units) applied to the unpremultiplied input; the result is clamped and premultiplied.
// Every matrix shares one program: the values are uniforms.
class ColorMatrixFragmentProcessor final : public FragmentProcessor {
 public:
  static ColorMatrixFragmentProcessor* Make(BlockAllocator* allocator, const float matrix[20]);

  std::string name() const override { return "ColorMatrixFragmentProcessor"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;

 private:
  explicit ColorMatrixFragmentProcessor(const float matrix[20]);
  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  std::array<float, 20> matrix_;
};

}  // namespace vexa
