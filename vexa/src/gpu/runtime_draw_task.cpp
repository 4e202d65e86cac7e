#include "vexa/src/gpu/runtime_draw_task.h"

#include "vexa/src/core/color_space.h"
#include "vexa/src/core/print_error.h"
#include "vexa/src/core/runtime_effect.h"
#include "vexa/src/gpu/gpu_resource.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/texture_view.h"

namespace vexa {

bool RuntimeInputNeedsFlattening(const RuntimeInputTexture& input,
                                 const std::shared_ptr<ColorSpace>& workingSpace) {
  if (input.textureProxy == nullptr) return false;
  if (input.textureProxy->origin() != ImageOrigin::TopLeft) return true;
  return !input.textureProxy->isAlphaOnly() && NeedConvertColorSpace(input.colorSpace, workingSpace);
}

void RuntimeDrawTask::execute(CommandEncoder* encoder) {
  std::vector<std::shared_ptr<GPUTexture>> textures;
  textures.reserve(inputs_.size());
  for (size_t i = 0; i < inputs_.size(); ++i) {
    const auto& proxy = inputs_[i].textureProxy;
    auto view = proxy != nullptr ? proxy->getTextureView() : nullptr;
    // Inputs arrive flat; a texture that is not (YUV planes, a rectangle or external texture)
    // cannot be read by the effect.
    if (view == nullptr || view->isYUV() || view->getTexture() == nullptr ||
        view->getTexture()->type() != TextureType::TwoD || view->origin() != ImageOrigin::TopLeft) {
      PrintError("RuntimeDrawTask::execute() Failed to get the input %d texture view!", static_cast<int>(i));
      return;
    }
    textures.push_back(view->getTexture());
  }
  auto renderTarget = renderTargetProxy_->getRenderTarget();
  if (renderTarget == nullptr) {
    PrintError("RuntimeDrawTask::execute() Failed to get the render target!");
    return;
  }
  if (!effect_->onDraw(encoder, textures, renderTarget->getSampleTexture(), &offset_)) {
    PrintError("RuntimeDrawTask::execute() Failed to draw the runtime effect!");
  }
}

}  // namespace vexa
