#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "vexa/src/core/matrix3d.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/gpu/draw_op.h"
#include "vexa/src/gpu/layer_polygon.h"
#include "vexa/src/gpu/quad.h"

namespace vexa {

class ColorSpace;
class Context;
class Image;
class Layer;
class PolygonSplitTree;
class RenderTargetProxy;

// Draws the layers of one 3D rendering context, which may intersect and hide each other: each
// layer becomes a planar polygon, the polygons are ordered back to front (split where they cross)
// and drawn as per-edge anti-aliased quads sampling the layer images into one offscreen target.
class Context3DCompositor {
 public:
  struct PolygonArgs {
    int32_t order = 0;
    float alpha = 1;
    uint8_t aaType = 0;
    // The polygon's alpha is applied when it is composited, not by its image.
    bool groupOpacity = false;
  };

  Context3DCompositor(Context* context, int width, int height, std::shared_ptr<ColorSpace> colorSpace);
  ~Context3DCompositor();
  Context3DCompositor(const Context3DCompositor&) = delete;
  Context3DCompositor& operator=(const Context3DCompositor&) = delete;

  // Queues the layer's rectangle placed by the matrix; its depth in the context is args.order.
  void addPolygon(const Layer* layer, const Rect& rect, const Matrix3D& matrix, const PolygonArgs& args);
  // The polygons, whole or split, back to front; valid until the next build or finish.
  const std::vector<LayerPolygon*>& buildDrawOrder();
  // Draws the polygon (or its piece) sampling the layer's image.
  void drawPolygon(const LayerPolygon* polygon, std::shared_ptr<Image> image);
  // Primes the target with what already lies under the 3D context.
  void drawBackdrop(std::shared_ptr<Image> image);
  // A copy of what has been drawn so far; the compositor stays usable.
  std::shared_ptr<Image> makeSnapshot();
  // The final image; the compositor is done afterwards.
  std::shared_ptr<Image> finish();

  const std::shared_ptr<RenderTargetProxy>& renderTarget() const { return renderTarget_; }

 private:
  void drawPolygonQuads(const LayerPolygon* polygon, const std::shared_ptr<Image>& image,
                        const std::vector<Quad>& quads);
  void submitOps();

  int width_ = 0;
  int height_ = 0;
  std::shared_ptr<ColorSpace> colorSpace_;
  std::shared_ptr<RenderTargetProxy> renderTarget_;
  std::deque<std::unique_ptr<LayerPolygon>> polygons_;
  std::unique_ptr<PolygonSplitTree> bspTree_;
  std::vector<LayerPolygon*> drawOrder_;
  std::vector<PlacementPtr<DrawOp>> ops_;
  std::unordered_map<int32_t, int32_t> sequenceByOrder_;
  bool cleared_ = false;
};

// The edge flags of a piece of a polygon under coverage anti-aliasing: an edge is anti-aliased
// when both its corners lie on one side of the layer rectangle.
int32_t PieceEdgeFlags(const Quad& quad, const Rect& rect);

}  // namespace vexa
