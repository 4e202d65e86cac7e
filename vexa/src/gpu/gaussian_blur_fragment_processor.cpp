#include "vexa/src/gpu/gaussian_blur_fragment_processor.h"

#include <algorithm>
#include <cmath>

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {

int ComputeGaussianKernel(float sigma, float* weights, int maxRadius) {
  int radius = static_cast<int>(std::ceil(2.0f * std::max(sigma, 0.0f)));
  radius = std::min(radius, maxRadius);
  const float d = std::max(2.0f * sigma * sigma, 1.1754944e-38f);
  weights[0] = 1.0f;
  float sum = weights[0];
  for (int i = 1; i <= radius; ++i) {
    weights[i] = std::exp(-static_cast<float>(i * i) / d);
    sum += 2.0f * weights[i];
  }
  for (int i = 0; i <= radius; ++i) weights[i] /= sum;
  return radius;
}

void AppendPackedArrayLookup(FragmentShaderBuilder* fsb, const std::string& arrayName,
                             const std::string& indexExpression, const std::string& resultName,
                             int vec4Count) {
  const auto index = resultName + "Index";
  const auto slot = resultName + "Slot";
  const auto lane = resultName + "Lane";
  const auto values = resultName + "Values";
  fsb->codeAppendf("int %s = abs(%s);", index.c_str(), indexExpression.c_str());
  fsb->codeAppendf("int %s = %s / 4;", slot.c_str(), index.c_str());
  fsb->codeAppendf("vec4 %s = %s[0];", values.c_str(), arrayName.c_str());
  for (int k = 1; k < vec4Count; ++k) {
    fsb->codeAppendf("if (%s == %d) { %s = %s[%d]; }", slot.c_str(), k, values.c_str(), arrayName.c_str(), k);
  }
  fsb->codeAppendf("int %s = %s - %s * 4;", lane.c_str(), index.c_str(), slot.c_str());
  fsb->codeAppendf("float %s = %s.x;", resultName.c_str(), values.c_str());
  const char* components[] = {"y", "z", "w"};
  for (int k = 1; k <= 3; ++k) {
    fsb->codeAppendf("if (%s == %d) { %s = %s.%s; }", lane.c_str(), k, resultName.c_str(), values.c_str(),
                     components[k - 1]);
  }
}

Matrix ChildTotalMatrix(const FragmentProcessor* processor) {
  const auto* child = processor->childProcessor(0);
  FragmentProcessor::Iter iter(child);
  while (const auto* node = iter.next()) {
    if (node->numCoordTransforms() > 0) return node->coordTransform(0)->getTotalMatrix();
  }
  return Matrix::I();
}

static void Destroy(FragmentProcessor* processor) {
  if (processor != nullptr) processor->~FragmentProcessor();
}

FragmentProcessor* GaussianBlur2DFragmentProcessor::Make(BlockAllocator* allocator, FragmentProcessor* child,
                                                         float sigmaX, float sigmaY, const Point& offset) {
  if (child == nullptr) return nullptr;
  auto invalid = [](float sigma) { return !std::isfinite(sigma) || sigma < 0 || sigma > 2.0f; };
  if (invalid(sigmaX) || invalid(sigmaY) || (sigmaX <= 0 && sigmaY <= 0)) {
    Destroy(child);
    return nullptr;
  }
  return MakeInAllocator<GaussianBlur2DFragmentProcessor>(allocator, child, sigmaX, sigmaY, offset);
}

GaussianBlur2DFragmentProcessor::GaussianBlur2DFragmentProcessor(FragmentProcessor* child, float sigmaX,
                                                                 float sigmaY, const Point& offset)
    : FragmentProcessor(ProcessorClassID<GaussianBlur2DFragmentProcessor>()), offset_(offset) {
  registerChildProcessor(child);
  radiusX_ = ComputeGaussianKernel(sigmaX, kernelX_, kMaxRadius);
  radiusY_ = ComputeGaussianKernel(sigmaY, kernelY_, kMaxRadius);
}

void GaussianBlur2DFragmentProcessor::emitCode(EmitArgs& args) const {
  auto* fsb = args.fragBuilder;
  auto* u = args.uniformHandler;
  auto kernelX = u->addUniform("KernelX", UniformFormat::Float4, ShaderStage::Fragment, 2);
  auto kernelY = u->addUniform("KernelY", UniformFormat::Float4, ShaderStage::Fragment, 2);
  auto radiusX = u->addUniform("RadiusX", UniformFormat::Int, ShaderStage::Fragment);
  auto radiusY = u->addUniform("RadiusY", UniformFormat::Int, ShaderStage::Fragment);
  auto stepX = u->addUniform("StepX", UniformFormat::Float2, ShaderStage::Fragment);
  auto stepY = u->addUniform("StepY", UniformFormat::Float2, ShaderStage::Fragment);
  auto origin = u->addUniform("Origin", UniformFormat::Float2, ShaderStage::Fragment);
  fsb->codeAppendf("vec2 blur2DStepX = %s;", stepX.c_str());
  fsb->codeAppendf("vec2 blur2DStepY = %s;", stepY.c_str());
  fsb->codeAppendf("vec2 blur2DOrigin = %s;", origin.c_str());
  fsb->codeAppendf("int blur2DRadiusX = %s;", radiusX.c_str());
  fsb->codeAppendf("int blur2DRadiusY = %s;", radiusY.c_str());
  fsb->codeAppend("vec4 blur2DSum = vec4(0.0);");
  fsb->codeAppendf("for (int blur2DJY = 0; blur2DJY <= %d; ++blur2DJY) {", 2 * kMaxRadius);
  fsb->codeAppend("int blur2DY = blur2DJY - blur2DRadiusY;");
  fsb->codeAppend("if (blur2DY > blur2DRadiusY) { break; }");
  AppendPackedArrayLookup(fsb, kernelY, "blur2DY", "blur2DWeightY", 2);
  fsb->codeAppendf("for (int blur2DJX = 0; blur2DJX <= %d; ++blur2DJX) {", 2 * kMaxRadius);
  fsb->codeAppend("int blur2DX = blur2DJX - blur2DRadiusX;");
  fsb->codeAppend("if (blur2DX > blur2DRadiusX) { break; }");
  AppendPackedArrayLookup(fsb, kernelX, "blur2DX", "blur2DWeightX", 2);
  std::string sample = "blur2DSample";
  emitChild(0, "", &sample, args, [](const std::string& coord) {
    return "(" + coord + " + blur2DOrigin + blur2DStepX * float(blur2DX) + blur2DStepY * float(blur2DY))";
  });
  fsb->codeAppendf("blur2DSum += %s * (blur2DWeightX * blur2DWeightY);", sample.c_str());
  fsb->codeAppend("}");
  fsb->codeAppend("}");
  fsb->codeAppendf("%s = blur2DSum;", args.outputColor.c_str());
}

void GaussianBlur2DFragmentProcessor::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  const auto matrix = ChildTotalMatrix(this);
  Point points[4] = {{0, 0}, {1, 0}, {0, 1}, offset_};
  matrix.mapPoints(points, 4);
  fragmentUniformData->setData("StepX", points[1] - points[0]);
  fragmentUniformData->setData("StepY", points[2] - points[0]);
  fragmentUniformData->setData("Origin", points[3] - points[0]);
  float kernelX[8] = {};
  float kernelY[8] = {};
  std::copy(kernelX_, kernelX_ + radiusX_ + 1, kernelX);
  std::copy(kernelY_, kernelY_ + radiusY_ + 1, kernelY);
  fragmentUniformData->setData("KernelX", kernelX);
  fragmentUniformData->setData("KernelY", kernelY);
  fragmentUniformData->setData("RadiusX", radiusX_);
  fragmentUniformData->setData("RadiusY", radiusY_);
}

