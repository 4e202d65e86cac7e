#include "vexa/src/gpu/shader_builder.h"

#include <cstdarg>
#include <cstdio>

#include "vexa/src/gpu/color_space_xform_effect.h"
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

std::string ShaderBuilder::emitTransferFunction(const std::string& baseName, const std::string& tf0,
                                                const std::string& tf1, uint32_t kind) {
  auto name = getMangledFunctionName(baseName);
  std::string text = "float " + name + "(float x)\n{\n";
  text += "\tfloat G = " + tf0 + "[0];\n";
  text += "\tfloat A = " + tf0 + "[1];\n";
  text += "\tfloat B = " + tf0 + "[2];\n";
  text += "\tfloat C = " + tf0 + "[3];\n";
  text += "\tfloat D = " + tf1 + "[0];\n";
  text += "\tfloat E = " + tf1 + "[1];\n";
  text += "\tfloat F = " + tf1 + "[2];\n";
  text += "\tfloat s = sign(x);\n";
  text += "\tx = abs(x);\n";
  switch (kind) {
    case 1:
      text += "\tx = (x < D) ? (C * x) + F : pow(A * x + B, G) + E;\n";
      break;
    case 2:
      text += "\tx = pow(max(A + B * pow(x, C), 0.0f) / (D + E * pow(x, C)), F);\n";
      break;
    case 3:
      text += "\tx = (x * A <= 1.0f) ? pow(x * A, B) : exp(( x - E) * C) + D; x *= (F + 1.0f);\n";
      break;
    case 4:
      text += "\tx /= (F + 1.0f); x = (x <= 1.0f) ? A * pow(x, B) : C * log(x - D) + E;\n";
      break;
    default:
      break;
  }
  text += "\treturn s * x;\n}\n";
  addFunction(text);
  return name;
}

std::string ShaderBuilder::emitOOTF(const std::string& baseName, const std::string& ootf) {
  auto name = getMangledFunctionName(baseName);
  std::string text = "vec3 " + name + "(vec3 color)\n{\n";
  text += "\tfloat Y = dot(color, " + ootf + ".rgb);\n";
  text += "\treturn color * sign(Y) * pow(abs(Y), " + ootf + ".a);\n}\n";
  addFunction(text);
  return name;
}

void ShaderBuilder::appendColorGamutXform(std::string* output, const std::string& srcColor,
                                          const ColorSpaceXformUniforms* uniforms) {
  const auto* flags = uniforms != nullptr ? &uniforms->flags : nullptr;
  if (flags == nullptr || !(flags->unpremul || flags->linearize || flags->srcOOTF || flags->gamutTransform ||
                            flags->dstOOTF || flags->encode || flags->premul)) {
    *output += srcColor;
    return;
  }
  std::string srcTF, dstTF, srcOOTF, dstOOTF, gamut;
  if (flags->linearize)
    srcTF = emitTransferFunction("src_tf", uniforms->srcTF0, uniforms->srcTF1, uniforms->srcTFKind);
  if (flags->encode)
    dstTF = emitTransferFunction("dst_tf", uniforms->dstTF0, uniforms->dstTF1, uniforms->dstTFKind);
  if (flags->srcOOTF) srcOOTF = emitOOTF("src_ootf", uniforms->srcOOTF);
  if (flags->dstOOTF) dstOOTF = emitOOTF("dst_ootf", uniforms->dstOOTF);
  if (flags->gamutTransform) {
    gamut = getMangledFunctionName("gamut_xform");
    addFunction("vec4 " + gamut + "(vec4 color)\n{\n\tcolor.rgb = (" + uniforms->gamutXform +
                " * color.rgb);\n\treturn color;\n}\n");
  }
  auto name = getMangledFunctionName("color_xform");
  std::string text = "vec4 " + name + "(vec4 color)\n{\n";
  if (flags->unpremul) {
    text += "\tfloat alpha = color.a;\n";
    text += "\tcolor = alpha > 0.0f ? vec4(color.rgb / alpha, alpha) : vec4(0.0f, 0.0f, 0.0f, 0.0f);\n";
  }
  auto channels = [&text](const std::string& function) {
    for (const char* channel : {"r", "g", "b"}) {
      text += std::string("\tcolor.") + channel + " = " + function + "(color." + channel + ");\n";
    }
  };
  if (flags->linearize) channels(srcTF);
  if (flags->srcOOTF) text += "\tcolor.rgb = " + srcOOTF + "(color.rgb);\n";
  if (flags->gamutTransform) text += "\tcolor = " + gamut + "(color);\n";
  if (flags->dstOOTF) text += "\tcolor.rgb = " + dstOOTF + "(color.rgb);\n";
  if (flags->encode) channels(dstTF);
  if (flags->premul) text += "\tcolor.rgb *= color.a;\n";
  text += "\treturn color;\n}\n";
  addFunction(text);
  *output += name + "(" + srcColor + ")";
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
