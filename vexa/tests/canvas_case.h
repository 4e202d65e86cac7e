#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/tests/gpu_test_harness.h"

namespace vexa {

// A scene drawn through a canvas into a surface over the case's render target, against cairo.
inline GPUCase CanvasCase(const std::string& name, std::function<void(Canvas*)> drawCanvas,
                          std::function<void(cairo_t*)> drawCairo) {
  GPUCase gpuCase;
  gpuCase.name = name;
  gpuCase.drawGPU = [drawCanvas](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
    auto surface = Surface::MakeFromRenderTarget(target, 0, true);
    ASSERT_NE(surface, nullptr);
    drawCanvas(surface->getCanvas());
    surface->renderContext()->flush();
  };
  gpuCase.drawCairo = std::move(drawCairo);
  return gpuCase;
}

}  // namespace vexa
