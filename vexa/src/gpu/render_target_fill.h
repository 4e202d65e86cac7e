#pragma once

#include <cstdint>
#include <memory>

namespace vexa {

class Context;
class FragmentProcessor;
class RenderTargetProxy;

// Records a draw that replaces every pixel of the render target with the processor's colour (the
// processor sees render-target pixel coordinates). Takes over the processor, which lives in the
// context's drawing allocator. False, with the processor destroyed, when nothing is recorded.
bool FillRenderTarget(Context* context, std::shared_ptr<RenderTargetProxy> renderTarget,
                      FragmentProcessor* processor, uint32_t renderFlags = 0);

}  // namespace vexa
