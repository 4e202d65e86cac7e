#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/matrix3d.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/core/vec4.h"
#include "vexa/src/gpu/quad.h"

namespace vexa {

class Layer;

// A convex polygon of a 3D-transformed layer: at first the layer rectangle's corners mapped into
// the scene, later the pieces a splitting plane cuts it into. It remembers the layer it came from
// so that it can be drawn after the polygons are sorted back to front.
class LayerPolygon {
 public:
  // groupOpacity: the layer is rendered opaque and its opacity applied when the polygon is
  // composited; otherwise the layer image carries the opacity itself.
  LayerPolygon(const Layer* layer, const Rect& rect, const Matrix3D& matrix, int32_t order, int32_t sequence,
               float alpha, uint8_t aaType, bool groupOpacity = false);

  // Cuts `polygon` by this polygon's plane. Pieces in front of the plane go to `front`, those
  // behind to `back` (each handle releases what it held); a polygon lying in the plane goes to
  // front when its (order, sequence) is not below this one's and sets `isCoplanar`.
  void splitPolygon(std::unique_ptr<LayerPolygon> polygon, std::unique_ptr<LayerPolygon>* front,
                    std::unique_ptr<LayerPolygon>* back, bool* isCoplanar) const;

  bool isFacingPositiveZ() const { return normal_.z > 0; }
  // The polygon in the layer's own coordinates as quads (a fan for more than four corners);
  // empty for fewer than three corners or a matrix that cannot be inverted.
  std::vector<Quad> toQuads() const;
  // The opacity is applied once: by the content when it can, else by the quads.
  float alphaForContent() const { return groupOpacity_ ? 1.0f : alpha_; }
  float alphaForQuads() const { return groupOpacity_ ? alpha_ : 1.0f; }

  const std::vector<Vec3>& vertices() const { return vertices_; }
  const Vec3& normal() const { return normal_; }
  int32_t order() const { return order_; }
  int32_t sequence() const { return sequence_; }
  bool isSplit() const { return isSplit_; }
  float alpha() const { return alpha_; }
  uint8_t aaType() const { return aaType_; }
  const Layer* layer() const { return layer_; }
  const Rect& rect() const { return rect_; }
  const Matrix3D& matrix() const { return matrix_; }

 private:
  // A piece of `source` with the given corners.
  LayerPolygon(const LayerPolygon& source, std::vector<Vec3> vertices);

  void computeNormal();

  std::vector<Vec3> vertices_;
  Vec3 normal_ = {0, 0, 1};
  int32_t order_ = 0;
  int32_t sequence_ = 0;
  bool isSplit_ = false;
  float alpha_ = 1;
  uint8_t aaType_ = 0;
  const Layer* layer_ = nullptr;
  Rect rect_;
  Matrix3D matrix_;
  bool groupOpacity_ = false;
};

}  // namespace vexa
