#include "vexa/src/layers/image_layer.h"

#include "vexa/src/core/image.h"
#include "vexa/src/gpu/layer_recorder.h"

namespace vexa {

std::shared_ptr<ImageLayer> ImageLayer::Make() {
  return Adopt(new ImageLayer());
}

void ImageLayer::setImage(std::shared_ptr<Image> image) {
  if (image == image_) return;
  image_ = std::move(image);
  invalidateContent();
}

void ImageLayer::onUpdateContent(LayerRecorder* recorder) {
  if (image_ == nullptr) return;
  LayerPaint paint;
  paint.color = Color::White();
  paint.blendMode = BlendMode::SrcOver;
  paint.shader = ImageShader::Make(image_, TileMode::Clamp, TileMode::Clamp, sampling_);
  recorder->addRect(Rect::MakeWH(static_cast<float>(image_->width()), static_cast<float>(image_->height())),
                    &paint);
}

}  // namespace vexa
