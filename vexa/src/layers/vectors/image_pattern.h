#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/image_shader.h"
#include "vexa/src/layers/vectors/color_source.h"

namespace vexa {

class Image;

// Fills shapes with an image under its own matrix, tiled by the tile modes, and optionally fitted
// into each filled box: scale mode 0 none (the matrix alone places the image), 1 stretch, 2 fit
// inside (letter-box), 3 fill (zoom), the last two centred.
class ImagePattern : public ColorSource {
 public:
  // Null without an image; scale mode 2.
  static std::shared_ptr<ImagePattern> Make(std::shared_ptr<Image> image, TileMode tileModeX,
                                            TileMode tileModeY, const SamplingOptions& sampling);

  const std::shared_ptr<Image>& image() const { return image_; }
  TileMode tileModeX() const { return tileModeX_; }
  TileMode tileModeY() const { return tileModeY_; }
  const SamplingOptions& sampling() const { return sampling_; }
  const Matrix& matrix() const { return matrix_; }
  int32_t scaleMode() const { return scaleMode_; }
  void setImage(std::shared_ptr<Image> image);
  void setMatrix(const Matrix& matrix) { update(&matrix_, matrix); }
  void setScaleMode(int32_t mode) { update(&scaleMode_, mode); }

  std::shared_ptr<Shader> getShader() const override;
  bool hasScaleMode() const { return scaleMode_ != 0; }
  // Moves the image, as the matrix places it, into target by the scale mode.
  Matrix getScaleMatrix(const Rect& target) const;
  bool fitsToGeometry() const override { return hasScaleMode(); }
  Matrix getMatrix(const Rect& bounds) const override { return getScaleMatrix(bounds); }
  int32_t kind() const override { return kImageKind; }

 private:
  ImagePattern(std::shared_ptr<Image> image, TileMode tileModeX, TileMode tileModeY,
               const SamplingOptions& sampling)
      : image_(std::move(image)), tileModeX_(tileModeX), tileModeY_(tileModeY), sampling_(sampling) {}

  std::shared_ptr<Image> image_;
  TileMode tileModeX_;
  TileMode tileModeY_;
  SamplingOptions sampling_;
  Matrix matrix_;
  int32_t scaleMode_ = 2;
};

}  // namespace vexa
