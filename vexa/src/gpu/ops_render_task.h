#pragma once

#include <memory>

#include "vexa/src/core/color.h"
#include "vexa/src/gpu/draw_op.h"
#include "vexa/src/gpu/render_task.h"

namespace vexa {

// Plays the draw ops recorded for one render target into one render pass: optional clear,
// multisample resolve, and a stencil attachment cleared over the smallest area the stencil ops
// touch.
class OpsRenderTask final : public RenderTask {
 public:
  // ops: an array of count ops placed in the allocator; the task destroys them.
  OpsRenderTask(BlockAllocator* allocator, std::shared_ptr<RenderTargetProxy> renderTargetProxy, DrawOp** ops,
                size_t count, std::optional<Color> clearColor);
  ~OpsRenderTask() override;

  // Places the task and a copy of the op array in the drawing buffer and appends the task to its
  // render tasks; nothing (the ops destroyed) without a proxy, or without ops and clear colour.
  static void Add(Context* context, std::shared_ptr<RenderTargetProxy> renderTargetProxy,
                  std::vector<PlacementPtr<DrawOp>> ops, std::optional<Color> clearColor);

  void execute(CommandEncoder* encoder) override;

 private:
  std::shared_ptr<RenderTargetProxy> renderTargetProxy_;
  DrawOp** ops_ = nullptr;
  size_t count_ = 0;
  Color clearColor_ = Color::Transparent();
  bool hasClearColor_ = false;
};

}  // namespace vexa
