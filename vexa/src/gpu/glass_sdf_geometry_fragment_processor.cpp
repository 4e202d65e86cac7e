#include "vexa/src/gpu/glass_sdf_geometry_fragment_processor.h"

#include <array>
#include <cmath>

#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {

Point GlassLightDirection(float degrees) {
  const float theta = degrees * 3.1415927f / 180.0f;
  return {std::sin(theta), std::cos(theta)};
}

GlassSDFGeometryFragmentProcessor* GlassSDFGeometryFragmentProcessor::Make(BlockAllocator* allocator,
                                                                           GlassShapeKind shapeKind,
                                                                           const GlassShapeParams& params) {
  if (allocator == nullptr || shapeKind == GlassShapeKind::UDF) return nullptr;
  return MakeInAllocator<GlassSDFGeometryFragmentProcessor>(allocator, shapeKind, params);
}

GlassSDFGeometryFragmentProcessor::GlassSDFGeometryFragmentProcessor(GlassShapeKind shapeKind,
                                                                     const GlassShapeParams& params)
    : FragmentProcessor(ProcessorClassID<GlassSDFGeometryFragmentProcessor>()),
      shapeKind_(shapeKind),
      params_(params) {}

void GlassSDFGeometryFragmentProcessor::onComputeProcessorKey(BytesKey* key) const {
  key->write(static_cast<uint32_t>(shapeKind_));
  key->write(params_.lightEnabled ? 1u : 0u);
}

void GlassSDFGeometryFragmentProcessor::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  const std::array<float, 4> p0 = {params_.halfWidth, params_.halfHeight, params_.cornerRadius,
                                   params_.refractionDistance};
  const std::array<float, 4> p1 = {params_.offsetScale, params_.splay, params_.refractionDistance,
                                   params_.edgeBand};
  fragmentUniformData->setData("GlassShapeP0", p0);
  fragmentUniformData->setData("GlassShapeP1", p1);
  fragmentUniformData->setData("GlassLightDir", GlassLightDirection(params_.lightAngle));
}

