#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/shader_var.h"
#include "vexa/src/gpu/uniform_handler.h"
#include "vexa/src/gpu/varying_handler.h"

namespace vexa {

class Context;
class FragmentProcessor;
class Processor;
class Program;
class ProgramInfo;
struct ShaderLanguageCaps;

// Assembles the GLSL of one draw from its processors and compiles it into a Program.
class ProgramBuilder {
 public:
  // Null when a processor needs more samplers than the GPU has or compiling fails.
  static std::shared_ptr<Program> CreateProgram(Context* context, const ProgramInfo* programInfo);

  virtual ~ProgramBuilder() = default;

  virtual std::string getShaderVarDeclarations(const ShaderVar& var, ShaderStage stage) const = 0;
  virtual std::string getUniformBlockDeclaration(ShaderStage stage,
                                                 const std::vector<UniformEntry>& uniforms) const = 0;
  virtual const UniformHandler* uniformHandler() const = 0;
  virtual UniformHandler* uniformHandler() = 0;
  virtual VaryingHandler* varyingHandler() = 0;
  virtual VertexShaderBuilder* vertexShaderBuilder() = 0;
  virtual FragmentShaderBuilder* fragmentShaderBuilder() = 0;
  virtual bool checkSamplerCounts() = 0;

  Context* getContext() const { return context_; }
  const ProgramInfo* programInfo() const { return programInfo_; }
  const ShaderLanguageCaps* shaderCaps() const;
  // The name with the suffix of the processor being emitted.
  std::string nameVariable(const std::string& name) const;
  void pushProcessor(const Processor* processor) { currentProcessors_.push_back(processor); }
  void popProcessor() { currentProcessors_.pop_back(); }

 protected:
  ProgramBuilder(Context* context, const ProgramInfo* programInfo)
      : context_(context), programInfo_(programInfo) {}

  bool emitAndInstallProcessors();

  Context* context_ = nullptr;
  const ProgramInfo* programInfo_ = nullptr;
  int numFragmentSamplers_ = 0;
  std::vector<const Processor*> currentProcessors_;
  std::vector<ShaderVar> transformedCoordVars_;
  std::string subsetVaryingName_;

 private:
  void emitAndInstallGeoProc(std::string* outputColor, std::string* outputCoverage);
  void emitAndInstallFragProcs(std::string* color, std::string* coverage);
  std::string emitAndInstallFragProc(const FragmentProcessor* processor, size_t transformedCoordVarsIndex,
                                     const std::string& input);
  void emitAndInstallXferProc(const std::string& colorIn, const std::string& coverageIn);
  void emitFSOutputSwizzle();
  void nameExpression(std::string* output, const std::string& baseName);
};

class GLSLProgramBuilder final : public ProgramBuilder {
 public:
  GLSLProgramBuilder(Context* context, const ProgramInfo* programInfo);

  std::string getShaderVarDeclarations(const ShaderVar& var, ShaderStage stage) const override;
  std::string getUniformBlockDeclaration(ShaderStage stage,
                                         const std::vector<UniformEntry>& uniforms) const override;
  const UniformHandler* uniformHandler() const override { return &uniformHandler_; }
  UniformHandler* uniformHandler() override { return &uniformHandler_; }
  VaryingHandler* varyingHandler() override { return &varyingHandler_; }
  VertexShaderBuilder* vertexShaderBuilder() override { return &vertexBuilder_; }
  FragmentShaderBuilder* fragmentShaderBuilder() override { return &fragmentBuilder_; }
  bool checkSamplerCounts() override;

  // Emits every processor; false when the samplers do not fit.
  bool emitProcessors() { return emitAndInstallProcessors(); }
  // Closes and compiles both shaders; null on failure.
  std::shared_ptr<Program> finalize();
  // Both closed shader sources (vertex, fragment); finalises the shaders when not yet done.
  std::pair<std::string, std::string> finalizeShaders();

 private:
  VaryingHandler varyingHandler_;
  UniformHandler uniformHandler_;
  VertexShaderBuilder vertexBuilder_;
  GLSLFragmentShaderBuilder fragmentBuilder_;
  bool shadersFinalized_ = false;
};

}  // namespace vexa
