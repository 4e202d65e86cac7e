#include "vexa/src/gpu/luma_fragment_processor.h"

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {
namespace {

struct LumaRow {
  ColorMatrix33 gamut;
  float kr, kg, kb;
};

ColorMatrix33 GamutOfPrimaries(float rx, float ry, float gx, float gy, float bx, float by) {
  ColorMatrix33 matrix;
  colorprofile::primariesToXYZD50(rx, ry, gx, gy, bx, by, 0.3127f, 0.329f, &matrix);
  return matrix;
}

const std::vector<LumaRow>& LumaRows() {
  static const std::vector<LumaRow> rows = [] {
    ColorMatrix33 adobe = {{{0.609741f, 0.205276f, 0.149185f},
                            {0.311111f, 0.625671f, 0.063217f},
                            {0.01947f, 0.060867f, 0.744568f}}};
    return std::vector<LumaRow>{
        {GamutOfPrimaries(0.63f, 0.34f, 0.31f, 0.595f, 0.155f, 0.07f), 0.299f, 0.587f, 0.114f},
        {GamutOfPrimaries(0.708f, 0.292f, 0.17f, 0.797f, 0.131f, 0.046f), 0.2627f, 0.678f, 0.0593f},
        {adobe, 0.2973f, 0.6274f, 0.0753f},
    };
  }();
  return rows;
}

}  // namespace

LumaFragmentProcessor* LumaFragmentProcessor::Make(BlockAllocator* allocator,
                                                   std::shared_ptr<ColorSpace> colorSpace) {
  return MakeInAllocator<LumaFragmentProcessor>(allocator, std::move(colorSpace));
}

LumaFragmentProcessor::LumaFragmentProcessor(std::shared_ptr<ColorSpace> colorSpace)
    : FragmentProcessor(ProcessorClassID<LumaFragmentProcessor>()), colorSpace_(std::move(colorSpace)) {
  if (colorSpace_ == nullptr) return;
  for (const auto& row : LumaRows()) {
    // The gamut alone decides: compare with a space of this one's curve and the row's gamut.
    const ColorSpace candidate(colorSpace_->transferFunction(), row.gamut);
    if (ColorSpace::Equals(colorSpace_.get(), &candidate)) {
      kr_ = row.kr;
      kg_ = row.kg;
      kb_ = row.kb;
      return;
    }
  }
}

void LumaFragmentProcessor::emitCode(EmitArgs& args) const {
  auto kr = args.uniformHandler->addUniform("Kr", UniformFormat::Float, ShaderStage::Fragment);
  auto kg = args.uniformHandler->addUniform("Kg", UniformFormat::Float, ShaderStage::Fragment);
  auto kb = args.uniformHandler->addUniform("Kb", UniformFormat::Float, ShaderStage::Fragment);
  args.fragBuilder->codeAppendf("float luma = dot(%s.rgb, vec3(%s, %s, %s));\n", args.inputColor.c_str(),
                                kr.c_str(), kg.c_str(), kb.c_str());
  args.fragBuilder->codeAppendf("%s = vec4(luma);\n", args.outputColor.c_str());
}

void LumaFragmentProcessor::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  fragmentUniformData->setData("Kr", kr_);
  fragmentUniformData->setData("Kg", kg_);
  fragmentUniformData->setData("Kb", kb_);
}

}  // namespace vexa
