#include "vexa/src/gpu/glass_udf_geometry_fragment_processor.h"

#include <array>
#include <cmath>

#include "vexa/src/gpu/glass_sdf_geometry_fragment_processor.h"
#include "vexa/src/gpu/glass_shader_routines.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {
namespace {

std::shared_ptr<GPUTexture> ProxyTexture(const std::shared_ptr<TextureProxy>& proxy) {
  if (proxy == nullptr) return nullptr;
  auto view = proxy->getTextureView();
  return view == nullptr ? nullptr : view->getTexture();
}

// (texels covering the glass / texture size, -origin / texture size) of one field.
std::array<float, 4> MaskUV(float halfWidth, float halfHeight, const Point& texelSize, const Point& origin,
                            float width, float height) {
  return {std::round(2 * halfWidth / texelSize.x) / width, std::round(2 * halfHeight / texelSize.y) / height,
          -origin.x / width, -origin.y / height};
}

}  // namespace

GlassUDFGeometryFragmentProcessor* GlassUDFGeometryFragmentProcessor::Make(
    BlockAllocator* allocator, std::shared_ptr<TextureProxy> fineMask, std::shared_ptr<TextureProxy> edgeMask,
    const GlassUDFGeometryParams& params, bool edgeLightEnabled) {
  if (allocator == nullptr || fineMask == nullptr || (edgeLightEnabled && edgeMask == nullptr))
    return nullptr;
  return MakeInAllocator<GlassUDFGeometryFragmentProcessor>(allocator, std::move(fineMask),
                                                            std::move(edgeMask), params, edgeLightEnabled);
}

GlassUDFGeometryFragmentProcessor::GlassUDFGeometryFragmentProcessor(std::shared_ptr<TextureProxy> fineMask,
                                                                     std::shared_ptr<TextureProxy> edgeMask,
                                                                     const GlassUDFGeometryParams& params,
                                                                     bool edgeLightEnabled)
    : FragmentProcessor(ProcessorClassID<GlassUDFGeometryFragmentProcessor>()),
      fineMask_(std::move(fineMask)),
      edgeMask_(std::move(edgeMask)),
      params_(params),
      edgeLightEnabled_(edgeLightEnabled) {}

bool GlassUDFGeometryFragmentProcessor::hasTextures() const {
  for (size_t i = 0; i < numTextureSamplers(); ++i) {
    if (textureAt(i) == nullptr) return false;
  }
  return true;
}

std::shared_ptr<GPUTexture> GlassUDFGeometryFragmentProcessor::textureAt(size_t index) const {
  return ProxyTexture(index == 0 ? fineMask_ : edgeMask_);
}

SamplerState GlassUDFGeometryFragmentProcessor::samplerStateAt(size_t) const {
  return {AddressMode::ClampToBorder, AddressMode::ClampToBorder, FilterMode::Linear, FilterMode::Linear,
          MipmapMode::None};
}

void GlassUDFGeometryFragmentProcessor::onComputeProcessorKey(BytesKey* key) const {
  key->write(edgeLightEnabled_ ? 1u : 0u);
}

void GlassUDFGeometryFragmentProcessor::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  const auto& p = params_;
  const std::array<float, 4> p0 = {p.halfWidth, p.halfHeight, p.fineTexelSize.x, p.fineTexelSize.y};
  const std::array<float, 4> p1 = {p.offsetScale, p.splay, p.refractionDistance, p.edgeBand};
  fragmentUniformData->setData("GlassShapeP0", p0);
  fragmentUniformData->setData("GlassShapeP1", p1);
  fragmentUniformData->setData("GlassGradientRadius", p.gradientRadius);
  fragmentUniformData->setData("GlassLightDir", GlassLightDirection(p.lightAngle));
  fragmentUniformData->setData("GlassEdgeSpan", p.edgeSpan);
  fragmentUniformData->setData(
      "GlassFineMaskUV",
      MaskUV(p.halfWidth, p.halfHeight, p.fineTexelSize, p.fineMaskOrigin,
             static_cast<float>(fineMask_->width()), static_cast<float>(fineMask_->height())));
  std::array<float, 4> edgeUV = {1, 1, p.edgeMaskOrigin.x, p.edgeMaskOrigin.y};
  if (edgeLightEnabled_ && edgeMask_ != nullptr) {
    edgeUV = MaskUV(p.halfWidth, p.halfHeight, p.edgeTexelSize, p.edgeMaskOrigin,
                    static_cast<float>(edgeMask_->width()), static_cast<float>(edgeMask_->height()));
  }
  fragmentUniformData->setData("GlassEdgeMaskUV", edgeUV);
}

