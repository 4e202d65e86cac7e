#include "vexa/src/gpu/color_matrix_fragment_processor.h"

#include <algorithm>

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {

ColorMatrixFragmentProcessor* ColorMatrixFragmentProcessor::Make(BlockAllocator* allocator,
                                                                 const float matrix[20]) {
  return MakeInAllocator<ColorMatrixFragmentProcessor>(allocator, matrix);
}

ColorMatrixFragmentProcessor::ColorMatrixFragmentProcessor(const float matrix[20])
    : FragmentProcessor(ProcessorClassID<ColorMatrixFragmentProcessor>()) {
  std::copy(matrix, matrix + 20, matrix_.begin());
}

void ColorMatrixFragmentProcessor::emitCode(EmitArgs& args) const {
  const auto matrix =
      args.uniformHandler->addUniform("Matrix", UniformFormat::Float4x4, ShaderStage::Fragment);
  const auto vector = args.uniformHandler->addUniform("Vector", UniformFormat::Float4, ShaderStage::Fragment);
  const char* in = args.inputColor.c_str();
  const char* out = args.outputColor.c_str();
  auto* fsb = args.fragBuilder;
  fsb->codeAppendf("%s = vec4(%s.rgb / max(%s.a, 9.9999997473787516e-05), %s.a);", out, in, in, in);
  fsb->codeAppendf("%s = %s * %s + %s;", out, matrix.c_str(), out, vector.c_str());
  fsb->codeAppendf("%s = clamp(%s, 0.0, 1.0);", out, out);
  fsb->codeAppendf("%s.rgb *= %s.a;", out, out);
}

void ColorMatrixFragmentProcessor::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  std::array<float, 16> columns;
  for (int j = 0; j < 4; ++j) {
    for (int row = 0; row < 4; ++row) columns[j * 4 + row] = matrix_[row * 5 + j];
  }
  const std::array<float, 4> vector = {matrix_[4], matrix_[9], matrix_[14], matrix_[19]};
  fragmentUniformData->setData("Matrix", columns);
  fragmentUniformData->setData("Vector", vector);
}

}  // namespace vexa
