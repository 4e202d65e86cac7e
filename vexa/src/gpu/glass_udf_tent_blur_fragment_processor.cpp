#include "vexa/src/gpu/glass_udf_tent_blur_fragment_processor.h"

#include <array>

#include "vexa/src/gpu/draw_op.h"
#include "vexa/src/gpu/gaussian_blur_fragment_processor.h"
#include "vexa/src/gpu/glass_shader_routines.h"
#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {

GlassUDFTentBlurFragmentProcessor* GlassUDFTentBlurFragmentProcessor::Make(
    BlockAllocator* allocator, FragmentProcessor* fineChild, FragmentProcessor* coarseChild, float radiusFine,
    float radiusCoarse, int32_t direction, int32_t maxTaps, int32_t unpackInput, int32_t coarse) {
  PlacementPtr<FragmentProcessor> fine(fineChild);
  PlacementPtr<FragmentProcessor> coarseOwned(coarseChild);
  if (allocator == nullptr) return nullptr;
  const bool isCoarse = coarse == 1;
  auto& child = isCoarse ? coarseOwned : fine;
  const float radius = isCoarse ? radiusCoarse : radiusFine;
  // "!(radius > 0)" also refuses a NaN radius.
  if (child == nullptr || maxTaps < 1 || !(radius > 0)) return nullptr;
  auto* processor = MakeInAllocator<GlassUDFTentBlurFragmentProcessor>(
      allocator, child.get(), radiusFine, radiusCoarse, direction, maxTaps, unpackInput != 0, coarse);
  if (processor != nullptr) child.release();
  return processor;
}

GlassUDFTentBlurFragmentProcessor::GlassUDFTentBlurFragmentProcessor(FragmentProcessor* child,
                                                                     float radiusFine, float radiusCoarse,
                                                                     int32_t direction, int32_t maxTaps,
                                                                     bool unpackInput, int32_t coarse)
    : FragmentProcessor(ProcessorClassID<GlassUDFTentBlurFragmentProcessor>()),
      radiusFine_(radiusFine),
      radiusCoarse_(radiusCoarse),
      direction_(direction),
      maxTaps_(maxTaps),
      unpackInput_(unpackInput),
      coarse_(coarse) {
  registerChildProcessor(child);
}

void GlassUDFTentBlurFragmentProcessor::onComputeProcessorKey(BytesKey* key) const {
  key->write(static_cast<uint32_t>(maxTaps_));
  key->write(unpackInput_ ? 1u : 0u);
  key->write(static_cast<uint32_t>(coarse_));
}

void GlassUDFTentBlurFragmentProcessor::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  const std::array<float, 2> radius = {radiusFine_, radiusCoarse_};
  fragmentUniformData->setData("GlassUDFRadius", radius);
  const Matrix matrix = ChildTotalMatrix(this);
  Point points[2] = {{0, 0}, direction_ == 1 ? Point{0, 1} : Point{1, 0}};
  matrix.mapPoints(points, 2);
  fragmentUniformData->setData("GlassUDFStep", points[1] - points[0]);
}

void GlassUDFTentBlurFragmentProcessor::emitTentLoop(EmitArgs& args, const std::string& radius,
                                                     const char* component, const char* result,
                                                     bool packedInput) const {
  auto* fsb = args.fragBuilder;
  fsb->codeAppendf("float %s = 0.0;", result);
  fsb->codeAppend("{");
  fsb->codeAppendf("float radius = %s.%s;", radius.c_str(), component);
  fsb->codeAppend("float total = 0.0;");
  fsb->codeAppend("int k = 1;");
  fsb->codeAppend("float s = 1.0;");
  fsb->codeAppendf("for (int j = 0; j <= %d; ++j) {", maxTaps_);
  fsb->codeAppend("float offsetValue;");
  fsb->codeAppend("float weight;");
  fsb->codeAppend("if (j == 0) {");
  fsb->codeAppend("offsetValue = 0.0;");
  fsb->codeAppend("weight = radius;");
  fsb->codeAppend("} else {");
  fsb->codeAppend("float w1 = max(0.0, radius - float(k));");
  fsb->codeAppend("float w2 = max(0.0, radius - float(k + 1));");
  fsb->codeAppend("weight = w1 + w2;");
  fsb->codeAppend("offsetValue = (weight > 0.0) ? s * (float(k) + w2 / weight) : 0.0;");
  fsb->codeAppend("}");
  fsb->codeAppend("if (weight <= 0.0) { break; }");
  fsb->codeAppend("total += weight;");
  std::string sample = "tempColor";
  emitChild(0, "", &sample, args,
            [](const std::string& coord) { return "(" + coord + " + offset * offsetValue)"; });
  if (packedInput) {
    fsb->codeAppendf("%s += dot(%s.rgb, UNPACK24) * weight;", result, sample.c_str());
  } else {
    fsb->codeAppendf("%s += %s.a * weight;", result, sample.c_str());
  }
  fsb->codeAppend("if (j > 0) {");
  fsb->codeAppend("if (s < 0.0) { k += 2; }");
  fsb->codeAppend("s = -s;");
  fsb->codeAppend("}");
  fsb->codeAppend("}");
  fsb->codeAppendf("%s /= total;", result);
  fsb->codeAppend("}");
}

void GlassUDFTentBlurFragmentProcessor::emitCode(EmitArgs& args) const {
  auto* fsb = args.fragBuilder;
  const auto radius =
      args.uniformHandler->addUniform("GlassUDFRadius", UniformFormat::Float2, ShaderStage::Fragment);
  const auto step =
      args.uniformHandler->addUniform("GlassUDFStep", UniformFormat::Float2, ShaderStage::Fragment);
  const char* out = args.outputColor.c_str();
  EmitGlassHighPrecision(fsb);
  fsb->codeAppendf("vec2 offset = %s;", step.c_str());
  fsb->codeAppend("const vec3 UNPACK24 = vec3(1.0, 1.0/255.0, 1.0/65025.0);");
  if (coarse_ == 1) {
    emitTentLoop(args, radius, "y", "coarseResult", false);
    fsb->codeAppendf("%s = vec4(0.0, 0.0, 0.0, clamp(coarseResult, 0.0, 1.0));", out);
  } else {
    emitTentLoop(args, radius, "x", "fineResult", unpackInput_);
    fsb->codeAppend("float fineValue = clamp(fineResult, 0.0, 1.0 - 1.0/16581375.0);");
    fsb->codeAppend("vec3 enc = fract(vec3(1.0, 255.0, 65025.0) * fineValue);");
    fsb->codeAppend("enc.x -= enc.y / 255.0;");
    fsb->codeAppend("enc.y -= enc.z / 255.0;");
    fsb->codeAppendf("%s = vec4(enc, 0.0);", out);
  }
}

}  // namespace vexa
