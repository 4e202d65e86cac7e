#include "vexa/src/gpu/render_target_fill.h"

#include <vector>

#include "vexa/src/core/block_allocator.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/ops_render_task.h"
#include "vexa/src/gpu/rect_batch_draw_op.h"
#include "vexa/src/gpu/rects_vertex_generator.h"
#include "vexa/src/gpu/render_target_proxy.h"

namespace vexa {

bool FillRenderTarget(Context* context, std::shared_ptr<RenderTargetProxy> renderTarget,
                      FragmentProcessor* processor, uint32_t renderFlags) {
  PlacementPtr<FragmentProcessor> owned(processor);
  if (context == nullptr || renderTarget == nullptr || processor == nullptr) return false;
  auto* allocator = context->drawingAllocator();
  const auto bounds =
      Rect::MakeWH(static_cast<float>(renderTarget->width()), static_cast<float>(renderTarget->height()));
  auto* generator = RectsVertexGenerator::MakeFrom(allocator, bounds, AAType::None);
  auto op = RectBatchDrawOp::Make(context, generator, renderFlags);
  if (op == nullptr) return false;
  op->addColorFP(owned.release());
  op->setBlendMode(BlendMode::Src);
  std::vector<PlacementPtr<DrawOp>> ops;
  ops.emplace_back(op.release());
  OpsRenderTask::Add(context, std::move(renderTarget), std::move(ops), std::nullopt);
  return true;
}

}  // namespace vexa
