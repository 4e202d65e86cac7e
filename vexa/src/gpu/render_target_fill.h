#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_manager.h"

namespace vexa {

class FragmentProcessor;
class RenderTargetProxy;

// The drawing manager's fill of the whole target (DrawingManager::fillRenderTarget) for callers
// that hold only the context.
inline bool FillRenderTarget(Context* context, std::shared_ptr<RenderTargetProxy> renderTarget,
                             FragmentProcessor* processor, uint32_t renderFlags = 0) {
  if (context == nullptr) {
    PlacementPtr<FragmentProcessor> discarded(processor);
    return false;
  }
  return context->drawingManager()->fillRenderTarget(std::move(renderTarget), processor, renderFlags);
}

}  // namespace vexa
