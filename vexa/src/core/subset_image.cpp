#include "vexa/src/core/subset_image.h"

#include <cmath>

#include "vexa/src/core/saturate.h"

namespace vexa {
namespace {

bool IsWhole(double value) {
  return FitsInt32(value) && std::floor(value) == value;
}

}  // namespace

std::shared_ptr<Image> SubsetImage::MakeFrom(std::shared_ptr<Image> source, const Rect& bounds) {
  if (source == nullptr || bounds.isEmpty()) return nullptr;
  if (!FitsInt32(static_cast<double>(bounds.left)) || !FitsInt32(static_cast<double>(bounds.top)) ||
      !FitsInt32(static_cast<double>(bounds.width())) || !FitsInt32(static_cast<double>(bounds.height()))) {
    return nullptr;
  }
  return std::make_shared<SubsetImage>(std::move(source), bounds);
}

std::shared_ptr<Image> SubsetImage::onMakeSubset(const Rect& rect) const {
  return MakeFrom(source_, rect.makeOffset(bounds_.left, bounds_.top));
}

std::shared_ptr<Image> SubsetImage::onCloneWith(std::shared_ptr<Image> source) const {
  return MakeFrom(std::move(source), bounds_);
}

std::shared_ptr<Image> SubsetImage::onMakeScaled(int width, int height,
                                                 const SamplingOptions& sampling) const {
  const double sx = static_cast<double>(width) / this->width();
  const double sy = static_cast<double>(height) / this->height();
  const double sourceWidth = source_->width() * sx;
  const double sourceHeight = source_->height() * sy;
  if (IsWhole(sourceWidth) && IsWhole(sourceHeight)) {
    auto scaled =
        source_->makeScaled(static_cast<int>(sourceWidth), static_cast<int>(sourceHeight), sampling);
    if (scaled == nullptr) return nullptr;
    const double left = sx * bounds_.left;
    const double top = sy * bounds_.top;
    return MakeFrom(std::move(scaled),
                    Rect::MakeLTRB(static_cast<float>(left), static_cast<float>(top),
                                   static_cast<float>(left + width), static_cast<float>(top + height)));
  }
  return Image::onMakeScaled(width, height, sampling);
}

std::optional<Matrix> SubsetImage::concatUVMatrix(const Matrix* uvMatrix) const {
  if (bounds_.left != 0 || bounds_.top != 0) {
    auto matrix = Matrix::MakeTrans(bounds_.left, bounds_.top);
    if (uvMatrix != nullptr) matrix.preConcat(*uvMatrix);
    return matrix;
  }
  if (uvMatrix != nullptr) return *uvMatrix;
  return std::nullopt;
}

Rect SubsetImage::neededArea(const FPArgs& args, const std::optional<Matrix>& matrix) const {
  return matrix.has_value() ? matrix->mapRect(args.drawRect) : args.drawRect;
}

FragmentProcessor* SubsetImage::asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                                    const Matrix* uvMatrix) const {
  const auto matrix = concatUVMatrix(uvMatrix);
  Rect area = neededArea(args, matrix);
  if (bounds_.left <= area.left && bounds_.top <= area.top && bounds_.right >= area.right &&
      bounds_.bottom >= area.bottom) {
    SamplingArgs sourceSampling = samplingArgs;
    if (sourceSampling.constraint != SrcRectConstraint::Strict && !sourceSampling.subset.has_value()) {
      const bool wellInside = area.left >= bounds_.left + 0.5f && area.top >= bounds_.top + 0.5f &&
                              area.right <= bounds_.right - 0.5f && area.bottom <= bounds_.bottom - 0.5f;
      if (!wellInside) sourceSampling.subset = bounds_;
    }
    return source_->asFragmentProcessor(args, sourceSampling, matrix.has_value() ? &*matrix : nullptr);
  }
  if (!area.intersect(bounds_)) return nullptr;
  area.offset(-bounds_.left, -bounds_.top);
  if (!RoundOutToInt32(&area)) return nullptr;
  const bool mipmapped = samplingArgs.sampling.mipmapMode != MipmapMode::None && source_->hasMipmaps();
  return sampleDrawnRegion(args, samplingArgs, uvMatrix, area, mipmapped,
                           SamplingOptions{FilterMode::Linear, MipmapMode::Linear});
}

}  // namespace vexa
