#include "vexa/src/gpu/alpha_step_fragment_processor.h"

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {

AlphaStepFragmentProcessor* AlphaStepFragmentProcessor::Make(BlockAllocator* allocator, float threshold) {
  return MakeInAllocator<AlphaStepFragmentProcessor>(allocator, threshold);
}

void AlphaStepFragmentProcessor::emitCode(EmitArgs& args) const {
  auto threshold = args.uniformHandler->addUniform("Threshold", UniformFormat::Float, ShaderStage::Fragment);
  const char* out = args.outputColor.c_str();
  const char* in = args.inputColor.c_str();
  auto* fragBuilder = args.fragBuilder;
  fragBuilder->codeAppendf("%s = vec4(0.0);", out);
  fragBuilder->codeAppendf("if (%s.a > 0.0) {", in);
  fragBuilder->codeAppendf("  %s.rgb = %s.rgb / %s.a;", out, in, in);
  fragBuilder->codeAppendf("  %s.a = step(%s, %s.a);", out, threshold.c_str(), in);
  fragBuilder->codeAppendf("  %s = clamp(%s, 0.0, 1.0);", out, out);
  fragBuilder->codeAppend("}");
}

void AlphaStepFragmentProcessor::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  fragmentUniformData->setData("Threshold", threshold_);
}

}  // namespace vexa