FragmentProcessor* GaussianBlur1DFragmentProcessor::Make(BlockAllocator* allocator, FragmentProcessor* child,
                                                         float sigma, int direction, float stepLength,
                                                         int maxSigma) {
  if (child == nullptr) return nullptr;
  if (maxSigma < 0) {
    Destroy(child);
    return nullptr;
  }
  if (!std::isfinite(sigma) || sigma <= 0 || stepLength <= 0) return child;
  return MakeInAllocator<GaussianBlur1DFragmentProcessor>(allocator, child, sigma, direction, stepLength,
                                                          maxSigma);
}

GaussianBlur1DFragmentProcessor::GaussianBlur1DFragmentProcessor(FragmentProcessor* child, float sigma,
                                                                 int direction, float stepLength,
                                                                 int maxSigma)
    : FragmentProcessor(ProcessorClassID<GaussianBlur1DFragmentProcessor>()),
      direction_(direction),
      stepLength_(stepLength),
      maxSigma_(maxSigma) {
  registerChildProcessor(child);
  radius_ = ComputeGaussianKernel(sigma, kernel_, kMaxRadius);
}

void GaussianBlur1DFragmentProcessor::emitCode(EmitArgs& args) const {
  auto* fsb = args.fragBuilder;
  auto* u = args.uniformHandler;
  auto kernel = u->addUniform("Kernel", UniformFormat::Float4, ShaderStage::Fragment, 17);
  auto radius = u->addUniform("Radius", UniformFormat::Int, ShaderStage::Fragment);
  auto step = u->addUniform("Step", UniformFormat::Float2, ShaderStage::Fragment);
  fsb->codeAppendf("vec2 offset = %s;", step.c_str());
  fsb->codeAppendf("int radius = %s;", radius.c_str());
  fsb->codeAppend("vec4 sum = vec4(0.0);");
  fsb->codeAppendf("for (int j = 0; j <= %d; ++j) {", loopBound());
  fsb->codeAppend("int i = j - radius;");
  fsb->codeAppend("if (i > radius) { break; }");
  AppendPackedArrayLookup(fsb, kernel, "i", "weight", std::min(2 * maxSigma_, 64) / 4 + 1);
  std::string sample = "tempColor";
  emitChild(0, "", &sample, args,
            [](const std::string& coord) { return "(" + coord + " + offset * float(i))"; });
  fsb->codeAppendf("sum += %s * weight;", sample.c_str());
  fsb->codeAppend("}");
  fsb->codeAppendf("%s = sum;", args.outputColor.c_str());
}

void GaussianBlur1DFragmentProcessor::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  const auto matrix = ChildTotalMatrix(this);
  const Point step = direction_ == 1 ? Point{0, stepLength_} : Point{stepLength_, 0};
  Point points[2] = {{0, 0}, step};
  matrix.mapPoints(points, 2);
  float kernel[68] = {};
  std::copy(kernel_, kernel_ + radius_ + 1, kernel);
  fragmentUniformData->setData("Kernel", kernel);
  fragmentUniformData->setData("Radius", radius_);
  fragmentUniformData->setData("Step", points[1] - points[0]);
}

}  // namespace vexa
