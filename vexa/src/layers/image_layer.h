#pragma once

#include <memory>

#include "vexa/src/core/image_shader.h"
#include "vexa/src/layers/layer.h"

namespace vexa {

class Image;

// A layer that shows one image at its natural size, its top-left corner at the layer's origin.
class ImageLayer : public Layer {
 public:
  static std::shared_ptr<ImageLayer> Make();

  int32_t type() const override { return 1; }
  const std::shared_ptr<Image>& image() const { return image_; }
  // A different image replaces the content; the same one does nothing.
  void setImage(std::shared_ptr<Image> image);
  const SamplingOptions& sampling() const { return sampling_; }

 protected:
  ImageLayer() = default;
  void onUpdateContent(LayerRecorder* recorder) override;

 private:
  SamplingOptions sampling_ = {FilterMode::Linear, MipmapMode::Linear, false};
  std::shared_ptr<Image> image_;
};

}  // namespace vexa
