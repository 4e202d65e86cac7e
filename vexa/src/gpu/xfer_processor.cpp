#include "vexa/src/gpu/xfer_processor.h"

#include "vexa/src/gpu/shader_builder.h"

namespace vexa {

const EmptyXferProcessor* EmptyXferProcessor::GetInstance() {
  static const auto* instance = new EmptyXferProcessor();
  return instance;
}

void EmptyXferProcessor::emitCode(const EmitArgs& args) const {
  args.fragBuilder->codeAppendf("%s = %s * %s;", args.outputColor.c_str(), args.inputColor.c_str(),
                                args.inputCoverage.c_str());
}

}  // namespace vexa
