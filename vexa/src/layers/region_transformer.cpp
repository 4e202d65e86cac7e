#include "vexa/src/layers/region_transformer.h"

#include "vexa/src/layers/layer_filter.h"
#include "vexa/src/layers/layer_style.h"

namespace vexa {

namespace {

class ClipRegionTransformer final : public RegionTransformer {
 public:
  ClipRegionTransformer(const Rect& clip, std::shared_ptr<RegionTransformer> outer)
      : RegionTransformer(std::move(outer)), clipRect_(clip) {}
  bool isClip() const override { return true; }
  const Rect& clipRect() const { return clipRect_; }

 protected:
  void onTransform(Rect& rect) const override {
    if (!rect.intersect(clipRect_)) rect.setEmpty();
  }

 private:
  Rect clipRect_;
};

class FilterRegionTransformer final : public RegionTransformer {
 public:
  FilterRegionTransformer(const std::vector<std::shared_ptr<LayerFilter>>* filters, float scale,
                          std::shared_ptr<RegionTransformer> outer)
      : RegionTransformer(std::move(outer)), filters_(filters), scale_(scale) {}

 protected:
  void onTransform(Rect& rect) const override {
    for (const auto& filter : *filters_) rect = filter->filterBounds(rect, scale_);
  }

 private:
  const std::vector<std::shared_ptr<LayerFilter>>* filters_;
  float scale_;
};

class StyleRegionTransformer final : public RegionTransformer {
 public:
  StyleRegionTransformer(const std::vector<std::shared_ptr<LayerStyle>>* styles, float scale,
                         std::shared_ptr<RegionTransformer> outer)
      : RegionTransformer(std::move(outer)), styles_(styles), scale_(scale) {}

 protected:
  void onTransform(Rect& rect) const override {
    const Rect source = rect;
    for (const auto& style : *styles_) rect.join(style->filterBounds(source, scale_));
  }

 private:
  const std::vector<std::shared_ptr<LayerStyle>>* styles_;
  float scale_;
};

class MatrixRegionTransformer final : public RegionTransformer {
 public:
  MatrixRegionTransformer(const Matrix& matrix, std::shared_ptr<RegionTransformer> outer)
      : RegionTransformer(std::move(outer)), matrix_(matrix) {}
  bool isMatrix() const override { return true; }
  const Matrix& matrix() const { return matrix_; }

 protected:
  void onTransform(Rect& rect) const override { matrix_.mapRect(&rect, rect); }

 private:
  Matrix matrix_;
};

class Matrix3DRegionTransformer final : public RegionTransformer {
 public:
  Matrix3DRegionTransformer(const Matrix3D& matrix, std::shared_ptr<RegionTransformer> outer, bool mergeable)
      : RegionTransformer(std::move(outer)), matrix_(matrix), mergeable_(mergeable) {}
  bool is3D() const override { return true; }
  const Matrix3D& matrix() const { return matrix_; }
  bool mergeable() const { return mergeable_; }

 protected:
  void onTransform(Rect& rect) const override {
    if (HasCornerBehindViewer(rect, matrix_)) {
      rect.setEmpty();
      return;
    }
    rect = matrix_.mapRect(rect);
  }

 private:
  Matrix3D matrix_;
  bool mergeable_;
};

}  // namespace

std::shared_ptr<RegionTransformer> RegionTransformer::MakeFromClip(const Rect& clipRect,
                                                                   std::shared_ptr<RegionTransformer> outer) {
  if (outer != nullptr && outer->isClip()) {
    Rect clip = static_cast<const ClipRegionTransformer*>(outer.get())->clipRect();
    if (!clip.intersect(clipRect)) clip.setEmpty();
    return std::make_shared<ClipRegionTransformer>(clip, outer->outer());
  }
  return std::make_shared<ClipRegionTransformer>(clipRect, std::move(outer));
}

std::shared_ptr<RegionTransformer> RegionTransformer::MakeFromFilters(
    const std::vector<std::shared_ptr<LayerFilter>>& filters, float scale,
    std::shared_ptr<RegionTransformer> outer) {
  if (filters.empty()) return outer;
  return std::make_shared<FilterRegionTransformer>(&filters, scale, std::move(outer));
}

std::shared_ptr<RegionTransformer> RegionTransformer::MakeFromStyles(
    const std::vector<std::shared_ptr<LayerStyle>>& styles, float scale,
    std::shared_ptr<RegionTransformer> outer) {
  if (styles.empty()) return outer;
  return std::make_shared<StyleRegionTransformer>(&styles, scale, std::move(outer));
}

std::shared_ptr<RegionTransformer> RegionTransformer::MakeFromMatrix(
    const Matrix& matrix, std::shared_ptr<RegionTransformer> outer) {
  if (matrix.isIdentity()) return outer;
  if (outer != nullptr && outer->isMatrix()) {
    Matrix merged = matrix;
    merged.postConcat(static_cast<const MatrixRegionTransformer*>(outer.get())->matrix());
    return std::make_shared<MatrixRegionTransformer>(merged, outer->outer());
  }
  return std::make_shared<MatrixRegionTransformer>(matrix, std::move(outer));
}

std::shared_ptr<RegionTransformer> RegionTransformer::MakeFrom3D(const Matrix3D& matrix,
                                                                 std::shared_ptr<RegionTransformer> outer,
                                                                 bool mergeable) {
  if (matrix == Matrix3D::I()) return outer;
  if (outer != nullptr && outer->is3D() && mergeable) {
    auto* outer3D = static_cast<const Matrix3DRegionTransformer*>(outer.get());
    if (outer3D->mergeable()) {
      Matrix3D merged;
      merged.setConcat(outer3D->matrix(), matrix);
      return std::make_shared<Matrix3DRegionTransformer>(merged, outer->outer(), true);
    }
  }
  return std::make_shared<Matrix3DRegionTransformer>(matrix, std::move(outer), mergeable);
}

void RegionTransformer::transform(Rect& rect) const {
  for (const RegionTransformer* step = this; step != nullptr; step = step->outer_.get()) {
    step->onTransform(rect);
  }
}

float RegionTransformer::getMaxScale() const {
  Matrix total = Matrix::I();
  for (const RegionTransformer* step = this; step != nullptr; step = step->outer_.get()) {
    if (step->isMatrix()) total.postConcat(static_cast<const MatrixRegionTransformer*>(step)->matrix());
  }
  return total.getMaxScale();
}

}  // namespace vexa
