#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "vexa/src/gpu/gpu_resource.h"
#include "vexa/src/gpu/shader_var.h"
#include "vexa/src/gpu/uniform_handler.h"

namespace vexa {

class FragmentProcessor;
struct ColorSpaceXformUniforms;
class ProgramBuilder;
struct ShaderLanguageCaps;

// Accumulates the GLSL of one shader stage in ordered sections; the body of main() is indented
// by block depth.
class ShaderBuilder {
 public:
  static constexpr uint32_t kExternalTextureFeature = 1;
  static constexpr uint32_t kFramebufferFetchFeature = 2;

  explicit ShaderBuilder(ProgramBuilder* programBuilder);
  virtual ~ShaderBuilder() = default;
  virtual ShaderStage type() const = 0;

  void codeAppend(const std::string& text);
  void codeAppendf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void addFunction(const std::string& text);
  // Adds the function unless one of that name was added through here before.
  void addFunctionOnce(const std::string& name, const std::string& text);
  std::string getMangledFunctionName(const std::string& name) const;
  // texture(sampler, coord), followed by the sampler's read swizzle unless it is "rgba".
  void appendTextureLookup(SamplerHandle samplerHandle, const std::string& coordName);
  void addFeature(uint32_t featureBit, const std::string& extensionName);
  void setPrecisionQualifier(const std::string& text);
  // Appends srcColor converted by the steps the uniforms describe (srcColor itself when none is
  // on) to output, adding the functions it calls.
  void appendColorGamutXform(std::string* output, const std::string& srcColor,
                             const ColorSpaceXformUniforms* uniforms);
  const ShaderLanguageCaps* shaderCaps() const;
  ProgramBuilder* programBuilder() const { return programBuilder_; }

  void finalize();
  std::string shaderString() const;

  // Input and output variables the builder itself declares.
  std::vector<ShaderVar>& inputs() { return inputs_; }
  std::vector<ShaderVar>& outputs() { return outputs_; }
  bool hasFeature(uint32_t featureBit) const { return (features_ & featureBit) != 0; }

 protected:
  std::string emitTransferFunction(const std::string& baseName, const std::string& tf0,
                                   const std::string& tf1, uint32_t kind);
  std::string emitOOTF(const std::string& baseName, const std::string& ootf);

  enum Section : int {
    kVersions,
    kExtensions,
    kDefinitions,
    kPrecisionQualifier,
    kUniforms,
    kInputs,
    kOutputs,
    kFunctions,
    kMain,
    kCode,
    kSectionCount
  };

  std::string shaderStrings_[kSectionCount];
  ProgramBuilder* programBuilder_ = nullptr;
  std::vector<ShaderVar> inputs_;
  std::vector<ShaderVar> outputs_;
  std::unordered_set<std::string> functionNames_;
  uint32_t features_ = 0;
  bool finalized_ = false;
  int32_t indentation_ = 1;
  bool atLineStart_ = true;
};

class VertexShaderBuilder : public ShaderBuilder {
 public:
  explicit VertexShaderBuilder(ProgramBuilder* programBuilder);
  ShaderStage type() const override { return ShaderStage::Vertex; }

  // Maps a device-space position to clip space through vexa_RTAdjust.
  virtual void emitNormalizedPosition(const std::string& devPos);
  virtual void emitTransformedPoint(const std::string& outputName, const std::string& pointName,
                                    const std::string& matrixName, bool hasPerspective);
};

class FragmentShaderBuilder : public ShaderBuilder {
 public:
  explicit FragmentShaderBuilder(ProgramBuilder* programBuilder);
  ShaderStage type() const override { return ShaderStage::Fragment; }

  // The GLSL expression of the destination colour.
  virtual std::string dstColor() = 0;
  virtual std::string colorOutputName() = 0;

  void declareCustomOutputColor();
  // The 2D coordinate of a texture coordinate variable (divided by z when it is a vec3).
  std::string emitPerspTextCoord(const ShaderVar& coordVar);
  void onBeforeChildProcEmitCode(const FragmentProcessor* child);
  void onAfterChildProcEmitCode();
};

class GLSLFragmentShaderBuilder final : public FragmentShaderBuilder {
 public:
  using FragmentShaderBuilder::FragmentShaderBuilder;

  std::string dstColor() override;
  std::string colorOutputName() override;

 private:
  bool subpassInputDeclared_ = false;
};

}  // namespace vexa
