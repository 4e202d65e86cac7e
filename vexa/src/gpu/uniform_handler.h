#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vexa/src/gpu/gpu_resource.h"
#include "vexa/src/gpu/shader_var.h"
#include "vexa/src/gpu/swizzle.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {

class ProgramBuilder;

// The index of a sampler in the handler's list.
using SamplerHandle = int;

// Collects the uniforms and samplers processors declare while a program is built, names them
// with the current processor's suffix and writes their declarations.
class UniformHandler {
 public:
  explicit UniformHandler(ProgramBuilder* programBuilder) : programBuilder_(programBuilder) {}

  // The mangled name; stages other than vertex and fragment record nothing.
  std::string addUniform(const std::string& name, UniformFormat format, ShaderStage stage,
                         uint32_t count = 1);
  SamplerHandle addSampler(const GPUTexture* texture, const std::string& name);
  ShaderVar samplerVariable(SamplerHandle handle) const;
  Swizzle samplerSwizzle(SamplerHandle handle) const { return samplerSwizzles_[handle]; }
  size_t numSamplers() const { return samplers_.size(); }

  std::string getUniformDeclarations(ShaderStage stage) const;
  // The stage's block layout; null when the stage has no uniforms.
  std::unique_ptr<UniformData> makeUniformData(ShaderStage stage) const;

  const std::vector<UniformEntry>& vertexUniforms() const { return vertexUniforms_; }
  const std::vector<UniformEntry>& fragmentUniforms() const { return fragmentUniforms_; }
  const std::vector<UniformEntry>& samplers() const { return samplers_; }

 private:
  ProgramBuilder* programBuilder_ = nullptr;
  std::vector<UniformEntry> vertexUniforms_;
  std::vector<UniformEntry> fragmentUniforms_;
  std::vector<UniformEntry> samplers_;
  std::vector<Swizzle> samplerSwizzles_;
};

}  // namespace vexa