void GlassUDFGeometryFragmentProcessor::emitCode(EmitArgs& args) const {
  auto* fsb = args.fragBuilder;
  auto* u = args.uniformHandler;
  const auto p0 = u->addUniform("GlassShapeP0", UniformFormat::Float4, ShaderStage::Fragment);
  const auto p1 = u->addUniform("GlassShapeP1", UniformFormat::Float4, ShaderStage::Fragment);
  const auto fineUV = u->addUniform("GlassFineMaskUV", UniformFormat::Float4, ShaderStage::Fragment);
  const auto edgeSpan = u->addUniform("GlassEdgeSpan", UniformFormat::Float2, ShaderStage::Fragment);
  const auto edgeUV = u->addUniform("GlassEdgeMaskUV", UniformFormat::Float4, ShaderStage::Fragment);
  const auto gradientRadius =
      u->addUniform("GlassGradientRadius", UniformFormat::Float, ShaderStage::Fragment);
  const auto light = u->addUniform("GlassLightDir", UniformFormat::Float2, ShaderStage::Fragment);
  const char* P1 = p1.c_str();
  const char* FM = fineUV.c_str();
  const char* ES = edgeSpan.c_str();
  const char* EM = edgeUV.c_str();
  const char* out = args.outputColor.c_str();
  auto lookup = [&](size_t sampler, const char* prefix, const std::string& coord, const char* suffix) {
    fsb->codeAppend(prefix);
    fsb->appendTextureLookup(args.textureSamplers[sampler], coord);
    fsb->codeAppend(suffix);
  };

  EmitGlassHighPrecision(fsb);
  EmitGlassUVPreamble(fsb, p0, args.inputColor);
  fsb->codeAppend("const vec3 UNPACK24 = vec3(1.0, 1.0/255.0, 1.0/65025.0);");
  fsb->codeAppend("vec2 maskUV = vec2(glassUV.x, 1.0 - glassUV.y);");
  fsb->codeAppendf("vec2 fineUV = maskUV * %s.xy + %s.zw;", FM, FM);
  lookup(0, "vec4 packedCenter = ", "fineUV", ";");
  fsb->codeAppend("float height = dot(packedCenter.rgb, UNPACK24);");
  fsb->codeAppendf("vec2 gradientStep = vec2(max(%s, 0.0001));", gradientRadius.c_str());
  fsb->codeAppendf("vec2 gradientUVStep = gradientStep * vec2(0.5 / halfW, 0.5 / halfH) * %s.xy;", FM);
  lookup(0, "vec4 packedRight = ", "fineUV + vec2(gradientUVStep.x, 0.0)", ";");
  lookup(0, "vec4 packedUp = ", "fineUV - vec2(0.0, gradientUVStep.y)", ";");
  fsb->codeAppend("float deltaRight = dot(packedRight.rgb, UNPACK24) - height;");
  fsb->codeAppend("float deltaUp = dot(packedUp.rgb, UNPACK24) - height;");
  fsb->codeAppend("vec2 gradient = vec2(deltaRight, deltaUp) / gradientStep;");
  fsb->codeAppend("float gradientLength = length(gradient);");
  fsb->codeAppend("float gradientSignal = max(abs(deltaRight), abs(deltaUp));");
  fsb->codeAppend("float gradientWeight = smoothstep(0.001, 0.005, gradientSignal);");
  fsb->codeAppend("float edgeWeight = 0.0;");
  if (edgeLightEnabled_) {
    fsb->codeAppendf("vec2 edgeUV = maskUV * %s.xy + %s.zw;", EM, EM);
    lookup(1, "float edgeHeight = ", "edgeUV", ".a;");
    fsb->codeAppendf(
        "vec2 edgeUVStep = %s * vec2(0.25 / max(halfW, 0.0001), 0.25 / max(halfH, 0.0001)) * %s.xy;", ES, EM);
    lookup(1, "vec4 packedEdgeRight = ", "edgeUV + vec2(edgeUVStep.x, 0.0)", ";");
    lookup(1, "vec4 packedEdgeLeft = ", "edgeUV - vec2(edgeUVStep.x, 0.0)", ";");
    lookup(1, "vec4 packedEdgeUp = ", "edgeUV - vec2(0.0, edgeUVStep.y)", ";");
    lookup(1, "vec4 packedEdgeDown = ", "edgeUV + vec2(0.0, edgeUVStep.y)", ";");
    fsb->codeAppendf(
        "vec2 edgeGradient = vec2((packedEdgeRight.a - packedEdgeLeft.a) / max(%s.x, 0.0001), "
        "(packedEdgeUp.a - "
        "packedEdgeDown.a) / max(%s.y, 0.0001));",
        ES, ES);
    fsb->codeAppend("float edgeGradientLength = max(length(edgeGradient), 0.0001);");
    fsb->codeAppend("float edgeDistance = max((edgeHeight - 0.5) / edgeGradientLength, 0.0);");
    fsb->codeAppend("float edgeBand;");
    const auto band = EmitGlassEdgeBand(fsb, p1);
    fsb->codeAppendf("edgeWeight = %s(edgeDistance, edgeBand);", band.c_str());
  }
  fsb->codeAppendf("%s = vec4(0.0);", out);
  fsb->codeAppend("if (gradientLength > 0.000001 && gradientWeight > 0.000001) {");
  fsb->codeAppend("vec2 gradientDir = gradient / gradientLength;");
  fsb->codeAppend("float centerDistance = length(vec2(px, py));");
  fsb->codeAppend("vec2 centerDir = centerDistance > 0.001 ? -vec2(px, py) / centerDistance : gradientDir;");
  fsb->codeAppendf("vec2 refractDir = mix(gradientDir, centerDir, %s.y);", P1);
  fsb->codeAppend("float refractLength = length(refractDir);");
  fsb->codeAppend("refractDir = refractLength < 0.000001 ? gradientDir : refractDir / refractLength;");
  fsb->codeAppendf("float normalizedThickness = clamp(%s.z / max(min(halfW, halfH), 0.0001), 0.0, 1.0);", P1);
  fsb->codeAppend("float depthScale = smoothstep(0.0, 0.1, normalizedThickness);");
  fsb->codeAppendf("float distance = %s.z * %s.x * depthScale * gradientWeight;", P1, P1);
  fsb->codeAppend("float proximity = (1.0 - height * height) * (1.0 - height * height) * 1.2;");
  fsb->codeAppend("float edgeLight = 0.0;");
  if (edgeLightEnabled_) {
    const auto face = EmitGlassFaceLight(fsb);
    fsb->codeAppendf("edgeLight = edgeWeight * %s(-refractDir, %s.xy);", face.c_str(), light.c_str());
  }
  fsb->codeAppendf("%s = vec4(refractDir, distance * proximity, edgeLight);", out);
  fsb->codeAppend("}");
}

}  // namespace vexa
