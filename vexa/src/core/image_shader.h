#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/shader.h"

namespace vexa {

class Context;
class FragmentProcessor;
class Image;

// How a shader samples outside its image.
enum class TileMode : int32_t { Clamp = 0, Repeat = 1, Mirror = 2, Decal = 3 };

enum class FilterMode : int32_t { Nearest = 0, Linear = 1 };
enum class MipmapMode : int32_t { None = 0, Nearest = 1, Linear = 2 };

// How texels are filtered when an image is drawn; copied as given, never interpreted here.
struct SamplingOptions {
  FilterMode filterMode = FilterMode::Linear;
  MipmapMode mipmapMode = MipmapMode::None;
  bool useCubic = false;

  friend bool operator==(const SamplingOptions& a, const SamplingOptions& b) {
    return a.filterMode == b.filterMode && a.mipmapMode == b.mipmapMode && a.useCubic == b.useCubic;
  }
};

// Paints an image. The image is shared and never null; the shader never changes after Make.
class ImageShader : public Shader {
 public:
  static constexpr int32_t kType = 2;

  // Null when image is null.
  static std::shared_ptr<Shader> Make(std::shared_ptr<Image> image, TileMode tileModeX = TileMode::Clamp,
                                      TileMode tileModeY = TileMode::Clamp,
                                      const SamplingOptions& sampling = {});

  ImageShader(std::shared_ptr<Image> image, TileMode tileModeX, TileMode tileModeY,
              const SamplingOptions& sampling)
      : image_(std::move(image)), tileModeX_(tileModeX), tileModeY_(tileModeY), sampling_(sampling) {}

  // Image colours may be translucent, so an image shader never claims opacity.
  bool isOpaque() const override { return false; }
  bool isImageShader() const override { return true; }
  int32_t type() const override { return kType; }
  // Same kind, same image object, same tile modes and same sampling.
  bool isEqual(const Shader& other) const override;
  // The image's processor with the tile modes and sampling (constraint Fast), followed by a
  // conversion into dstColorSpace when the image's colour space differs (never for alpha-only
  // images).
  FragmentProcessor* asFragmentProcessor(const FPArgs& args, const Matrix* uvMatrix,
                                         const std::shared_ptr<ColorSpace>& dstColorSpace) const override;

  const std::shared_ptr<Image>& image() const { return image_; }
  TileMode tileModeX() const { return tileModeX_; }
  TileMode tileModeY() const { return tileModeY_; }
  const SamplingOptions& sampling() const { return sampling_; }

 private:
  std::shared_ptr<Image> image_;
  TileMode tileModeX_ = TileMode::Clamp;
  TileMode tileModeY_ = TileMode::Clamp;
  SamplingOptions sampling_;
};

// The image's processor followed by a conversion from the image's colour space into
// dstColorSpace when they differ (never for alpha-only images); null stays null.
FragmentProcessor* ConvertImageProcessor(Context* context, const Image& image, FragmentProcessor* processor,
                                         const std::shared_ptr<ColorSpace>& dstColorSpace);

}  // namespace vexa
