#pragma once

#include <memory>
#include <optional>

#include "vexa/src/core/color.h"
#include "vexa/src/core/image_shader.h"
#include "vexa/src/gpu/draw_op.h"

namespace vexa {

class Context;
class GPUBufferProxy;
class RectsVertexGenerator;
class TextureProxy;
struct VertexBufferView;

// Draws a batch of quads sampling one atlas texture, typically the glyphs of text: the rectangle
// vertex generator writes each quad's device position and atlas position (and a colour when the
// quads differ in colour).
class AtlasTextDrawOp final : public StandardDrawOp {
 public:
  // Placed in the context's drawing allocator; takes the generator. Null without a generator or
  // atlas, or for an atlas narrower or lower than a pixel.
  static PlacementPtr<AtlasTextDrawOp> Make(Context* context, RectsVertexGenerator* generator,
                                            uint32_t renderFlags, std::shared_ptr<TextureProxy> textureProxy,
                                            const SamplingOptions& sampling);

  AtlasTextDrawOp(BlockAllocator* allocator, const RectsVertexGenerator& generator,
                  std::shared_ptr<TextureProxy> textureProxy, const SamplingOptions& sampling);

  bool hasCoverage() const override { return true; }
  uint32_t type() const override { return 3; }
  size_t rectCount() const { return rectCount_; }
  const std::optional<Color>& commonColor() const { return commonColor_; }
  bool hasIndexBuffer() const { return indexBuffer_ != nullptr; }

 protected:
  GeometryProcessor* onMakeGeometryProcessor(RenderTarget* renderTarget) override;
  bool onDraw(RenderPass* renderPass, RenderTarget* renderTarget) override;

 private:
  size_t rectCount_ = 0;
  std::optional<Color> commonColor_;
  std::shared_ptr<GPUBufferProxy> indexBuffer_;
  std::shared_ptr<VertexBufferView> vertexBuffer_;
  std::shared_ptr<TextureProxy> textureProxy_;
  SamplingOptions sampling_;
};

}  // namespace vexa
