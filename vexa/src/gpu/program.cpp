#include "vexa/src/gpu/program.h"

namespace vexa {

UniformData* Program::getUniformData(ShaderStage stage) const {
  if (stage == ShaderStage::Vertex) return vertexUniformData_.get();
  if (stage == ShaderStage::Fragment) return fragmentUniformData_.get();
  return nullptr;
}

}  // namespace vexa
