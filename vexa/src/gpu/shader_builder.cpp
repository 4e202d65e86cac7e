#include "vexa/src/gpu/shader_builder.h"

#include <cstdarg>
#include <cstdio>

#include "vexa/src/gpu/fragment_processor.h"
#include "vexa/src/gpu/program_builder.h"
#include "vexa/src/gpu/shader_language_caps.h"

namespace vexa {

static constexpr char kColorOutputName[] = "vexa_FragColor";
static constexpr char kSubpassInputName[] = "vexa_SubpassInput";

ShaderBuilder::ShaderBuilder(ProgramBuilder* programBuilder) : programBuilder_(programBuilder) {
  shaderStrings_[kMain] = "void main() {";
}

void ShaderBuilder::codeAppend(const std::string& text) {
  if (text.empty()) return;
  auto& code = shaderStrings_[kCode];
  if (indentation_ > 0 && atLineStart_) {
    if (text.find('}') != std::string::npos) indentation_--;
    for (int i = 0; i < indentation_; ++i) code += "    ";
    if (text.find('{') != std::string::npos) indentation_++;
    atLineStart_ = false;
  }
  code += text;
  const char last = code.back();
  if (last == ';' || last == '{' || last == '}') code += '\n';
  atLineStart_ = code.back() == '\n';
}

void ShaderBuilder::codeAppendf(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  const int length = vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof(buffer)) {
    codeAppend(std::string(buffer, static_cast<size_t>(length)));
    return;
  }
  // Longer text than the buffer holds: format it again into a string of its size.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  va_start(args, format);
  vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  text.resize(static_cast<size_t>(length));
  codeAppend(text);
}

void ShaderBuilder::addFunction(const std::string& text) {
  auto& functions = shaderStrings_[kFunctions];
  if (!functions.empty()) functions += "\n";
  functions += text;
}

void ShaderBuilder::addFunctionOnce(const std::string& name, const std::string& text) {
  if (functionNames_.insert(name).second) addFunction(text);
}

std::string ShaderBuilder::getMangledFunctionName(const std::string& name) const {
  return programBuilder_->nameVariable(name);
}

void ShaderBuilder::appendTextureLookup(SamplerHandle samplerHandle, const std::string& coordName) {
  const auto* uniformHandler = programBuilder_->uniformHandler();
  codeAppendf("texture(%s, %s)", uniformHandler->samplerVariable(samplerHandle).name.c_str(),
              coordName.c_str());
  const auto swizzle = uniformHandler->samplerSwizzle(samplerHandle);
  if (swizzle != Swizzle::RGBA()) codeAppend(std::string(".") + swizzle.c_str());
}

void ShaderBuilder::addFeature(uint32_t featureBit, const std::string& extensionName) {
  if (features_ & featureBit) return;
  shaderStrings_[kExtensions] += "#extension " + extensionName + ": require\n";
  features_ |= featureBit;
}

void ShaderBuilder::setPrecisionQualifier(const std::string& text) {
  shaderStrings_[kPrecisionQualifier] = text;
}

const ShaderLanguageCaps* ShaderBuilder::shaderCaps() const {
  return programBuilder_->shaderCaps();
}

void ShaderBuilder::finalize() {
  if (finalized_) return;
  const auto stage = type();
  shaderStrings_[kVersions] = shaderCaps()->versionDeclaration;
  shaderStrings_[kUniforms] += programBuilder_->uniformHandler()->getUniformDeclarations(stage);
  for (const auto& var : inputs_) {
    shaderStrings_[kInputs] += programBuilder_->getShaderVarDeclarations(var, stage) + ";\n";
  }
  for (const auto& var : outputs_) {
    shaderStrings_[kOutputs] += programBuilder_->getShaderVarDeclarations(var, stage) + ";\n";
  }
  programBuilder_->varyingHandler()->getDeclarations(&shaderStrings_[kInputs], &shaderStrings_[kOutputs],
                                                     stage);
  shaderStrings_[kCode] += "}\n";
  finalized_ = true;
}

