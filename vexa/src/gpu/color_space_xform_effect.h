#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vexa/src/core/color_space_xform_steps.h"
#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

class UniformData;
class UniformHandler;

// The uniform names (empty for steps that are off), step flags and curve kinds of one colour
// conversion in a shader.
struct ColorSpaceXformUniforms {
  std::string srcTF0;
  std::string srcTF1;
  std::string srcOOTF;
  std::string gamutXform;
  std::string dstOOTF;
  std::string dstTF0;
  std::string dstTF1;
  ColorSpaceXformSteps::Flags flags;
  uint32_t srcTFKind = 0;
  uint32_t dstTFKind = 0;
};

// Declares the uniforms the steps need in the stage; nothing without steps.
void EmitColorSpaceXformUniforms(ColorSpaceXformUniforms* uniforms, UniformHandler* uniformHandler,
                                 const ColorSpaceXformSteps* steps, ShaderStage stage);
// Writes the steps' parameters under the plain uniform names; nothing without steps.
void SetColorSpaceXformData(UniformData* uniformData, const ColorSpaceXformSteps* steps);

// Converts its input colour between colour spaces and alpha types in the shader.
class ColorSpaceXformEffect final : public FragmentProcessor {
 public:
  static ColorSpaceXformEffect* Make(BlockAllocator* allocator, std::shared_ptr<ColorSpaceXformSteps> steps);
  // The steps from src (null: sRGB) with srcAlphaType to dst with dstAlphaType.
  static ColorSpaceXformEffect* Make(BlockAllocator* allocator, const ColorSpace* src, AlphaType srcAlphaType,
                                     const ColorSpace* dst, AlphaType dstAlphaType);

  std::string name() const override { return "ColorSpaceXformEffect"; }
  void emitCode(EmitArgs& args) const override;
  void onSetData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;
  void onComputeProcessorKey(BytesKey* key) const override {
    key->write(ColorSpaceXformSteps::XformKey(steps_.get()));
  }

 private:
  explicit ColorSpaceXformEffect(std::shared_ptr<ColorSpaceXformSteps> steps)
      : FragmentProcessor(ProcessorClassID<ColorSpaceXformEffect>()), steps_(std::move(steps)) {}

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  std::shared_ptr<ColorSpaceXformSteps> steps_;
};

}  // namespace vexa
