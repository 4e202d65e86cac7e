#include "vexa/src/core/orient_image.h"

#include <array>
#include <utility>

namespace vexa {
namespace {

// Each orientation on the unit square, code 1 first.
const std::array<Matrix, 8>& UnitOrientationMatrices() {
  static const std::array<Matrix, 8> kMatrices = [] {
    std::array<Matrix, 8> matrices;
    const float values[8][6] = {
        {1, 0, 0, 0, 1, 0}, {-1, 0, 1, 0, 1, 0}, {-1, 0, 1, 0, -1, 1}, {1, 0, 0, 0, -1, 1},
        {0, 1, 0, 1, 0, 0}, {0, -1, 1, 1, 0, 0}, {0, -1, 1, -1, 0, 1}, {0, 1, 0, -1, 0, 1},
    };
    for (size_t i = 0; i < 8; ++i) {
      const auto* v = values[i];
      matrices[i].setAll(v[0], v[1], v[2], v[3], v[4], v[5]);
    }
    return matrices;
  }();
  return kMatrices;
}

bool IsOrientation(Orientation orientation) {
  const auto code = static_cast<int32_t>(orientation);
  return code >= 1 && code <= 8;
}

}  // namespace

std::shared_ptr<Image> OrientImage::MakeFrom(std::shared_ptr<Image> source, Orientation orientation) {
  if (source == nullptr) return nullptr;
  if (orientation == Orientation::TopLeft || !IsOrientation(orientation)) return source;
  return std::make_shared<OrientImage>(std::move(source), orientation);
}

int32_t OrientImage::width() const {
  return OrientationSwapsWidthHeight(orientation_) ? source_->height() : source_->width();
}

int32_t OrientImage::height() const {
  return OrientationSwapsWidthHeight(orientation_) ? source_->width() : source_->height();
}

std::shared_ptr<Image> OrientImage::onMakeOriented(Orientation orientation) const {
  if (!IsOrientation(orientation)) return self();
  const auto& matrices = UnitOrientationMatrices();
  const auto& a = matrices[static_cast<size_t>(orientation_) - 1];
  const auto& b = matrices[static_cast<size_t>(orientation) - 1];
  const auto product = Matrix::Concat(b, a);
  auto combined = Orientation::TopLeft;
  for (size_t i = 0; i < matrices.size(); ++i) {
    if (matrices[i] == product) {
      combined = static_cast<Orientation>(i + 1);
      break;
    }
  }
  return MakeFrom(source_, combined);
}

std::shared_ptr<Image> OrientImage::onCloneWith(std::shared_ptr<Image> source) const {
  return MakeFrom(std::move(source), orientation_);
}

std::shared_ptr<Image> OrientImage::onMakeScaled(int width, int height,
                                                 const SamplingOptions& sampling) const {
  if (OrientationSwapsWidthHeight(orientation_)) std::swap(width, height);
  auto scaled = source_->makeScaled(width, height, sampling);
  return scaled != nullptr ? scaled->makeOriented(orientation_) : nullptr;
}

std::optional<Matrix> OrientImage::concatUVMatrix(const Matrix* uvMatrix) const {
  Matrix inverse;
  if (!OrientationToMatrix(orientation_, source_->width(), source_->height()).invert(&inverse)) {
    inverse = Matrix::I();
  }
  if (uvMatrix != nullptr) inverse.preConcat(*uvMatrix);
  return inverse;
}

FragmentProcessor* OrientImage::asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                                    const Matrix* uvMatrix) const {
  auto matrix = *concatUVMatrix(nullptr);
  SamplingArgs sourceSampling = samplingArgs;
  if (sourceSampling.subset.has_value()) sourceSampling.subset = matrix.mapRect(*sourceSampling.subset);
  if (uvMatrix != nullptr) matrix.preConcat(*uvMatrix);
  if (OrientationSwapsWidthHeight(orientation_))
    std::swap(sourceSampling.tileModeX, sourceSampling.tileModeY);
  return source_->asFragmentProcessor(args, sourceSampling, &matrix);
}

}  // namespace vexa
