#pragma once

#include <memory>

#include "vexa/src/core/transform_image.h"

namespace vexa {

// A rectangular part of a source image; subsets of subsets stay one subset of the source.
class SubsetImage : public TransformImage {
 public:
  // Null for a null source, an empty rectangle or one whose size is not a finite 32-bit number.
  // The rectangle is not rounded here.
  static std::shared_ptr<Image> MakeFrom(std::shared_ptr<Image> source, const Rect& bounds);

  SubsetImage(std::shared_ptr<Image> source, const Rect& bounds)
      : TransformImage(std::move(source)), bounds_(bounds) {}

  // The bounds' size truncated.
  int32_t width() const override { return static_cast<int32_t>(bounds_.width()); }
  int32_t height() const override { return static_cast<int32_t>(bounds_.height()); }
  int32_t type() const override { return kSubset; }
  FragmentProcessor* asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                         const Matrix* uvMatrix) const override;
  std::shared_ptr<Image> onMakeSubset(const Rect& rect) const override;
  // A whole-number rescale of the source stays a subset of the rescaled source.
  std::shared_ptr<Image> onMakeScaled(int width, int height, const SamplingOptions& sampling) const override;
  std::optional<Matrix> concatUVMatrix(const Matrix* uvMatrix) const override;
  std::shared_ptr<Image> onCloneWith(std::shared_ptr<Image> source) const override;

  // In the source's coordinates.
  const Rect& subsetBounds() const { return bounds_; }

 protected:
  // The draw's area in the source's coordinates.
  Rect neededArea(const FPArgs& args, const std::optional<Matrix>& matrix) const;

  Rect bounds_;
};

}  // namespace vexa
