#include "vexa/src/gpu/blend_mode_glsl.h"

#include "vexa/src/gpu/blend_formula.h"
#include "vexa/src/gpu/shader_builder.h"

namespace vexa {
namespace {

constexpr char kPrimary[] = "primaryOutputColor";
constexpr char kSecondary[] = "secondaryOutputColor";

void AppendOutput(FragmentShaderBuilder* fsb, BlendOutputType type, const char* src, const char* coverage) {
  switch (type) {
    case BlendOutputType::Zero:
      fsb->codeAppend("vec4(0.0);");
      break;
    case BlendOutputType::Coverage:
      fsb->codeAppendf("%s;", coverage);
      break;
    case BlendOutputType::SrcTimesCoverage:
      fsb->codeAppendf("%s * %s;", src, coverage);
      break;
    case BlendOutputType::SrcAlphaTimesCoverage:
      fsb->codeAppendf("%s.a * %s;", src, coverage);
      break;
    case BlendOutputType::OneMinusSrcAlphaTimesCoverage:
      fsb->codeAppendf("(1.0 - %s.a) * %s;", src, coverage);
      break;
    case BlendOutputType::OneMinusSrcTimesCoverage:
      fsb->codeAppendf("(vec4(1.0) - %s) * %s;", src, coverage);
      break;
  }
}

void AppendFactor(FragmentShaderBuilder* fsb, BlendFactor factor, const char* dst) {
  switch (factor) {
    case BlendFactor::Zero:
    case BlendFactor::One:
      fsb->codeAppend(";");
      break;
    case BlendFactor::Src:
      fsb->codeAppendf(" * %s;", kPrimary);
      break;
    case BlendFactor::OneMinusSrc:
      fsb->codeAppendf(" * (vec4(1.0) - %s);", kPrimary);
      break;
    case BlendFactor::Dst:
      fsb->codeAppendf(" * %s;", dst);
      break;
    case BlendFactor::OneMinusDst:
      fsb->codeAppendf(" * (vec4(1.0) - %s);", dst);
      break;
    case BlendFactor::SrcAlpha:
      fsb->codeAppendf(" * %s.a;", kPrimary);
      break;
    case BlendFactor::OneMinusSrcAlpha:
      fsb->codeAppendf(" * (1.0 - %s.a);", kPrimary);
      break;
    case BlendFactor::DstAlpha:
      fsb->codeAppendf(" * %s.a;", dst);
      break;
    case BlendFactor::OneMinusDstAlpha:
      fsb->codeAppendf(" * (1.0 - %s.a);", dst);
      break;
    case BlendFactor::Src1:
      fsb->codeAppendf(" * %s;", kSecondary);
      break;
    case BlendFactor::OneMinusSrc1:
      fsb->codeAppendf(" * (vec4(1.0) - %s);", kSecondary);
      break;
    case BlendFactor::Src1Alpha:
      fsb->codeAppendf(" * %s.a;", kSecondary);
      break;
    case BlendFactor::OneMinusSrc1Alpha:
      fsb->codeAppendf(" * (1.0 - %s.a);", kSecondary);
      break;
  }
}

void AppendCoeffBlend(FragmentShaderBuilder* fsb, const BlendFormula& formula, const char* src,
                      const char* coverage, const char* dst, const char* output) {
  fsb->codeAppendf("vec4 %s = ", kPrimary);
  AppendOutput(fsb, formula.primaryOutputType, src, coverage);
  if (formula.secondaryOutputType != BlendOutputType::Zero) {
    fsb->codeAppendf("vec4 %s = ", kSecondary);
    AppendOutput(fsb, formula.secondaryOutputType, src, coverage);
  }
  if (formula.dstFactor == BlendFactor::Zero) {
    fsb->codeAppendf("vec4 %s = vec4(0.0);", "dst");
  } else {
    fsb->codeAppendf("vec4 %s = %s", "dst", dst);
    AppendFactor(fsb, formula.dstFactor, dst);
  }
  if (formula.srcFactor == BlendFactor::Zero) {
    fsb->codeAppendf("vec4 %s = vec4(0.0);", "src");
  } else {
    fsb->codeAppendf("vec4 %s = %s", "src", kPrimary);
    AppendFactor(fsb, formula.srcFactor, dst);
  }
  switch (formula.operation) {
    case BlendOperation::Add:
      fsb->codeAppendf("%s = clamp(%s + %s, 0.0, 1.0);", output, "src", "dst");
      break;
    case BlendOperation::Subtract:
      fsb->codeAppendf("%s = clamp(%s - %s , 0.0, 1.0);", output, "src", "dst");
      break;
    case BlendOperation::ReverseSubtract:
      fsb->codeAppendf("%s = clamp(%s - %s, 0.0, 1.0);", output, "dst", "src");
      break;
    case BlendOperation::Min:
      fsb->codeAppendf("%s = min(%s, %s);", output, "src", "dst");
      break;
    default:
      break;
  }
}

void HardLight(FragmentShaderBuilder* fsb, const char* output, const char* s, const char* d) {
  for (char c : {'r', 'g', 'b'}) {
    fsb->codeAppendf("if (2.0 * %s.%c < %s.a) {", s, c, s);
    fsb->codeAppendf("%s.%c = 2.0 * %s.%c * %s.%c;", output, c, s, c, d, c);
    fsb->codeAppend("} else {");
    fsb->codeAppendf("%s.%c = %s.a * %s.a - 2.0 * (%s.a - %s.%c) * (%s.a - %s.%c);", output, c, s, d, d, d, c,
                     s, s, c);
    fsb->codeAppend("}");
  }
  fsb->codeAppendf("%s.rgb += %s.rgb * (1.0 - %s.a) + %s.rgb * (1.0 - %s.a);", output, s, d, d, s);
}

void ColorDodge(FragmentShaderBuilder* fsb, const char* output, const char* src, const char* dst, char c) {
  fsb->codeAppendf("if (0.0 == %s.%c) {", dst, c);
  fsb->codeAppendf("%s.%c = %s.%c * (1.0 - %s.a);", output, c, src, c, dst);
  fsb->codeAppend("} else {");
  fsb->codeAppendf("float d = %s.a - %s.%c;", src, src, c);
  fsb->codeAppend("if (0.0 == d) {");
  fsb->codeAppendf("%s.%c = %s.a * %s.a + %s.%c * (1.0 - %s.a) + %s.%c * (1.0 - %s.a);", output, c, src, dst,
                   src, c, dst, dst, c, src);
  fsb->codeAppend("} else {");
  fsb->codeAppendf("d = min(%s.a, %s.%c * %s.a / d);", dst, dst, c, src);
  fsb->codeAppendf("%s.%c = d * %s.a + %s.%c * (1.0 - %s.a) + %s.%c * (1.0 - %s.a);", output, c, src, src, c,
                   dst, dst, c, src);
  fsb->codeAppend("}");
  fsb->codeAppend("}");
}

void ColorBurn(FragmentShaderBuilder* fsb, const char* output, const char* src, const char* dst, char c) {
  fsb->codeAppendf("if (%s.a == %s.%c) {", dst, dst, c);
  fsb->codeAppendf("%s.%c = %s.a * %s.a + %s.%c * (1.0 - %s.a) + %s.%c * (1.0 - %s.a);", output, c, src, dst,
                   src, c, dst, dst, c, src);
  fsb->codeAppendf("} else if (0.0 == %s.%c) {", src, c);
  fsb->codeAppendf("%s.%c = %s.%c * (1.0 - %s.a);", output, c, dst, c, src);
  fsb->codeAppend("} else {");
  fsb->codeAppendf("float d = max(0.0, %s.a - (%s.a - %s.%c) * %s.a / %s.%c);", dst, dst, dst, c, src, src,
                   c);
  fsb->codeAppendf("%s.%c = %s.a * d + %s.%c * (1.0 - %s.a) + %s.%c * (1.0 - %s.a);", output, c, src, src, c,
                   dst, dst, c, src);
  fsb->codeAppend("}");
}

void SoftLight(FragmentShaderBuilder* fsb, const char* output, const char* src, const char* dst, char c) {
  fsb->codeAppendf("if (2.0 * %s.%c <= %s.a) {", src, c, src);
  fsb->codeAppendf(
      "%s.%c = (%s.%c*%s.%c*(%s.a - 2.0*%s.%c)) / %s.a +(1.0 - %s.a) * %s.%c + %s.%c*(-%s.a + 2.0*%s.%c + "
      "1.0);",
      output, c, dst, c, dst, c, src, src, c, dst, dst, src, c, dst, c, src, src, c);
  fsb->codeAppendf("} else if (4.0 * %s.%c <= %s.a) {", dst, c, dst);
  fsb->codeAppendf("float DSqd = %s.%c * %s.%c;", dst, c, dst, c);
  fsb->codeAppendf("float DCub = DSqd * %s.%c;", dst, c);
  fsb->codeAppendf("float DaSqd = %s.a * %s.a;", dst, dst);
  fsb->codeAppendf("float DaCub = DaSqd * %s.a;", dst);
  fsb->codeAppendf(
      "%s.%c =(DaSqd*(%s.%c - %s.%c * (3.0*%s.a - 6.0*%s.%c - 1.0)) + 12.0*%s.a*DSqd*(%s.a - 2.0*%s.%c) - "
      "16.0*DCub * (%s.a - 2.0*%s.%c) - DaCub*%s.%c) / DaSqd;",
      output, c, src, c, dst, c, src, src, c, dst, src, src, c, src, src, c, src, c);
  fsb->codeAppend("} else {");
  fsb->codeAppendf(
      "%s.%c = %s.%c*(%s.a - 2.0*%s.%c + 1.0) + %s.%c - sqrt(%s.a*%s.%c)*(%s.a - 2.0*%s.%c) - %s.a*%s.%c;",
      output, c, dst, c, src, src, c, src, c, dst, dst, c, src, src, c, dst, src, c);
  fsb->codeAppend("}");
}

constexpr char kSaturation[] =
    "\n"
    "float saturation(vec3 color) {\n"
    " return max(max(color.r, color.g), color.b) - min(min(color.r, color.g), color.b);\n"
    "}\n";
constexpr char kSetSaturationHelper[] =
    "\n"
    "vec3 set_saturation_helper(float minComp, float midComp, float maxComp, float sat) {\n"
    "  if (minComp < maxComp) {\n"
    "    vec3 result;\n"
    "    result.r = 0.0;\n"
    "    result.g = sat * (midComp - minComp) / (maxComp - minComp);\n"
    "    result.b = sat;\n"
    "    return result;\n"
    "  } else {\n"
    "    return vec3(0, 0, 0);\n"
    "  }\n"
    "}\n";
constexpr char kSetSaturation[] =
    "\n"
    "vec3 set_saturation(vec3 hueLumColor, vec3 satColor) {\n"
    "  float sat = saturation(satColor);\n"
    "  if (hueLumColor.r <= hueLumColor.g) {\n"
    "    if (hueLumColor.g <= hueLumColor.b) {\n"
    "      hueLumColor.rgb = set_saturation_helper(hueLumColor.r, hueLumColor.g, hueLumColor.b, sat);\n"
    "    } else if (hueLumColor.r <= hueLumColor.b) {\n"
    "      hueLumColor.rbg = set_saturation_helper(hueLumColor.r, hueLumColor.b, hueLumColor.g, sat);\n"
    "    } else {\n"
    "      hueLumColor.brg = set_saturation_helper(hueLumColor.b, hueLumColor.r, hueLumColor.g, sat);\n"
    "    }\n"
    "  } else if (hueLumColor.r <= hueLumColor.b) {\n"
    "    hueLumColor.grb = set_saturation_helper(hueLumColor.g, hueLumColor.r, hueLumColor.b, sat);\n"
    "  } else if (hueLumColor.g <= hueLumColor.b) {\n"
    "    hueLumColor.gbr = set_saturation_helper(hueLumColor.g, hueLumColor.b, hueLumColor.r, sat);\n"
    "  } else {\n"
    "    hueLumColor.bgr = set_saturation_helper(hueLumColor.b, hueLumColor.g, hueLumColor.r, sat);\n"
    "  }\n"
    "  return hueLumColor;\n"
    "}\n";
constexpr char kLuminance[] =
    "\n"
    "float luminance(vec3 color) {\n"
    " return dot(vec3(0.3, 0.59, 0.11), color);\n"
    "}\n";
constexpr char kSetLuminance[] =
    "\n"
    "vec3 set_luminance(vec3 hueSat, float alpha, vec3 lumColor) {\n"
    "  float diff = luminance(lumColor - hueSat);\n"
    "  vec3 outColor = hueSat + diff;\n"
    "  float outLum = luminance(outColor);\n"
    "  float minComp = min(min(outColor.r, outColor.g), outColor.b);\n"
    "  float maxComp = max(max(outColor.r, outColor.g), outColor.b);\n"
    "  if (minComp < 0.0 && outLum != minComp) {\n"
    "    outColor = outLum + ((outColor - vec3(outLum, outLum, outLum)) * outLum) / (outLum - minComp);\n"
    "  }\n"
    "  if (maxComp > alpha && maxComp != outLum) {\n"
    "    outColor = outLum + ((outColor - vec3(outLum, outLum, outLum)) * (alpha - outLum)) / (maxComp - "
    "outLum);\n"
    "  }\n"
    "  return outColor;\n"
    "}\n";

// The helpers of the non-separable modes go into a shader once, however many of those modes
// it blends with (GLSL refuses a function defined twice).
void AddSaturationFunctions(FragmentShaderBuilder* fsb) {
  fsb->addFunctionOnce("saturation", kSaturation);
  fsb->addFunctionOnce("set_saturation_helper", kSetSaturationHelper);
  fsb->addFunctionOnce("set_saturation", kSetSaturation);
}

void AddLuminanceFunctions(FragmentShaderBuilder* fsb) {
  fsb->addFunctionOnce("luminance", kLuminance);
  fsb->addFunctionOnce("set_luminance", kSetLuminance);
}

void NonSeparableClosing(FragmentShaderBuilder* fsb, const char* output, const char* src, const char* dst) {
  fsb->codeAppendf("%s.rgb += (1.0 - %s.a) * %s.rgb + (1.0 - %s.a) * %s.rgb;", output, src, dst, dst, src);
}

void AppendAdvancedBlend(FragmentShaderBuilder* fsb, const char* src, const char* dst, const char* output,
                         BlendMode mode) {
  fsb->codeAppendf("%s.a = %s.a + (1.0 - %s.a) * %s.a;", output, src, src, dst);
  switch (mode) {
    case BlendMode::Overlay:
      HardLight(fsb, output, dst, src);
      break;
    case BlendMode::Darken:
      fsb->codeAppendf("%s.rgb = min((1.0 - %s.a) * %s.rgb + %s.rgb, (1.0 - %s.a) * %s.rgb + %s.rgb);",
                       output, src, dst, src, dst, src, dst);
      break;
    case BlendMode::Lighten:
      fsb->codeAppendf("%s.rgb = max((1.0 - %s.a) * %s.rgb + %s.rgb, (1.0 - %s.a) * %s.rgb + %s.rgb);",
                       output, src, dst, src, dst, src, dst);
      break;
    case BlendMode::ColorDodge:
      for (char c : {'r', 'g', 'b'}) ColorDodge(fsb, output, src, dst, c);
      break;
    case BlendMode::ColorBurn:
      for (char c : {'r', 'g', 'b'}) ColorBurn(fsb, output, src, dst, c);
      break;
    case BlendMode::HardLight:
      HardLight(fsb, output, src, dst);
      break;
    case BlendMode::SoftLight:
      fsb->codeAppendf("if (0.0 == %s.a) {", dst);
      fsb->codeAppendf("%s.rgba = %s;", output, src);
      fsb->codeAppend("} else {");
      for (char c : {'r', 'g', 'b'}) SoftLight(fsb, output, src, dst, c);
      fsb->codeAppend("}");
      break;
    case BlendMode::Difference:
      fsb->codeAppendf("%s.rgb = %s.rgb + %s.rgb - 2.0 * min(%s.rgb * %s.a, %s.rgb * %s.a);", output, src,
                       dst, src, dst, dst, src);
      break;
    case BlendMode::Exclusion:
      fsb->codeAppendf("%s.rgb = %s.rgb + %s.rgb - 2.0 * %s.rgb * %s.rgb;", output, dst, src, dst, src);
      break;
    case BlendMode::Multiply:
      fsb->codeAppendf("%s.rgb = (1.0 - %s.a) * %s.rgb + (1.0 - %s.a) * %s.rgb + %s.rgb * %s.rgb;", output,
                       src, dst, dst, src, src, dst);
      break;
    case BlendMode::Hue:
      AddSaturationFunctions(fsb);
      AddLuminanceFunctions(fsb);
      fsb->codeAppendf("vec4 dstSrcAlpha = %s * %s.a;", dst, src);
      fsb->codeAppendf("%s.rgb = %s(%s(%s.rgb * %s.a, dstSrcAlpha.rgb), dstSrcAlpha.a, dstSrcAlpha.rgb);",
                       output, "set_luminance", "set_saturation", src, dst);
      NonSeparableClosing(fsb, output, src, dst);
      break;
    case BlendMode::Saturation:
      AddSaturationFunctions(fsb);
      AddLuminanceFunctions(fsb);
      fsb->codeAppendf("vec4 dstSrcAlpha = %s * %s.a;", dst, src);
      fsb->codeAppendf("%s.rgb = %s(%s(dstSrcAlpha.rgb, %s.rgb * %s.a), dstSrcAlpha.a, dstSrcAlpha.rgb);",
                       output, "set_luminance", "set_saturation", src, dst);
      NonSeparableClosing(fsb, output, src, dst);
      break;
    case BlendMode::Color:
      AddLuminanceFunctions(fsb);
      fsb->codeAppendf("vec4 srcDstAlpha = %s * %s.a;", src, dst);
      fsb->codeAppendf("%s.rgb = %s(srcDstAlpha.rgb, srcDstAlpha.a, %s.rgb * %s.a);", output, "set_luminance",
                       dst, src);
      NonSeparableClosing(fsb, output, src, dst);
      break;
    case BlendMode::Luminosity:
      AddLuminanceFunctions(fsb);
      fsb->codeAppendf("vec4 srcDstAlpha = %s * %s.a;", src, dst);
      fsb->codeAppendf("%s.rgb = %s(%s.rgb * %s.a, srcDstAlpha.a, srcDstAlpha.rgb);", output, "set_luminance",
                       dst, src);
      NonSeparableClosing(fsb, output, src, dst);
      break;
    case BlendMode::PlusDarker:
      fsb->codeAppendf("%s.rgb = clamp(1.0 + %s.rgb + %s.rgb - %s.a - %s.a, 0.0, 1.0);", output, src, dst,
                       dst, src);
      fsb->codeAppendf("%s.rgb *= (%s.a > 0.0) ? 1.0 : 0.0;", output, output);
      break;
    default:
      break;
  }
}

}  // namespace

void AppendBlendMode(FragmentShaderBuilder* fragBuilder, const std::string& srcColor,
                     const std::string& coverageColor, const std::string& dstColor,
                     const std::string& outputColor, BlendMode mode, bool hasCoverage) {
  BlendFormula formula;
  if (GetBlendFormula(mode, hasCoverage, &formula)) {
    AppendCoeffBlend(fragBuilder, formula, srcColor.c_str(), coverageColor.c_str(), dstColor.c_str(),
                     outputColor.c_str());
    return;
  }
  AppendAdvancedBlend(fragBuilder, srcColor.c_str(), dstColor.c_str(), outputColor.c_str(), mode);
}

}  // namespace vexa
