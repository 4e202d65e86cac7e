#pragma once

#include <memory>
#include <vector>

#include "vexa/src/core/point.h"
#include "vexa/src/gpu/render_task.h"

namespace vexa {

class ColorSpace;
class RuntimeEffect;

// One input of a runtime effect: its pixels and their colour space (null: sRGB).
struct RuntimeInputTexture {
  std::shared_ptr<TextureProxy> textureProxy;
  std::shared_ptr<ColorSpace> colorSpace;
};

// Runs a runtime effect during a flush: hands it the GPU textures of its inputs (each a plain 2D
// texture with a top-left origin in the first input's colour space; the drawing manager redraws
// inputs that are not into such copies when it records the task), the output texture and the
// offset.
class RuntimeDrawTask final : public RenderTask {
 public:
  RuntimeDrawTask(BlockAllocator* allocator, std::shared_ptr<RenderTargetProxy> renderTargetProxy,
                  std::vector<RuntimeInputTexture> inputs, std::shared_ptr<RuntimeEffect> effect,
                  const Point& offset)
      : RenderTask(allocator),
        renderTargetProxy_(std::move(renderTargetProxy)),
        inputs_(std::move(inputs)),
        effect_(std::move(effect)),
        offset_(offset) {}

  void execute(CommandEncoder* encoder) override;

 private:
  std::shared_ptr<RenderTargetProxy> renderTargetProxy_;
  std::vector<RuntimeInputTexture> inputs_;
  std::shared_ptr<RuntimeEffect> effect_;
  Point offset_;
};

// Whether an input must be redrawn before an effect can read it: a bottom-left origin, or
// colour that needs converting into the working colour space.
bool RuntimeInputNeedsFlattening(const RuntimeInputTexture& input,
                                 const std::shared_ptr<ColorSpace>& workingSpace);

}  // namespace vexa
