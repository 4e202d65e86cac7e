#include "vexa/src/gpu/glass_shader_routines.h"

#include <algorithm>
#include <cmath>

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/shader_language_caps.h"

namespace vexa {

void GlassPack24(float value, float rgb[3]) {
  const float v = std::clamp(value, 0.0f, kGlassMaxPacked);
  auto fract = [](float x) { return x - std::floor(x); };
  rgb[0] = fract(v);
  rgb[1] = fract(255.0f * v);
  rgb[2] = fract(65025.0f * v);
  rgb[0] -= rgb[1] / 255.0f;
  rgb[1] -= rgb[2] / 255.0f;
}

float GlassUnpack24(const float rgb[3]) {
  return rgb[0] + rgb[1] / 255.0f + rgb[2] / 65025.0f;
}

void EmitGlassHighPrecision(FragmentShaderBuilder* fsb) {
  if (fsb->shaderCaps()->usesPrecisionQualifiers) fsb->codeAppend("precision highp float;");
}

void EmitGlassUVPreamble(FragmentShaderBuilder* fsb, const std::string& p0, const std::string& inputColor) {
  fsb->codeAppendf("vec2 glassUV = %s.xy;", inputColor.c_str());
  fsb->codeAppend("glassUV = vec2(glassUV.x, 1.0 - glassUV.y);");
  fsb->codeAppendf("float halfW = %s.x;", p0.c_str());
  fsb->codeAppendf("float halfH = %s.y;", p0.c_str());
  fsb->codeAppend("vec2 glassPixel = glassUV * vec2(halfW * 2.0, halfH * 2.0);");
  fsb->codeAppend("float px = glassPixel.x - halfW;");
  fsb->codeAppend("float py = glassPixel.y - halfH;");
}

std::string EmitGlassEdgeBand(FragmentShaderBuilder* fsb, const std::string& p1) {
  fsb->codeAppendf("edgeBand = max(1.0, %s.w);", p1.c_str());
  const auto name = fsb->getMangledFunctionName("glassEdgeBandWeight");
  fsb->addFunctionOnce(name, "float " + name +
                                 "(float edgeDistance, float band) {\n"
                                 "    return smoothstep(-(band + 0.001), -0.2 * band, -edgeDistance);\n"
                                 "}\n");
  return name;
}

std::string EmitGlassFaceLight(FragmentShaderBuilder* fsb) {
  const auto name = fsb->getMangledFunctionName("glassFaceLight");
  fsb->addFunctionOnce(name, "float " + name +
                                 "(vec2 n, vec2 l) {\n"
                                 "    float d = dot(n, l);\n"
                                 "    return smoothstep(0.35, 1.0, d) + 0.6 * smoothstep(0.35, 1.0, -d);\n"
                                 "}\n");
  return name;
}

}  // namespace vexa
