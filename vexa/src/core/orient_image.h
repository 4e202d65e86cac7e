#pragma once

#include <memory>

#include "vexa/src/core/transform_image.h"

namespace vexa {

// A source image turned upright by an EXIF orientation (never TopLeft); orientations combine.
class OrientImage final : public TransformImage {
 public:
  // Null for a null source; the source itself for TopLeft or a code outside 1..8.
  static std::shared_ptr<Image> MakeFrom(std::shared_ptr<Image> source, Orientation orientation);

  OrientImage(std::shared_ptr<Image> source, Orientation orientation)
      : TransformImage(std::move(source)), orientation_(orientation) {}

  int32_t width() const override;
  int32_t height() const override;
  int32_t type() const override { return kOrient; }
  FragmentProcessor* asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                         const Matrix* uvMatrix) const override;
  std::shared_ptr<Image> onMakeOriented(Orientation orientation) const override;
  std::shared_ptr<Image> onMakeScaled(int width, int height, const SamplingOptions& sampling) const override;
  std::optional<Matrix> concatUVMatrix(const Matrix* uvMatrix) const override;
  std::shared_ptr<Image> onCloneWith(std::shared_ptr<Image> source) const override;

  Orientation orientation() const { return orientation_; }

 private:
  Orientation orientation_;
};

}  // namespace vexa
