#include "vexa/src/gpu/const_color_processor.h"

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {

ConstColorProcessor* ConstColorProcessor::Make(BlockAllocator* allocator, const Color& color,
                                               InputMode mode) {
  return MakeInAllocator<ConstColorProcessor>(allocator, color, mode);
}

void ConstColorProcessor::emitCode(EmitArgs& args) const {
  auto color = args.uniformHandler->addUniform("Color", UniformFormat::Float4, ShaderStage::Fragment);
  args.fragBuilder->codeAppendf("%s = %s;", args.outputColor.c_str(), color.c_str());
  if (inputMode_ == InputMode::ModulateRGBA) {
    args.fragBuilder->codeAppendf("%s *= %s;", args.outputColor.c_str(), args.inputColor.c_str());
  } else if (inputMode_ == InputMode::ModulateA) {
    args.fragBuilder->codeAppendf("%s *= %s.a;", args.outputColor.c_str(), args.inputColor.c_str());
  }
}

void ConstColorProcessor::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  fragmentUniformData->setData("Color", color_);
}

}  // namespace vexa
