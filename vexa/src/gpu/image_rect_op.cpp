#include "vexa/src/gpu/image_rect_op.h"

#include <vector>

#include "vexa/src/core/block_allocator.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_shader.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/rect_batch_draw_op.h"
#include "vexa/src/gpu/rects_vertex_generator.h"

namespace vexa {
namespace {

template <typename T>
T* Place(BlockAllocator* allocator, const T& value) {
  return new (allocator->allocate(sizeof(T))) T(value);
}

}  // namespace

PlacementPtr<DrawOp> MakeImageRectOp(Context* context, const Image& image, const ImageRectArgs& args) {
  if (context == nullptr || args.src.isEmpty() || args.dst.isEmpty()) return nullptr;
  // The op's local coordinates are the image's own (the source rectangle), so the processor
  // needs no coordinate matrix.
  FPArgs fpArgs;
  fpArgs.context = context;
  fpArgs.renderFlags = args.renderFlags;
  fpArgs.drawRect = args.src;
  fpArgs.drawScale =
      Matrix::Concat(args.viewMatrix, Matrix::MakeRectToRect(args.src, args.dst)).getMaxScale();
  SamplingArgs samplingArgs;
  samplingArgs.sampling = args.sampling;
  samplingArgs.constraint = args.constraint;
  if (args.constraint == SrcRectConstraint::Strict) samplingArgs.subset = args.src;
  auto* processor = ConvertImageProcessor(
      context, image, image.asFragmentProcessor(fpArgs, samplingArgs, nullptr), args.dstColorSpace);
  if (processor == nullptr) return nullptr;
  auto* allocator = context->drawingAllocator();
  std::vector<RectRecord*> records = {Place(allocator, RectRecord{args.dst, args.viewMatrix, args.color})};
  std::vector<Rect*> uvRects = {Place(allocator, args.src)};
  std::vector<Rect*> subsets;
  std::vector<Stroke*> strokes;
  auto* generator = RectsVertexGenerator::MakeFrom(allocator, &records, &uvRects, &subsets, args.aaType, true,
                                                   RectSubsetMode::None, &strokes, args.dstColorSpace);
  auto op = RectBatchDrawOp::Make(context, generator, args.renderFlags);
  if (op == nullptr) {
    processor->~FragmentProcessor();
    return nullptr;
  }
  op->addColorFP(processor);
  return PlacementPtr<DrawOp>(op.release());
}

}  // namespace vexa
