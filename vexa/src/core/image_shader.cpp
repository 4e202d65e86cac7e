#include "vexa/src/core/image_shader.h"

namespace vexa {

std::shared_ptr<Shader> ImageShader::Make(std::shared_ptr<Image> image, TileMode tileModeX,
                                          TileMode tileModeY, const SamplingOptions& sampling) {
  if (image == nullptr) {
    return nullptr;
  }
  return std::make_shared<ImageShader>(std::move(image), tileModeX, tileModeY, sampling);
}

bool ImageShader::isEqual(const Shader& other) const {
  if (other.type() != kType) {
    return false;
  }
  const auto& shader = static_cast<const ImageShader&>(other);
  return image_ == shader.image_ && tileModeX_ == shader.tileModeX_ && tileModeY_ == shader.tileModeY_ &&
         sampling_ == shader.sampling_;
}

}  // namespace vexa
