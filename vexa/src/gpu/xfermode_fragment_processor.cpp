#include "vexa/src/gpu/xfermode_fragment_processor.h"

#include "vexa/src/gpu/blend_formula.h"
#include "vexa/src/gpu/blend_mode_glsl.h"
#include "vexa/src/gpu/const_color_processor.h"
#include "vexa/src/gpu/shader_builder.h"

namespace vexa {

static void Destroy(FragmentProcessor* processor) {
  if (processor != nullptr) processor->~FragmentProcessor();
}

FragmentProcessor* XfermodeFragmentProcessor::Make(BlockAllocator* allocator, FragmentProcessor* src,
                                                   FragmentProcessor* dst, BlendMode mode) {
  if (src == nullptr && dst == nullptr) return nullptr;
  switch (mode) {
    case BlendMode::Dst:
      Destroy(src);
      return dst;
    case BlendMode::Src:
      Destroy(dst);
      return src;
    case BlendMode::Clear:
      Destroy(src);
      Destroy(dst);
      return ConstColorProcessor::Make(allocator, Color::Transparent(),
                                       ConstColorProcessor::InputMode::Ignore);
    default:
      return MakeInAllocator<XfermodeFragmentProcessor>(allocator, src, dst, mode);
  }
}

XfermodeFragmentProcessor::XfermodeFragmentProcessor(FragmentProcessor* src, FragmentProcessor* dst,
                                                     BlendMode mode)
    : FragmentProcessor(ProcessorClassID<XfermodeFragmentProcessor>()), blendMode_(mode) {
  if (src == nullptr) {
    childMode_ = ChildMode::DstChild;
    registerChildProcessor(dst);
  } else if (dst == nullptr) {
    childMode_ = ChildMode::SrcChild;
    registerChildProcessor(src);
  } else {
    childMode_ = ChildMode::TwoChild;
    registerChildProcessor(src);
    registerChildProcessor(dst);
  }
}

std::string XfermodeFragmentProcessor::name() const {
  switch (childMode_) {
    case ChildMode::DstChild:
      return "XfermodeFragmentProcessor - dst";
    case ChildMode::SrcChild:
      return "XfermodeFragmentProcessor - src";
    case ChildMode::TwoChild:
      return "XfermodeFragmentProcessor - two";
  }
  return "XfermodeFragmentProcessor";
}

void XfermodeFragmentProcessor::emitCode(EmitArgs& args) const {
  auto* fragBuilder = args.fragBuilder;
  const auto& output = args.outputColor;
  if (childMode_ == ChildMode::TwoChild) {
    fragBuilder->codeAppendf("vec4 inputColor = vec4(%s.rgb, 1.0);", args.inputColor.c_str());
    std::string srcColor = "xfer_src";
    emitChild(0, "inputColor", &srcColor, args);
    std::string dstColor = "xfer_dst";
    emitChild(1, "inputColor", &dstColor, args);
    fragBuilder->codeAppendf("// Compose Xfer Mode: %s\n", BlendModeName(blendMode_));
    AppendBlendMode(fragBuilder, srcColor, "vec4(1.0)", dstColor, output, blendMode_, false);
    fragBuilder->codeAppendf("%s *= %s.a;", output.c_str(), args.inputColor.c_str());
    return;
  }
  std::string childColor = "child";
  emitChild(0, "", &childColor, args);
  fragBuilder->codeAppendf("// Compose Xfer Mode: %s\n", BlendModeName(blendMode_));
  if (childMode_ == ChildMode::SrcChild) {
    AppendBlendMode(fragBuilder, childColor, "vec4(1.0)", args.inputColor, output, blendMode_, false);
  } else {
    AppendBlendMode(fragBuilder, args.inputColor, "vec4(1.0)", childColor, output, blendMode_, false);
  }
}

}  // namespace vexa
