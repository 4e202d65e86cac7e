#include "vexa/src/layers/layer_raster_cache.h"

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/texture_proxy_image.h"

namespace vexa {

UniqueKey LayerRasterCache::keyFor(int32_t size) const {
  const auto word = static_cast<uint32_t>(size);
  return UniqueKey::Append(baseKey_, &word, 1);
}

void LayerRasterCache::store(Context* context, int32_t size, std::shared_ptr<TextureProxy> proxy,
                             const Matrix& matrix, std::shared_ptr<ColorSpace> colorSpace) {
  if (context == nullptr || proxy == nullptr) return;
  UniqueKey key = keyFor(size);
  context->proxyProvider()->assignProxyUniqueKey(proxy, key);
  auto& entry = entries_[size];
  entry.key = std::move(key);
  entry.matrix = matrix;
  entry.colorSpace = std::move(colorSpace);
}

bool LayerRasterCache::has(Context* context, int32_t size) const {
  if (context == nullptr) return false;
  auto found = entries_.find(size);
  if (found == entries_.end()) return false;
  return context->proxyProvider()->findOrWrapTextureProxy(found->second.key) != nullptr;
}

void LayerRasterCache::draw(Context* context, int32_t size, Canvas* canvas, const CanvasPaint& paint) const {
  if (context == nullptr) return;
  auto found = entries_.find(size);
  if (found == entries_.end()) return;
  const Entry& entry = found->second;
  auto proxy = context->proxyProvider()->findOrWrapTextureProxy(entry.key);
  if (proxy == nullptr) return;
  auto image = TextureProxyImage::Make(std::move(proxy), entry.colorSpace);
  if (image == nullptr) return;
  const Matrix saved = canvas->getMatrix();
  canvas->concat(entry.matrix);
  CanvasPaint imagePaint = paint;
  if (auto maskFilter = paint.paint.getMaskFilter()) {
    Matrix inverse;
    if (entry.matrix.isIdentity()) {
      inverse = Matrix::I();
      imagePaint.paint.setMaskFilter(maskFilter->makeWithMatrix(inverse));
    } else if (entry.matrix.invert(&inverse)) {
      imagePaint.paint.setMaskFilter(maskFilter->makeWithMatrix(inverse));
    }
  }
  canvas->drawImage(std::move(image), {FilterMode::Linear, MipmapMode::Linear}, &imagePaint);
  canvas->setMatrix(saved);
}

}  // namespace vexa
