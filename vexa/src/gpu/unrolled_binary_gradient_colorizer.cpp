#include "vexa/src/gpu/unrolled_binary_gradient_colorizer.h"

#include <cmath>

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {
namespace {

constexpr float kHardStopTolerance = 1.0f / 4096.0f;

const char* const kScaleNames[] = {"scale0_1", "scale2_3",   "scale4_5",   "scale6_7",
                                   "scale8_9", "scale10_11", "scale12_13", "scale14_15"};
const char* const kBiasNames[] = {"bias0_1", "bias2_3",   "bias4_5",   "bias6_7",
                                  "bias8_9", "bias10_11", "bias12_13", "bias14_15"};

}  // namespace

UnrolledBinaryGradientColorizer* UnrolledBinaryGradientColorizer::Make(BlockAllocator* allocator,
                                                                       const Color* colors,
                                                                       const float* positions, int count) {
  if (count > kMaxColorCount) return nullptr;
  std::array<Color, kMaxIntervals> scales;
  std::array<Color, kMaxIntervals> biases;
  scales.fill(Color::Transparent());
  biases.fill(Color::Transparent());
  std::array<float, kMaxIntervals> thresholds = {};
  int intervals = 0;
  for (int i = 0; i + 1 < count; ++i) {
    if (intervals == kMaxIntervals) return nullptr;
    const float t0 = positions[i];
    const float t1 = positions[i + 1];
    const float dt = t1 - t0;
    if (std::fabs(dt) <= kHardStopTolerance) continue;
    const Color& c0 = colors[i];
    const Color& c1 = colors[i + 1];
    const Color scale = {(c1.red - c0.red) / dt, (c1.green - c0.green) / dt, (c1.blue - c0.blue) / dt,
                         (c1.alpha - c0.alpha) / dt};
    scales[intervals] = scale;
    biases[intervals] = {c0.red - t0 * scale.red, c0.green - t0 * scale.green, c0.blue - t0 * scale.blue,
                         c0.alpha - t0 * scale.alpha};
    thresholds[intervals] = t1;
    ++intervals;
  }
  // The shader text names interval 0 in every case: without one there is nothing to draw.
  if (intervals == 0) return nullptr;
  return MakeInAllocator<UnrolledBinaryGradientColorizer>(
      allocator, intervals, scales, biases,
      std::array<float, 4>{thresholds[0], thresholds[1], thresholds[2], thresholds[3]},
      std::array<float, 4>{thresholds[4], thresholds[5], thresholds[6], 0.0f});
}

UnrolledBinaryGradientColorizer::UnrolledBinaryGradientColorizer(
    int intervalCount, const std::array<Color, kMaxIntervals>& scales,
    const std::array<Color, kMaxIntervals>& biases, const std::array<float, 4>& thresholds1_7,
    const std::array<float, 4>& thresholds9_13)
    : FragmentProcessor(ProcessorClassID<UnrolledBinaryGradientColorizer>()),
      intervalCount_(intervalCount),
      scales_(scales),
      biases_(biases),
      thresholds1_7_(thresholds1_7),
      thresholds9_13_(thresholds9_13) {}

Color UnrolledBinaryGradientColorizer::colorAt(float t) const {
  // The same search as the shader; a t at or past the last threshold takes the last interval.
  const float thresholds[] = {thresholds1_7_[0],  thresholds1_7_[1],  thresholds1_7_[2], thresholds1_7_[3],
                              thresholds9_13_[0], thresholds9_13_[1], thresholds9_13_[2]};
  int k = intervalCount_ - 1;
  for (int i = 0; i + 1 < intervalCount_; ++i) {
    if (t < thresholds[i]) {
      k = i;
      break;
    }
  }
  const Color& s = scales_[k];
  const Color& b = biases_[k];
  return {t * s.red + b.red, t * s.green + b.green, t * s.blue + b.blue, t * s.alpha + b.alpha};
}

void UnrolledBinaryGradientColorizer::emitCode(EmitArgs& args) const {
  const int n = intervalCount_;
  std::string scales[kMaxIntervals];
  std::string biases[kMaxIntervals];
  auto* uniforms = args.uniformHandler;
  for (int k = 0; k < n; ++k) {
    scales[k] = uniforms->addUniform(kScaleNames[k], UniformFormat::Float4, ShaderStage::Fragment);
  }
  for (int k = 0; k < n; ++k) {
    biases[k] = uniforms->addUniform(kBiasNames[k], UniformFormat::Float4, ShaderStage::Fragment);
  }
  const auto t1 = uniforms->addUniform("thresholds1_7", UniformFormat::Float4, ShaderStage::Fragment);
  const auto t9 = uniforms->addUniform("thresholds9_13", UniformFormat::Float4, ShaderStage::Fragment);
  auto* fsb = args.fragBuilder;
  auto assign = [&](int k) {
    fsb->codeAppendf("scale = %s;", scales[k].c_str());
    fsb->codeAppendf("bias = %s;", biases[k].c_str());
  };
  fsb->codeAppendf("float t = %s.x;", args.inputColor.c_str());
  // A t at or past the end of the last interval (a final hard stop trimmed by the caller) finds
  // no branch: it keeps the last interval.
  fsb->codeAppendf("vec4 scale = %s, bias = %s;", scales[n - 1].c_str(), biases[n - 1].c_str());
  fsb->codeAppendf("// interval count: %d\n", n);
  if (n >= 4) {
    fsb->codeAppend("// thresholds1_7.w is mid-point for intervals (0,7) and (8,15)\n");
    fsb->codeAppendf("if (t < %s.w) {", t1.c_str());
  }
  if (n >= 2) {
    fsb->codeAppend("// thresholds1_7.y is mid-point for intervals (0,3) and (4,7)\n");
    fsb->codeAppendf("if (t < %s.y) {", t1.c_str());
  }
  fsb->codeAppend("// thresholds1_7.x is mid-point for intervals (0,1) and (2,3)\n");
  fsb->codeAppendf("if (t < %s.x) {", t1.c_str());
  assign(0);
  if (n >= 2) {
    fsb->codeAppend("} else {");
    assign(1);
  }
  fsb->codeAppend("}");
  if (n >= 3) {
    fsb->codeAppend("} else {");
    fsb->codeAppend("// thresholds1_7.z is mid-point for intervals (4,5) and (6,7)\n");
    fsb->codeAppendf("if (t < %s.z) {", t1.c_str());
    assign(2);
    if (n >= 4) {
      fsb->codeAppend("} else {");
      assign(3);
    }
    fsb->codeAppend("}");
  }
  if (n >= 2) fsb->codeAppend("}");
  if (n >= 5) {
    fsb->codeAppend("} else {");
    if (n >= 6) {
      fsb->codeAppend("// thresholds9_13.y is mid-point for intervals (8,11) and (12,15)\n");
      fsb->codeAppendf("if (t < %s.y) {", t9.c_str());
    }
    fsb->codeAppend("// thresholds9_13.x is mid-point for intervals (8,9) and (10,11)\n");
    fsb->codeAppendf("if (t < %s.x) {", t9.c_str());
    assign(4);
    if (n >= 6) {
      fsb->codeAppend("} else {");
      assign(5);
    }
    fsb->codeAppend("}");
    if (n >= 7) {
      fsb->codeAppend("} else {");
      fsb->codeAppend("// thresholds9_13.z is mid-point for intervals (12,13) and (14,15)\n");
      fsb->codeAppendf("if (t < %s.z) {", t9.c_str());
      assign(6);
      if (n == 8) {
        fsb->codeAppend("} else {");
        assign(7);
      }
      fsb->codeAppend("}");
    }
    if (n >= 6) fsb->codeAppend("}");
  }
  if (n >= 4) fsb->codeAppend("}");
  fsb->codeAppendf("%s = vec4(t * scale + bias);", args.outputColor.c_str());
}

void UnrolledBinaryGradientColorizer::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  for (int k = 0; k < intervalCount_; ++k) {
    fragmentUniformData->setData(kScaleNames[k], scales_[k]);
    fragmentUniformData->setData(kBiasNames[k], biases_[k]);
  }
  fragmentUniformData->setData("thresholds1_7", thresholds1_7_);
  fragmentUniformData->setData("thresholds9_13", thresholds9_13_);
}

}  // namespace vexa