std::string ShaderBuilder::shaderString() const {
  std::string result;
  for (const auto& section : shaderStrings_) {
    if (section.empty()) continue;
    result += section;
    result += "\n";
  }
  return result;
}

VertexShaderBuilder::VertexShaderBuilder(ProgramBuilder* programBuilder) : ShaderBuilder(programBuilder) {
  if (shaderCaps()->usesPrecisionQualifiers) setPrecisionQualifier("precision mediump float;");
}

void VertexShaderBuilder::emitNormalizedPosition(const std::string& devPos) {
  codeAppendf("gl_Position = vec4(%s.xy * %s.xz + %s.yw, 0, 1);", devPos.c_str(), "vexa_RTAdjust",
              "vexa_RTAdjust");
}

void VertexShaderBuilder::emitTransformedPoint(const std::string& outputName, const std::string& pointName,
                                               const std::string& matrixName, bool hasPerspective) {
  if (hasPerspective) {
    codeAppendf("highp vec3 %sTemp = %s * vec3(%s, 1.0);", outputName.c_str(), matrixName.c_str(),
                pointName.c_str());
    codeAppendf("highp vec2 %s = %sTemp.xy / %sTemp.z;", outputName.c_str(), outputName.c_str(),
                outputName.c_str());
  } else {
    codeAppendf("highp vec2 %s = (%s * vec3(%s, 1.0)).xy;", outputName.c_str(), matrixName.c_str(),
                pointName.c_str());
  }
}

FragmentShaderBuilder::FragmentShaderBuilder(ProgramBuilder* programBuilder) : ShaderBuilder(programBuilder) {
  if (shaderCaps()->usesPrecisionQualifiers) setPrecisionQualifier("precision mediump float;");
}

void FragmentShaderBuilder::declareCustomOutputColor() {
  const auto* caps = shaderCaps();
  auto modifier = TypeModifier::Out;
  if (hasFeature(kFramebufferFetchFeature) && caps->frameBufferFetchNeedsCustomOutput &&
      !caps->usesInputAttachment) {
    modifier = TypeModifier::InOut;
  }
  outputs_.emplace_back(kColorOutputName, SLType::Float4, modifier);
}

std::string FragmentShaderBuilder::emitPerspTextCoord(const ShaderVar& coordVar) {
  if (coordVar.type == SLType::Float3) {
    codeAppendf("highp vec2 %s = %s.xy / %s.z;", "perspCoord2D", coordVar.name.c_str(),
                coordVar.name.c_str());
    return "perspCoord2D";
  }
  if (coordVar.type == SLType::Float2) return coordVar.name;
  return "";
}

void FragmentShaderBuilder::onBeforeChildProcEmitCode(const FragmentProcessor* child) {
  programBuilder_->pushProcessor(child);
}

void FragmentShaderBuilder::onAfterChildProcEmitCode() {
  programBuilder_->popProcessor();
}

std::string GLSLFragmentShaderBuilder::dstColor() {
  const auto* caps = shaderCaps();
  if (!caps->frameBufferFetchSupport) return "_dstColor";
  if (caps->usesInputAttachment) {
    if (!subpassInputDeclared_) {
      shaderStrings_[kUniforms] +=
          std::string("layout(input_attachment_index=0, set=2, binding=0) uniform subpassInput ") +
          kSubpassInputName + ";\n";
      subpassInputDeclared_ = true;
    }
    return std::string("subpassLoad(") + kSubpassInputName + ")";
  }
  if (!caps->frameBufferFetchExtension.empty()) {
    addFeature(kFramebufferFetchFeature, caps->frameBufferFetchExtension);
  }
  if (caps->frameBufferFetchNeedsCustomOutput) return kColorOutputName;
  return caps->frameBufferFetchColorName;
}

std::string GLSLFragmentShaderBuilder::colorOutputName() {
  return kColorOutputName;
}

}  // namespace vexa
