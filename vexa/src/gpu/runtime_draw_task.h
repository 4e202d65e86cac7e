#pragma once

#include <memory>
#include <vector>

#include "vexa/src/core/point.h"
#include "vexa/src/gpu/render_task.h"

namespace vexa {

class ColorSpace;
class RuntimeEffect;
class TextureView;
struct VertexBufferView;

// One input of a runtime effect: its pixels and their colour space (null means sRGB).
struct RuntimeInputTexture {
  std::shared_ptr<TextureProxy> textureProxy;
  std::shared_ptr<ColorSpace> colorSpace;
};

// Runs a runtime effect during a flush. Every input is first made flat (a plain top-left 2D
// texture in the first input's colour space): inputs that are already flat pass unchanged, the
// others are redrawn into a new render target by one textured rectangle.
class RuntimeDrawTask final : public RenderTask {
 public:
  RuntimeDrawTask(BlockAllocator* allocator, std::shared_ptr<RenderTargetProxy> renderTargetProxy,
                  std::vector<RuntimeInputTexture> inputs, std::shared_ptr<RuntimeEffect> effect,
                  const Point& offset);
  ~RuntimeDrawTask() override;

  void execute(CommandEncoder* encoder) override;

 private:
  std::shared_ptr<TextureView> getFlatTexture(CommandEncoder* encoder, const RuntimeInputTexture& input,
                                              const std::shared_ptr<VertexBufferView>& vertexBuffer,
                                              const std::shared_ptr<ColorSpace>& dstColorSpace) const;

  std::shared_ptr<RenderTargetProxy> renderTargetProxy_;
  std::vector<RuntimeInputTexture> inputs_;
  std::vector<std::shared_ptr<VertexBufferView>> inputVertexBuffers_;
  std::shared_ptr<RuntimeEffect> effect_;
  Point offset_;
};

}  // namespace vexa
