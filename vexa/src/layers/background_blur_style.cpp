#include "vexa/src/layers/background_blur_style.h"

#include <algorithm>
#include <cmath>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/layers/layer_draw_params.h"
#include "vexa/src/layers/layer_style_source.h"

namespace vexa {

std::shared_ptr<BackgroundBlurStyle> BackgroundBlurStyle::Make(float blurX, float blurY, TileMode tileMode) {
  return std::shared_ptr<BackgroundBlurStyle>(new BackgroundBlurStyle(blurX, blurY, tileMode));
}

void BackgroundBlurStyle::setBlurX(float value) {
  if (!(blurX_ != value)) return;
  blurX_ = value;
  cachedFilter_ = nullptr;
  invalidateTransform();
}

void BackgroundBlurStyle::setBlurY(float value) {
  if (!(blurY_ != value)) return;
  blurY_ = value;
  cachedFilter_ = nullptr;
  invalidateTransform();
}

uint32_t BackgroundBlurStyle::extraSourceFlags() const {
  return blurX_ > 0 || blurY_ > 0 ? kBackgroundSource : 0;
}

std::shared_ptr<ImageFilter> BackgroundBlurStyle::blurFilter(float scale) const {
  if (cachedFilter_ != nullptr && cachedScale_ == scale) return cachedFilter_;
  cachedFilter_ = ImageFilter::Blur(blurX_ * scale, blurY_ * scale, tileMode_);
  cachedScale_ = scale;
  return cachedFilter_;
}

Rect BackgroundBlurStyle::backgroundFilterBounds(const Rect& area, float contentScale) const {
  auto filter = blurFilter(contentScale);
  if (filter == nullptr) return area;
  return filter->filterBounds(area);
}

void BackgroundBlurStyle::draw(Canvas* canvas, const StyleDrawSource& source, float, BlendMode) {
  if (!(blurX_ > 0) && !(blurY_ > 0)) return;
  const StyleSourceImage* background = nullptr;
  for (const auto& extra : source.extraSources) {
    if (extra != nullptr && extra->kind == StyleSourceImage::Content) {
      background = extra.get();
      break;
    }
  }
  if (background == nullptr || background->image == nullptr) return;
  if (source.content == nullptr || source.content->image == nullptr) return;
  auto image = background->image;
  Point offset = background->offset;
  const Rect whole = Rect::MakeWH(static_cast<float>(image->width()), static_cast<float>(image->height()));
  auto filter = blurFilter(source.contentScale);
  Rect area = whole;
  if (auto clip = GetLocalClipBounds(canvas); clip.has_value() && !clip->isEmpty()) {
    area = *clip;
    area.offset(-offset.x, -offset.y);
    if (!area.intersect(whole)) return;
    if (filter != nullptr) {
      const Rect reach = filter->filterBounds(Rect::MakeEmpty());
      const float reachX = std::max(reach.right, -reach.left);
      const float reachY = std::max(reach.bottom, -reach.top);
      area.outset(reachX, reachY);
    }
    if (!area.intersect(whole)) return;
    area.roundOut();
  }
  if (auto subset = image->makeSubset(area)) {
    image = std::move(subset);
    offset.x += area.left;
    offset.y += area.top;
  }
  if (filter != nullptr) {
    const Rect clip = Rect::MakeWH(static_cast<float>(image->width()), static_cast<float>(image->height()));
    Point filterOffset;
    auto blurred = image->makeWithFilter(filter, &filterOffset, &clip);
    if (blurred == nullptr) return;
    image = std::move(blurred);
    offset.x += filterOffset.x;
    offset.y += filterOffset.y;
  }
  const SamplingOptions sampling = {FilterMode::Linear, MipmapMode::Linear};
  CanvasPaint paint;
  paint.paint.setBlendMode(BlendMode::Src);
  paint.paint.setMaskFilter(MaskFilter::MakeShader(
      ImageShader::Make(source.content->image, TileMode::Decal, TileMode::Decal, sampling), false));
  canvas->drawImage(std::move(image), offset.x, offset.y, sampling, &paint);
}

}  // namespace vexa
