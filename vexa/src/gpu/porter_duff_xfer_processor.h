#pragma once

#include <memory>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/point.h"
#include "vexa/src/gpu/xfer_processor.h"

namespace vexa {

class TextureProxy;

// Where a draw that blends in the shader reads its destination: a copy of the region under it
// (whose top-left texel came from render-target pixel offset), or, without a proxy, the
// framebuffer itself.
struct DstTextureInfo {
  std::shared_ptr<TextureProxy> textureProxy;
  Point offset = {};
};

// Blends the draw's colour with the destination in the fragment shader, for modes (or coverage
// forms) that fixed-function blending cannot do.
class PorterDuffXferProcessor final : public XferProcessor {
 public:
  static PorterDuffXferProcessor* Make(BlockAllocator* allocator, BlendMode blendMode,
                                       DstTextureInfo dstTextureInfo);

  std::string name() const override { return "PorterDuffXferProcessor"; }
  void computeProcessorKey(Context* context, BytesKey* key) const override;
  const TextureView* dstTextureView() const override;
  void emitCode(const EmitArgs& args) const override;
  void setData(UniformData* vertexUniformData, UniformData* fragmentUniformData) const override;

 private:
  PorterDuffXferProcessor(BlendMode blendMode, DstTextureInfo dstTextureInfo)
      : XferProcessor(ProcessorClassID<PorterDuffXferProcessor>()),
        blendMode_(blendMode),
        dstTextureInfo_(std::move(dstTextureInfo)) {}

  template <typename T, typename... Args>
  friend T* MakeInAllocator(BlockAllocator*, Args&&...);

  BlendMode blendMode_;
  DstTextureInfo dstTextureInfo_;
};

}  // namespace vexa
