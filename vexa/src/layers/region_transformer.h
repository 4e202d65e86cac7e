#pragma once

#include <memory>
#include <vector>

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/matrix3d.h"
#include "vexa/src/core/rect.h"

namespace vexa {

class LayerFilter;
class LayerStyle;

// One step that carries a rectangle outward from a layer towards the root: a clip, a layer's
// filters or styles, a 2D or a 3D matrix. Each step holds the next one out; a chain is built while
// the render bounds are updated and must not outlive the layers whose filter and style lists its
// steps borrow.
class RegionTransformer {
 public:
  static std::shared_ptr<RegionTransformer> MakeFromClip(const Rect& clipRect,
                                                         std::shared_ptr<RegionTransformer> outer);
  static std::shared_ptr<RegionTransformer> MakeFromFilters(
      const std::vector<std::shared_ptr<LayerFilter>>& filters, float scale,
      std::shared_ptr<RegionTransformer> outer);
  static std::shared_ptr<RegionTransformer> MakeFromStyles(
      const std::vector<std::shared_ptr<LayerStyle>>& styles, float scale,
      std::shared_ptr<RegionTransformer> outer);
  static std::shared_ptr<RegionTransformer> MakeFromMatrix(const Matrix& matrix,
                                                           std::shared_ptr<RegionTransformer> outer);
  static std::shared_ptr<RegionTransformer> MakeFrom3D(const Matrix3D& matrix,
                                                       std::shared_ptr<RegionTransformer> outer,
                                                       bool mergeable);

  explicit RegionTransformer(std::shared_ptr<RegionTransformer> outer) : outer_(std::move(outer)) {}
  virtual ~RegionTransformer() = default;

  // Applies this step and every outer one, in place.
  void transform(Rect& rect) const;
  // The largest scale of the 2D matrix steps of the chain; 0 when not finite.
  float getMaxScale() const;

  const std::shared_ptr<RegionTransformer>& outer() const { return outer_; }
  virtual bool isClip() const { return false; }
  virtual bool isMatrix() const { return false; }
  virtual bool is3D() const { return false; }

 protected:
  virtual void onTransform(Rect& rect) const = 0;

 private:
  std::shared_ptr<RegionTransformer> outer_;
};

}  // namespace vexa
