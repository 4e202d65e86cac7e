#include "vexa/src/gpu/device_space_texture_effect.h"

#include "vexa/src/gpu/geometry_processor.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/src/gpu/uniform_data.h"

namespace vexa {

DeviceSpaceTextureEffect* DeviceSpaceTextureEffect::Make(BlockAllocator* allocator,
                                                         std::shared_ptr<TextureProxy> textureProxy,
                                                         const Matrix& deviceCoordMatrix) {
  if (textureProxy == nullptr) return nullptr;
  return MakeInAllocator<DeviceSpaceTextureEffect>(allocator, std::move(textureProxy), deviceCoordMatrix);
}

size_t DeviceSpaceTextureEffect::numTextureSamplers() const {
  return textureProxy_->getTextureView() != nullptr ? 1 : 0;
}

std::shared_ptr<GPUTexture> DeviceSpaceTextureEffect::textureAt(size_t) const {
  auto view = textureProxy_->getTextureView();
  return view != nullptr ? view->getTexture() : nullptr;
}

void DeviceSpaceTextureEffect::emitCode(EmitArgs& args) const {
  auto* fragBuilder = args.fragBuilder;
  auto matrix =
      args.uniformHandler->addUniform("DeviceCoordMatrix", UniformFormat::Float3x3, ShaderStage::Fragment);
  fragBuilder->codeAppendf("highp vec3 deviceCoord = %s * vec3(gl_FragCoord.xy, 1.0);", matrix.c_str());
  const char* out = args.outputColor.c_str();
  fragBuilder->codeAppendf("%s = ", out);
  fragBuilder->appendTextureLookup(args.textureSamplers[0], "deviceCoord.xy");
  fragBuilder->codeAppend(";");
  if (textureProxy_->isAlphaOnly()) {
    fragBuilder->codeAppendf("%s = %s.a * %s;", out, out, args.inputColor.c_str());
  } else {
    fragBuilder->codeAppendf("%s = %s * %s.a;", out, out, args.inputColor.c_str());
  }
}

void DeviceSpaceTextureEffect::onSetData(UniformData*, UniformData* fragmentUniformData) const {
  auto view = textureProxy_->getTextureView();
  if (view == nullptr) return;
  auto matrix = deviceCoordMatrix_;
  const auto scale = view->getTextureCoord(1.0f, 1.0f);
  matrix.postScale(scale.x, scale.y);
  fragmentUniformData->setData("DeviceCoordMatrix", ToFloat3x3Columns(matrix));
}

}  // namespace vexa
