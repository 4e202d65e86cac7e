#include "vexa/src/gpu/uniform_handler.h"

#include "vexa/src/gpu/program_builder.h"
#include "vexa/src/gpu/shader_builder.h"

namespace vexa {

std::string UniformHandler::addUniform(const std::string& name, UniformFormat format, ShaderStage stage,
                                       uint32_t count) {
  auto mangledName = programBuilder_->nameVariable(name);
  if (stage == ShaderStage::Vertex) {
    vertexUniforms_.push_back({mangledName, format, count});
  } else if (stage == ShaderStage::Fragment) {
    fragmentUniforms_.push_back({mangledName, format, count});
  }
  return mangledName;
}

SamplerHandle UniformHandler::addSampler(const GPUTexture* texture, const std::string& name) {
  auto format = UniformFormat::Texture2DSampler;
  if (texture->type() == TextureType::Rectangle) {
    format = UniformFormat::Texture2DRectSampler;
  } else if (texture->type() == TextureType::External) {
    format = UniformFormat::TextureExternalSampler;
    programBuilder_->fragmentShaderBuilder()->addFeature(ShaderBuilder::kExternalTextureFeature,
                                                         "GL_OES_EGL_image_external_essl3");
  }
  samplers_.push_back({programBuilder_->nameVariable(name), format, 1});
  samplerSwizzles_.push_back(Swizzle::ForRead(texture->format()));
  return static_cast<SamplerHandle>(samplers_.size() - 1);
}

ShaderVar UniformHandler::samplerVariable(SamplerHandle handle) const {
  return ShaderVar(samplers_[handle]);
}

std::string UniformHandler::getUniformDeclarations(ShaderStage stage) const {
  const auto& uniforms = stage == ShaderStage::Vertex ? vertexUniforms_ : fragmentUniforms_;
  auto result = programBuilder_->getUniformBlockDeclaration(stage, uniforms);
  if (stage == ShaderStage::Fragment) {
    for (size_t i = 0; i < samplers_.size(); ++i) {
      result += programBuilder_->getShaderVarDeclarations(samplerVariable(static_cast<SamplerHandle>(i)),
                                                          ShaderStage::Fragment);
      result += ";\n";
    }
  }
  return result;
}

std::unique_ptr<UniformData> UniformHandler::makeUniformData(ShaderStage stage) const {
  const auto& uniforms = stage == ShaderStage::Vertex ? vertexUniforms_ : fragmentUniforms_;
  if (uniforms.empty() && (stage == ShaderStage::Vertex || stage == ShaderStage::Fragment)) return nullptr;
  return std::make_unique<UniformData>(uniforms);
}

}  // namespace vexa
