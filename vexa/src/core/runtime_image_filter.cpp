#include "vexa/src/core/runtime_image_filter.h"

#include "vexa/src/core/image.h"
#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/runtime_draw_task.h"

namespace vexa {

std::shared_ptr<ImageFilter> RuntimeImageFilter::Make(std::shared_ptr<RuntimeEffect> effect) {
  if (effect == nullptr) return nullptr;
  return std::make_shared<RuntimeImageFilter>(std::move(effect));
}

std::shared_ptr<TextureProxy> RuntimeImageFilter::lockTextureProxy(std::shared_ptr<Image> source,
                                                                   const Rect& renderBounds,
                                                                   const TPArgs& args) const {
  if (source == nullptr || args.context == nullptr) return nullptr;
  // Sizes that are not finite or do not fit an int are refused before they are truncated.
  const float width = renderBounds.width();
  const float height = renderBounds.height();
  if (!(width >= 1) || !(height >= 1) || width > 1e9f || height > 1e9f) return nullptr;
  auto renderTarget = RenderTargetProxy::Make(args.context, static_cast<int>(width), static_cast<int>(height),
                                              source->isAlphaOnly(), 1, args.mipmapped, ImageOrigin::TopLeft);
  if (renderTarget == nullptr) return nullptr;
  const auto& extraInputs = effect_->extraInputs();
  std::vector<RuntimeInputTexture> inputs;
  inputs.reserve(extraInputs.size() + 1);
  TPArgs inputArgs;
  inputArgs.context = args.context;
  inputArgs.renderFlags = args.renderFlags;
  inputArgs.mipmapped = false;
  inputArgs.backingFit = BackingFit::Exact;
  inputArgs.drawScale = 1.0f;
  auto sourceProxy = source->lockTextureProxy(inputArgs);
  if (sourceProxy == nullptr) return nullptr;
  inputs.push_back({std::move(sourceProxy), source->colorSpace()});
  for (size_t i = 0; i < extraInputs.size(); ++i) {
    const auto& input = extraInputs[i];
    if (input == nullptr) {
      PrintError("RuntimeImageFilter::lockTextureProxy() extraInput %d is nullptr", static_cast<int>(i));
      return nullptr;
    }
    auto proxy = input->lockTextureProxy(inputArgs);
    if (proxy == nullptr) return nullptr;
    inputs.push_back({std::move(proxy), input->colorSpace()});
  }
  const Point offset = {-renderBounds.left, -renderBounds.top};
  args.context->drawingManager()->addRuntimeDrawTask(renderTarget, std::move(inputs), effect_, offset);
  return renderTarget->asTextureProxy();
}

}  // namespace vexa