void GlassSDFGeometryFragmentProcessor::emitCode(EmitArgs& args) const {
  auto* fsb = args.fragBuilder;
  auto* u = args.uniformHandler;
  const auto p0 = u->addUniform("GlassShapeP0", UniformFormat::Float4, ShaderStage::Fragment);
  const auto p1 = u->addUniform("GlassShapeP1", UniformFormat::Float4, ShaderStage::Fragment);
  const auto light = u->addUniform("GlassLightDir", UniformFormat::Float2, ShaderStage::Fragment);
  const char* P0 = p0.c_str();
  const char* P1 = p1.c_str();
  const char* L = light.c_str();
  const char* out = args.outputColor.c_str();
  const bool ellipse = shapeKind_ != GlassShapeKind::RoundRect;

  const auto sdf = fsb->getMangledFunctionName("glassShapeSDF");
  if (ellipse) {
    fsb->addFunctionOnce(sdf, "float " + sdf +
                                  "(float px, float py, float hw, float hh) {\n"
                                  "    float normalizedDist = length(vec2(px / hw, py / hh));\n"
                                  "    float gradientLength = length(vec2(px / (hw * hw), py / (hh * hh)));\n"
                                  "    if (gradientLength < 0.000001) return -min(hw, hh);\n"
                                  "    return normalizedDist * (normalizedDist - 1.0) / gradientLength;\n"
                                  "}\n");
  } else {
    fsb->addFunctionOnce(sdf, "float " + sdf +
                                  "(float px, float py, float hw, float hh, float r) {\n"
                                  "    float dx = abs(px) - hw + r;\n"
                                  "    float dy = abs(py) - hh + r;\n"
                                  "    float outside = length(max(vec2(dx, dy), vec2(0.0)));\n"
                                  "    return outside + min(max(dx, dy), 0.0) - r;\n"
                                  "}\n");
  }
  EmitGlassUVPreamble(fsb, p0, args.inputColor);
  fsb->codeAppendf("float cornerRadius = %s.z;", P0);
  if (ellipse) {
    fsb->codeAppendf("float outerSDF = %s(px, py, halfW, halfH);", sdf.c_str());
  } else {
    fsb->codeAppendf("float outerSDF = %s(px, py, halfW, halfH, cornerRadius);", sdf.c_str());
  }
  fsb->codeAppendf("%s = vec4(0.0);", out);
  fsb->codeAppend("if (outerSDF < 0.0) {");
  fsb->codeAppend("float edgeDist = -outerSDF;");
  fsb->codeAppendf("float rd = max(%s.w, 0.0001);", P0);
  fsb->codeAppend("float heightT = clamp((rd - edgeDist) / rd, 0.0, 1.0);");
  fsb->codeAppendf("float offsetDist = min(%s.x * rd * pow(heightT, 3.5), 0.999 * rd);", P1);
  fsb->codeAppendf("float effectiveSplay = %s.y;", P1);
  fsb->codeAppend("vec2 refractDir = vec2(0.0);");
  if (ellipse) {
    fsb->codeAppend("vec2 sdfGradient = vec2(px / (halfW * halfW), py / (halfH * halfH));");
    fsb->codeAppend("float gradientLength = length(sdfGradient);");
    fsb->codeAppend("if (gradientLength > 0.000001) {");
    fsb->codeAppend("vec2 gradientDir = -sdfGradient / gradientLength;");
  } else {
    fsb->codeAppend("vec2 absP = abs(vec2(px, py));");
    fsb->codeAppendf("float refractionDistance = %s.w;", P0);
    fsb->codeAppend("float r_effective = min(min(halfW, halfH), max(cornerRadius, refractionDistance));");
    fsb->codeAppend("vec2 cornerCenter = vec2(halfW - r_effective, halfH - r_effective);");
    fsb->codeAppend("vec2 relToCorner = absP - cornerCenter;");
    fsb->codeAppend("float compensation = max(-min(relToCorner.x, relToCorner.y), 0.0);");
    fsb->codeAppend("vec2 grad = relToCorner + vec2(compensation);");
    fsb->codeAppend("float qx = absP.x - cornerCenter.x;");
    fsb->codeAppend("float qy = absP.y - cornerCenter.y;");
    fsb->codeAppend("float straightHalfW = max(cornerCenter.x, 0.0001);");
    fsb->codeAppend("float straightHalfH = max(cornerCenter.y, 0.0001);");
    fsb->codeAppend("float cornerWeightX = smoothstep(0.0, straightHalfW, absP.x);");
    fsb->codeAppend("float cornerWeightY = smoothstep(0.0, straightHalfH, absP.y);");
    fsb->codeAppend("float cornerWeight = (qx > 0.0 && qy > 0.0) ? 1.0 :");
    fsb->codeAppend("    ((qx > qy) ? cornerWeightY : cornerWeightX);");
    fsb->codeAppendf("effectiveSplay = min(cornerWeight + %s.y, 1.0);", P1);
    fsb->codeAppend("float gradientLength = length(grad);");
    fsb->codeAppend("if (gradientLength > 0.000001) {");
    fsb->codeAppend("vec2 gradientDir = -vec2(sign(px) * grad.x, sign(py) * grad.y) / gradientLength;");
  }
  fsb->codeAppend("float centerDistance = length(vec2(px, py));");
  fsb->codeAppend("vec2 centerDir = centerDistance > 0.001 ? -vec2(px, py) / centerDistance : gradientDir;");
  fsb->codeAppend("refractDir = mix(gradientDir, centerDir, effectiveSplay);");
  fsb->codeAppend("float refractLength = length(refractDir);");
  fsb->codeAppend("refractDir = refractLength < 0.000001 ? gradientDir : refractDir / refractLength;");
  fsb->codeAppend("}");
  fsb->codeAppend("float lightResponse = 0.0;");
  if (params_.lightEnabled) {
    fsb->codeAppend("float edgeBand;");
    const auto band = EmitGlassEdgeBand(fsb, p1);
    fsb->codeAppendf("float edgeWeight = %s(edgeDist, edgeBand);", band.c_str());
    const auto face = EmitGlassFaceLight(fsb);
    const char* F = face.c_str();
    if (ellipse) {
      fsb->codeAppend("vec2 ellipseNormal = vec2(px / (halfW * halfW), py / (halfH * halfH));");
      fsb->codeAppend("float ellipseLen = length(ellipseNormal);");
      fsb->codeAppendf(
          "float faceLightValue = ellipseLen > 0.000001 ? %s(ellipseNormal / ellipseLen, %s.xy) : 0.0;", F,
          L);
    } else {
      fsb->codeAppend("float lightCornerRadius = min(min(halfW, halfH), cornerRadius);");
      fsb->codeAppend("float lightQx = abs(px) - (halfW - lightCornerRadius);");
      fsb->codeAppend("float lightQy = abs(py) - (halfH - lightCornerRadius);");
      fsb->codeAppend("float faceMix = smoothstep(-0.5 * edgeBand, 0.5 * edgeBand, lightQx - lightQy);");
      fsb->codeAppendf(
          "float faceResponse = faceMix * %s(vec2(sign(px), 0.0), %s.xy) + (1.0 - faceMix) * %s(vec2(0.0, "
          "sign(py)), %s.xy);",
          F, L, F, L);
      fsb->codeAppend("vec2 arcVec = sign(vec2(px, py)) * vec2(lightQx, lightQy);");
      fsb->codeAppend("float arcLen = length(arcVec);");
      fsb->codeAppendf("float arcResponse = arcLen > 0.000001 ? %s(arcVec / arcLen, %s.xy) : 0.0;", F, L);
      fsb->codeAppend(
          "float arcWeight = smoothstep(0.0, 0.5 * edgeBand, lightQx) * smoothstep(0.0, 0.5 * edgeBand, "
          "lightQy);");
      fsb->codeAppend("float faceLightValue = mix(faceResponse, arcResponse, arcWeight);");
    }
    fsb->codeAppend("float edgeLight = edgeWeight * faceLightValue;");
    fsb->codeAppend("float bandRamp = heightT * heightT;");
    fsb->codeAppendf("float darkTerm = dot(refractDir, %s.xy) * bandRamp * 0.05;", L);
    fsb->codeAppend("lightResponse = edgeLight + darkTerm;");
  }
  fsb->codeAppendf("%s = vec4(refractDir, offsetDist, lightResponse);", out);
  fsb->codeAppend("}");
}

}  // namespace vexa
