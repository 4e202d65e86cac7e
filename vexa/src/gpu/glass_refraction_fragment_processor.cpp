#include "vexa/src/gpu/glass_refraction_fragment_processor.h"

#include <array>

#include "vexa/src/gpu/draw_op.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {
namespace {

constexpr float kThreeTapThreshold = 0.01f;

}  // namespace

GlassRefractionFragmentProcessor* GlassRefractionFragmentProcessor::Make(
    BlockAllocator* allocator, std::shared_ptr<TextureProxy> sourceProxy, FragmentProcessor* geometry,
    const GlassOpticsParams& optics, const Matrix& uvMatrix) {
  PlacementPtr<FragmentProcessor> owned(geometry);
  if (allocator == nullptr || sourceProxy == nullptr || owned == nullptr) return nullptr;
  auto* processor = MakeInAllocator<GlassRefractionFragmentProcessor>(allocator, std::move(sourceProxy),
                                                                      owned.get(), optics, uvMatrix);
  if (processor != nullptr) owned.release();
  return processor;
}

GlassRefractionFragmentProcessor::GlassRefractionFragmentProcessor(std::shared_ptr<TextureProxy> sourceProxy,
                                                                   FragmentProcessor* geometry,
                                                                   const GlassOpticsParams& optics,
                                                                   const Matrix& uvMatrix)
    : FragmentProcessor(ProcessorClassID<GlassRefractionFragmentProcessor>()),
      sourceProxy_(std::move(sourceProxy)),
      optics_(optics),
      coordTransform_(uvMatrix) {
  addCoordTransform(&coordTransform_);
  geometryChildIndex_ = registerChildProcessor(geometry);
}

std::shared_ptr<GPUTexture> GlassRefractionFragmentProcessor::textureAt(size_t) const {
  auto view = sourceProxy_->getTextureView();
  return view == nullptr ? nullptr : view->getTexture();
}

void GlassRefractionFragmentProcessor::onComputeProcessorKey(BytesKey* key) const {
  uint32_t flags = 0;
  if (optics_.chromaticAberration >= kThreeTapThreshold) flags |= 1;
  if (optics_.lightIntensity > 0) flags |= 2;
  key->write(flags);
  key->write(static_cast<uint32_t>(optics_.shapeKind));
}

void GlassRefractionFragmentProcessor::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  const auto& o = optics_;
  const float w = static_cast<float>(sourceProxy_->width());
  const float h = static_cast<float>(sourceProxy_->height());
  auto scale = [](float given, float size, float glass) {
    if (given > 0) return given;
    return glass > 0 ? size / glass : 1.0f;
  };
  const std::array<float, 4> p0 = {1 / w, 1 / h, o.chromaticAberration, o.maxOffset};
  const std::array<float, 2> p1 = {scale(o.displacementScale.x, w, o.glassSize.x) / w,
                                   scale(o.displacementScale.y, h, o.glassSize.y) / h};
  const std::array<float, 4> p2 = {o.glassUVScale.x > 0 ? o.glassUVScale.x : 1 / w,
                                   o.glassUVScale.y > 0 ? o.glassUVScale.y : 1 / h, o.lightIntensity, 0};
  const std::array<float, 4> p3 = {o.glassUVOffset.x, o.glassUVOffset.y, 0, 0};
  fragmentUniformData->setData("GlassOpticsP0", p0);
  fragmentUniformData->setData("GlassOpticsP1", p1);
  fragmentUniformData->setData("GlassOpticsP2", p2);
  fragmentUniformData->setData("GlassOpticsP3", p3);
}

void GlassRefractionFragmentProcessor::emitCode(EmitArgs& args) const {
  auto* fsb = args.fragBuilder;
  auto* u = args.uniformHandler;
  const auto p0 = u->addUniform("GlassOpticsP0", UniformFormat::Float4, ShaderStage::Fragment);
  const auto p1 = u->addUniform("GlassOpticsP1", UniformFormat::Float2, ShaderStage::Fragment);
  const auto p2 = u->addUniform("GlassOpticsP2", UniformFormat::Float4, ShaderStage::Fragment);
  const auto p3 = u->addUniform("GlassOpticsP3", UniformFormat::Float4, ShaderStage::Fragment);
  const char* P0 = p0.c_str();
  const char* P1 = p1.c_str();
  const char* P2 = p2.c_str();
  const auto coord = fsb->emitPerspTextCoord(args.transformedCoords[0]);
  const char* c = coord.c_str();
  auto lookup = [&](const char* prefix, const std::string& uv, const char* suffix) {
    fsb->codeAppend(prefix);
    fsb->appendTextureLookup(args.textureSamplers[0], uv);
    fsb->codeAppend(suffix);
  };
  fsb->codeAppendf("vec2 sourceUV = %s * %s.xy;", c, P0);
  fsb->codeAppendf("vec2 glassUV = %s * %s.xy + %s.xy;", c, P2, p3.c_str());
  std::string geometry = "glassGeometry";
  emitChild(geometryChildIndex_, "vec4(glassUV, 0.0, 0.0)", &geometry, args);
  const char* G = geometry.c_str();
  fsb->codeAppendf("vec2 refractDir = %s.xy;", G);
  fsb->codeAppendf("float lightResponse = %s.w;", G);
  if (optics_.shapeKind == GlassShapeKind::UDF) {
    fsb->codeAppendf("float offsetDist = clamp(%s.z, 0.0, %s.w);", G, P0);
    fsb->codeAppend("vec2 displacement = refractDir * offsetDist;");
  } else {
    fsb->codeAppendf("float offsetDist = %s.z;", G);
    fsb->codeAppend("vec2 displacement = refractDir * offsetDist;");
    fsb->codeAppendf("displacement = clamp(displacement, vec2(-%s.w), vec2(%s.w));", P0, P0);
  }
  fsb->codeAppendf("vec2 uvOffset = vec2(displacement.x * %s.x, -displacement.y * %s.y);", P1, P1);
  fsb->codeAppend("vec3 finalColor;");
  fsb->codeAppend("float srcAlpha;");
  if (optics_.chromaticAberration >= kThreeTapThreshold) {
    fsb->codeAppendf("vec2 uvR = sourceUV + uvOffset * (1.0 + %s.z);", P0);
    fsb->codeAppend("vec2 uvG = sourceUV + uvOffset;");
    fsb->codeAppendf("vec2 uvB = sourceUV + uvOffset * (1.0 - %s.z);", P0);
    lookup("vec4 srcG = ", "uvG", ";");
    lookup("finalColor.r = ", "uvR", ".r;");
    fsb->codeAppend("finalColor.g = srcG.g;");
    lookup("finalColor.b = ", "uvB", ".b;");
    fsb->codeAppend("srcAlpha = srcG.a;");
  } else {
    lookup("vec4 srcColor = ", "sourceUV + uvOffset", ";");
    fsb->codeAppend("finalColor = srcColor.rgb;");
    fsb->codeAppend("srcAlpha = srcColor.a;");
  }
  if (optics_.lightIntensity > 0) {
    fsb->codeAppendf("finalColor += vec3(lightResponse * %s.z);", P2);
  }
  // Like a texture sample, the refracted colour takes the alpha of the colour it is given.
  fsb->codeAppendf("%s = vec4(finalColor, srcAlpha) * %s.a;", args.outputColor.c_str(),
                   args.inputColor.c_str());
}

}  // namespace vexa
