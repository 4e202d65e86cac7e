#include "vexa/src/gpu/context_3d_compositor.h"

#include <algorithm>
#include <cmath>

#include "vexa/src/core/image.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/quads_draw_op.h"
#include "vexa/src/gpu/quads_vertex_provider.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/texture_effect.h"
#include "vexa/src/gpu/texture_proxy_image.h"
#include "vexa/src/layers/polygon_split_tree.h"

namespace vexa {

namespace {

constexpr float kEdgeTolerance = 0.01f;
constexpr int32_t kAllEdges = 15;

int32_t CornerClass(const Point& point, const Rect& rect) {
  int32_t result = 0;
  if (std::fabs(point.x - rect.left) <= kEdgeTolerance) result |= 8;
  if (std::fabs(point.x - rect.right) <= kEdgeTolerance) result |= 2;
  if (std::fabs(point.y - rect.top) <= kEdgeTolerance) result |= 1;
  if (std::fabs(point.y - rect.bottom) <= kEdgeTolerance) result |= 4;
  return result;
}

}  // namespace

int32_t PieceEdgeFlags(const Quad& quad, const Rect& rect) {
  int32_t corners[4];
  for (int i = 0; i < 4; ++i) corners[i] = CornerClass(quad.point(i), rect);
  // Edges in strip order: 0-1, 1-3, 3-2, 2-0.
  int32_t flags = 0;
  if ((corners[0] & corners[1]) != 0) flags |= 1;
  if ((corners[1] & corners[3]) != 0) flags |= 2;
  if ((corners[2] & corners[0]) != 0) flags |= 4;
  if ((corners[3] & corners[2]) != 0) flags |= 8;
  return flags;
}

Context3DCompositor::Context3DCompositor(Context* context, int width, int height,
                                         std::shared_ptr<ColorSpace> colorSpace)
    : width_(width), height_(height), colorSpace_(std::move(colorSpace)) {
  renderTarget_ = RenderTargetProxy::Make(context, width, height);
}

Context3DCompositor::~Context3DCompositor() = default;

void Context3DCompositor::addPolygon(const Layer* layer, const Rect& rect, const Matrix3D& matrix,
                                     const PolygonArgs& args) {
  const int32_t sequence = sequenceByOrder_[args.order]++;
  polygons_.push_back(std::make_unique<LayerPolygon>(layer, rect, matrix, args.order, sequence, args.alpha,
                                                     args.aaType, args.groupOpacity));
}

const std::vector<LayerPolygon*>& Context3DCompositor::buildDrawOrder() {
  drawOrder_.clear();
  if (polygons_.empty()) return drawOrder_;
  std::stable_sort(polygons_.begin(), polygons_.end(), [](const auto& a, const auto& b) {
    if (a->order() != b->order()) return a->order() < b->order();
    return a->sequence() < b->sequence();
  });
  PolygonSplitTree::PolygonQueue queue = std::move(polygons_);
  polygons_.clear();
  bspTree_ = std::make_unique<PolygonSplitTree>(&queue);
  drawOrder_ = bspTree_->backToFront();
  return drawOrder_;
}

void Context3DCompositor::drawPolygon(const LayerPolygon* polygon, std::shared_ptr<Image> image) {
  if (polygon == nullptr || image == nullptr) return;
  std::vector<Quad> quads;
  if (polygon->isSplit()) quads = polygon->toQuads();
  drawPolygonQuads(polygon, image, quads);
}

void Context3DCompositor::drawPolygonQuads(const LayerPolygon* polygon, const std::shared_ptr<Image>& image,
                                           const std::vector<Quad>& quads) {
  if (renderTarget_ == nullptr) return;
  auto* context = renderTarget_->getContext();
  auto* allocator = context->drawingManager()->getDrawingBuffer()->drawingAllocator();
  const AAType aaType =
      renderTarget_->sampleCount() >= 2 ? AAType::MSAA : static_cast<AAType>(polygon->aaType());
  const Color color = {1, 1, 1, polygon->alphaForQuads()};
  const Matrix viewMatrix = polygon->matrix().asMatrix();
  const Rect& rect = polygon->rect();
  std::vector<QuadRecord*> records;
  if (quads.empty()) {
    auto* record = allocator->make<QuadRecord>(
        QuadRecord{Quad::MakeFrom(rect), aaType == AAType::Coverage ? kAllEdges : 0, color, viewMatrix});
    records.push_back(record);
  } else {
    for (const auto& quad : quads) {
      const int32_t flags = aaType == AAType::Coverage ? PieceEdgeFlags(quad, rect) : 0;
      records.push_back(allocator->make<QuadRecord>(QuadRecord{quad, flags, color, viewMatrix}));
    }
  }
  auto* provider = QuadsVertexProvider::Make(allocator, &records, aaType, colorSpace_);
  auto op = QuadsDrawOp::Make(context, provider, 0);
  if (op == nullptr) return;
  TPArgs args;
  args.context = context;
  auto proxy = image->lockTextureProxy(args);
  if (proxy == nullptr || !(rect.width() > 0) || !(rect.height() > 0)) return;
  Matrix uvMatrix = Matrix::MakeTrans(-rect.left, -rect.top);
  uvMatrix.postScale(static_cast<float>(proxy->width()) / rect.width(),
                     static_cast<float>(proxy->height()) / rect.height());
  TextureSamplingArgs sampling;
  sampling.mipmapMode = MipmapMode::Linear;
  op->addColorFP(TextureEffect::Make(allocator, std::move(proxy), sampling, uvMatrix));
  ops_.emplace_back(op.release());
}

void Context3DCompositor::drawBackdrop(std::shared_ptr<Image> image) {
  if (image == nullptr || renderTarget_ == nullptr || width_ < 1 || height_ < 1) return;
  LayerPolygon backdrop(nullptr, Rect::MakeWH(static_cast<float>(width_), static_cast<float>(height_)),
                        Matrix3D(), 0, 0, 1.0f, 0);
  drawPolygonQuads(&backdrop, image, {});
}

void Context3DCompositor::submitOps() {
  if (renderTarget_ == nullptr || (ops_.empty() && cleared_)) return;
  std::optional<Color> clear;
  if (!cleared_) clear = Color::Transparent();
  auto ops = std::move(ops_);
  ops_.clear();
  renderTarget_->getContext()->drawingManager()->addOpsRenderTask(renderTarget_, std::move(ops), clear);
  cleared_ = true;
}

std::shared_ptr<Image> Context3DCompositor::makeSnapshot() {
  if (renderTarget_ == nullptr) return nullptr;
  submitOps();
  auto copy = renderTarget_->makeTextureProxy(renderTarget_->width(), renderTarget_->height());
  if (copy == nullptr) return nullptr;
  renderTarget_->getContext()->drawingManager()->addRenderTargetCopyTask(renderTarget_, copy, 0, 0);
  return TextureProxyImage::Make(std::move(copy), colorSpace_);
}

std::shared_ptr<Image> Context3DCompositor::finish() {
  if (renderTarget_ == nullptr) return nullptr;
  submitOps();
  auto image = TextureProxyImage::Make(renderTarget_->asTextureProxy(), colorSpace_);
  renderTarget_ = nullptr;
  drawOrder_.clear();
  bspTree_.reset();
  cleared_ = false;
  return image;
}

}  // namespace vexa
