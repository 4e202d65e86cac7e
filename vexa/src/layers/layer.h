#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/matrix3d.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"

namespace vexa {

class BackgroundCache;
class BackgroundTarget;
class Canvas;
class ColorSpace;
class Context;
class Image;
class LayerContent;
struct LayerDrawParams;
class LayerFilter;
class LayerRasterCache;
class LayerRecorder;
class LayerStyle;
struct LayerStyleSource;
class MaskFilter;
class Picture;
class RegionTransformer;
class RootLayer;
class Shape;
struct StyleSourceImage;
class Layer;

// Draws one layer of a tree: (layer, arguments, canvas, alpha, blend mode).
using LayerDrawCallback = std::function<bool(Layer*, const LayerDrawParams&, Canvas*, float, BlendMode)>;

// The coverage of a layer's mask: the path is the clip unless a mask filter carries the mask.
struct LayerMask {
  Path path;
  std::shared_ptr<MaskFilter> maskFilter;
};

// An image of a layer's drawing and the matrix from its pixels into the layer's space.
struct OffscreenImage {
  std::shared_ptr<Image> image;
  Matrix matrix;
};

// The outline a style draws from when it reads a layer's contour: a shape and how it is painted
// (0 fill, 1 stroke, 2 fill and stroke).
struct LayerContourRecord {
  std::shared_ptr<Shape> shape;
  int32_t paintMode = 0;
  float strokeWidth = 0;
  int32_t strokeStyle = 0;
};

// A node of the retained layer tree. A parent owns its children and a layer its mask; `parent`,
// `maskOwner` and `root` are back pointers the tree operations keep consistent. Every change
// marks the layer dirty and passes the mark up, so that the root's next update redraws only what
// changed. Used from one thread at a time.
class Layer {
 public:
  static std::shared_ptr<Layer> Make();
  // The group-opacity flag new layers start with; off until set.
  static void SetDefaultGroupOpacity(bool value);
  static bool DefaultGroupOpacity();

  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  virtual int32_t type() const { return 0; }
  // The contour styles draw from; none by default.
  virtual std::shared_ptr<LayerContourRecord> getContour() const { return nullptr; }

  std::shared_ptr<Layer> shared() const { return weakThis_.lock(); }

  // --- properties ---------------------------------------------------------------------------
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  float alpha() const { return alpha_; }
  void setAlpha(float alpha);
  BlendMode blendMode() const { return blendMode_; }
  void setBlendMode(BlendMode mode);
  bool visible() const { return visible_; }
  void setVisible(bool visible);
  bool edgeAntialiasing() const { return edgeAntialiasing_; }
  void setEdgeAntialiasing(bool value);
  bool groupOpacity() const { return groupOpacity_; }
  void setGroupOpacity(bool value);
  bool passThroughBackground() const { return passThroughBackground_; }
  void setPassThroughBackground(bool value);
  bool preserve3D() const { return preserve3D_; }
  void setPreserve3D(bool value);
  int maskType() const { return maskType_; }
  void setMaskType(int type);

  const Matrix3D& matrix3D() const { return matrix3D_; }
  bool matrixIs2D() const { return matrixIs2D_; }
  // The affine part of the transform when it is 2D; the identity otherwise.
  Matrix matrix() const;
  void setMatrix(const Matrix& matrix);
  void setMatrix3D(const Matrix3D& matrix);
  Point position() const { return {matrix3D_.getTranslateX(), matrix3D_.getTranslateY()}; }
  void setPosition(const Point& position);
  // The transform with the scroll rectangle's origin moved to the layer's origin.
  Matrix3D getMatrixWithScrollRect() const;

  const Rect* scrollRect() const { return scrollRect_.get(); }
  // An empty rectangle removes the scroll rectangle.
  void setScrollRect(const Rect& rect);

  const std::shared_ptr<Layer>& mask() const { return mask_; }
  Layer* maskOwner() const { return maskOwner_; }
  // Refused (with a message) when the mask would end up containing this layer.
  void setMask(std::shared_ptr<Layer> mask);

  const std::vector<std::shared_ptr<LayerFilter>>& filters() const { return filters_; }
  void setFilters(std::vector<std::shared_ptr<LayerFilter>> filters);
  const std::vector<std::shared_ptr<LayerStyle>>& layerStyles() const { return layerStyles_; }
  void setLayerStyles(std::vector<std::shared_ptr<LayerStyle>> styles);

  // --- tree ---------------------------------------------------------------------------------
  RootLayer* root() const { return root_; }
  Layer* parent() const { return parent_; }
  const std::vector<std::shared_ptr<Layer>>& children() const { return children_; }
  size_t numChildren() const { return children_.size(); }

  bool addChild(std::shared_ptr<Layer> child);
  // An index outside [0, numChildren()] is clamped into it.
  bool addChildAt(std::shared_ptr<Layer> child, int index);
  bool setChildIndex(const std::shared_ptr<Layer>& child, int index);
  int getChildIndex(const std::shared_ptr<Layer>& child) const;
  std::shared_ptr<Layer> removeChildAt(int index);
  void removeFromParent();
  // Both ends inclusive; an end index out of range means the last child.
  void removeChildren(int beginIndex = 0, int endIndex = std::numeric_limits<int>::max());
  bool replaceChild(const std::shared_ptr<Layer>& oldChild, std::shared_ptr<Layer> newChild);
  // Replaces the children, marking as few layers as a reorder needs.
  void setChildren(std::vector<std::shared_ptr<Layer>> children);

  // --- invalidation -------------------------------------------------------------------------
  void invalidateContent();
  void invalidateTransform();
  void invalidateDescendants();

  bool dirtyContent() const { return dirtyContent_; }
  bool dirtyContentBounds() const { return dirtyContentBounds_; }
  bool dirtyDescendants() const { return dirtyDescendants_; }
  bool dirtyTransform() const { return dirtyTransform_; }
  bool readsBackground() const { return readsBackground_; }
  bool unchangedSinceRender() const { return unchangedSinceRender_; }
  void setUnchangedSinceRender(bool value) { unchangedSinceRender_ = value; }

  // The recorded content, recorded again first when it is out of date; null when nothing draws.
  std::shared_ptr<LayerContent> getContent();

  // --- bounds -------------------------------------------------------------------------------
  // No filters, styles, active mask or scroll rectangle stop the children from keeping depth.
  bool canPreserve3D() const;
  // A visible mask under the same root.
  bool hasActiveMask() const;
  // An active mask that is not inverted: the layer shows only within the mask's bounds.
  bool maskLimitsBounds() const;
  Matrix3D getGlobalMatrix3D() const;
  // From this layer's space into the target's; the identity for a null or singular target.
  Matrix3D getRelativeMatrix3D(const Layer* target) const;
  Matrix getRelativeMatrix(const Layer* target) const;
  Rect getBounds(const Layer* target = nullptr, bool computeTightBounds = false);
  Rect getBoundsInternal(const Matrix3D& matrix, bool computeTightBounds);
  // With `excludeFilters` the bounds stop before the layer's own filters: the area the filters read.
  Rect computeBounds(const Matrix3D& matrix, bool computeTightBounds, bool excludeEffects,
                     bool excludeFilters = false);

  // --- drawing ---------------------------------------------------------------------------
  // Draws the layer and its subtree in the layer's own space (its own transform not applied).
  void draw(Canvas* canvas, float alpha = 1.0f, BlendMode blendMode = BlendMode::SrcOver);
  // Draws this layer onto a canvas whose matrix already places the layer's space.
  virtual bool drawLayer(const LayerDrawParams& params, Canvas* canvas, float alpha, BlendMode blendMode);
  // Applies an active mask: clips by its path, or hands out its mask filter. False when the mask
  // leaves nothing visible.
  bool prepareMask(const LayerDrawParams& params, Canvas* canvas, std::shared_ptr<MaskFilter>* maskFilter);
  void drawDirectly(const LayerDrawParams& params, Canvas* canvas, float alpha);
  // Styles below, content, children and what draws above them; with a stop layer, only what lies
  // below it.
  void drawContents(const LayerDrawParams& params, Canvas* canvas, float alpha,
                    const LayerStyleSource* sources, const Layer* stopLayer);
  bool drawChildren(const LayerDrawParams& params, Canvas* canvas, float alpha, const Layer* stopLayer);
  // Draws the subtree, placed by `matrix`, as one 3D rendering context that sorts its layers by
  // depth; each collected layer is drawn through `drawLayerFn`. Needs a GPU context.
  void drawIn3DContext(const LayerDrawParams& params, Canvas* canvas, const Matrix3D& matrix,
                       const LayerDrawCallback& drawLayerFn, float alpha);
  static bool drawChild(const LayerDrawParams& params, Canvas* canvas, Layer* child, float alpha,
                        const LayerDrawCallback& callback);
  // Calls the layer's drawLayer.
  static bool DrawLayerForward(Layer* layer, const LayerDrawParams& params, Canvas* canvas, float alpha,
                               BlendMode blendMode);
  bool drawOffscreen(const LayerDrawParams& params, Canvas* canvas, float alpha, BlendMode blendMode,
                     const std::shared_ptr<MaskFilter>& maskFilter);

  // --- offscreen images ---------------------------------------------------------------------
  OffscreenImage makeOffscreenImage(const LayerDrawParams& params, const Matrix& canvasMatrix,
                                    const std::optional<Rect>& clip);
  // The layer drawn over a copy of what the canvas's surface holds under it.
  OffscreenImage makeOffscreenImageOverBackdrop(const LayerDrawParams& params, Canvas* canvas,
                                                const std::optional<Rect>& clip);
  // The render bounds clipped by `clip` (widened by the filters unless they are skipped), rounded
  // out; none when disjoint.
  std::optional<Rect> getOffscreenBounds(const std::optional<Rect>& clip, bool skipFilters);
  // The filters applied in order; `offset` accumulates where the result's origin moved. Null when a
  // filter yields nothing.
  std::shared_ptr<Image> applyFilters(std::shared_ptr<Image> image, float scale, const Rect& clip,
                                      Point* offset);
  Rect contentRectInImage(float scale, const Point& offset);

  // --- raster cache -------------------------------------------------------------------------
  bool canUseRasterCache(const LayerDrawParams& params, BlendMode blendMode);
  bool drawWithRasterCache(const LayerDrawParams& params, Canvas* canvas, float alpha, BlendMode blendMode,
                           const std::shared_ptr<MaskFilter>& maskFilter);
  LayerRasterCache* getRasterCache(const LayerDrawParams& params, int32_t size, const Rect& localBounds);
  // The subtree with its filters at `scale`; `matrix` maps the image's pixels into the layer.
  std::shared_ptr<Image> rasterizeLayer(const LayerDrawParams& params, float scale, const Rect& localBounds,
                                        Matrix* matrix);
  void markUnchangedSinceRender();
  const LayerRasterCache* rasterCache() const { return rasterCache_.get(); }

  // --- style sources ------------------------------------------------------------------------
  std::unique_ptr<LayerStyleSource> prepareStyleSources(const LayerDrawParams& params, const Matrix& matrix);
  // The layer's contour at `scale`; `exact` tells that it equals the drawn content.
  std::shared_ptr<Image> makeContourImage(const LayerDrawParams& params, float scale, Point* offset,
                                          bool* exact);
  std::shared_ptr<StyleSourceImage> makeContourContent(const LayerDrawParams& params, float scale);
  static void drawStyle(Canvas* canvas, float alpha, LayerStyle* style, const LayerStyleSource& sources);
  // The picture as an image over `rect` (its bounds when null); `offset` receives the top-left.
  static std::shared_ptr<Image> RasterizePicture(std::shared_ptr<Picture> picture, Point* offset,
                                                 const Rect* rect, std::shared_ptr<ColorSpace> colorSpace,
                                                 bool roundOut);
  // What lies under the layer within `contentRect` (layer units) at `scale`, drawn on the spot.
  std::shared_ptr<Image> getBackgroundImage(const LayerDrawParams& params, float scale,
                                            const Rect& contentRect, Point* offset);
  // Draws everything below this layer in drawing order and moves the canvas into its space;
  // returns the product of the alphas from the top.
  float drawLayersBelow(const LayerDrawParams& params, Canvas* canvas);

  // --- masks and contours -------------------------------------------------------------------
  LayerMask buildMask(const LayerDrawParams& params, float scale, const std::optional<Rect>& clip);
  std::shared_ptr<Picture> recordMask(const LayerDrawParams& params, bool contour, float scale,
                                      const Matrix3D& relativeMatrix);
  // Draws only geometry; true when that covers exactly what the normal drawing covers.
  bool drawContour(const LayerDrawParams& params, Canvas* canvas, bool skipOwnMask);
  static bool DrawContourForward(Layer* layer, const LayerDrawParams& params, Canvas* canvas, float alpha,
                                 BlendMode blendMode);

  // --- background capture -------------------------------------------------------------------
  std::shared_ptr<BackgroundTarget> makeBackgroundTarget(Context* context, const Rect& deviceRect,
                                                         const Matrix& matrix, bool fullBounds,
                                                         std::shared_ptr<ColorSpace> colorSpace);
  // Draws the tree once into `target`, filing a background snapshot for every background-reading
  // style it reaches.
  void captureBackgrounds(const LayerDrawParams& params, std::shared_ptr<BackgroundTarget> target,
                          BackgroundCache* cache, const std::vector<Rect>& regions);

  // Whether a style of the subtree reads the background: from the last render-bounds update when
  // nothing changed since, else from the styles themselves.
  bool hasBackgroundStyle() const;
  bool hasDescendantBackgroundStyle() const;

  // --- render bounds ------------------------------------------------------------------------
  const Rect& renderBounds() const { return renderBounds_; }
  const Rect* contentBounds() const { return contentBounds_.get(); }
  float maxBackgroundOutset() const { return maxBackgroundOutset_; }
  float minBackgroundOutset() const { return minBackgroundOutset_; }
  // Brings the root-space bounds of the dirty part of the subtree up to date and reports what
  // changed to the root layer.
  void updateRenderBounds(std::shared_ptr<RegionTransformer> transformer, bool forced);
  void updateBackgroundRegions(std::shared_ptr<RegionTransformer> transformer);

 protected:
  Layer();
  // Sets up the self reference of a freshly made layer.
  template <typename T>
  static std::shared_ptr<T> Adopt(T* layer) {
    std::shared_ptr<T> shared(layer);
    shared->weakThis_ = shared;
    return shared;
  }

  // Records the layer's own drawing; nothing by default.
  virtual void onUpdateContent(LayerRecorder* recorder);

  RootLayer* root_ = nullptr;

 private:
  friend class RootLayer;

  void markDirty();
  void attachToRoot(RootLayer* root);
  void detachFromRoot();
  // Whether `layer` is this layer or contains it through child or mask links.
  bool containsThroughLinks(const Layer* layer) const;
  bool isAncestorOf(const Layer* layer) const;
  // The message of a refused child, or null when `child` may go below this layer.
  const char* refuseChild(const Layer* child, const char* method) const;
  bool stylesReadContour() const;
  void dropBoundsCaches();
  void propagateBackground();

  std::weak_ptr<Layer> weakThis_;
  bool dirtyContent_ = false;
  bool dirtyContentBounds_ = false;
  bool dirtyDescendants_ = false;
  bool dirtyTransform_ = false;
  bool visible_ = true;
  bool edgeAntialiasing_ = true;
  bool groupOpacity_ = false;
  bool passThroughBackground_ = true;
  bool readsBackground_ = false;
  bool matrixIs2D_ = true;
  bool unchangedSinceRender_ = false;
  BlendMode blendMode_ = BlendMode::SrcOver;
  uint8_t maskType_ = 0;
  std::string name_;
  float alpha_ = 1.0f;
  Matrix3D matrix3D_;
  bool preserve3D_ = false;
  std::shared_ptr<Layer> mask_;
  Layer* maskOwner_ = nullptr;
  std::unique_ptr<Rect> scrollRect_;
  Layer* parent_ = nullptr;
  std::vector<std::shared_ptr<Layer>> children_;
  std::vector<std::shared_ptr<LayerFilter>> filters_;
  std::vector<std::shared_ptr<LayerStyle>> layerStyles_;
  std::shared_ptr<LayerContent> content_;
  Rect renderBounds_ = Rect::MakeEmpty();
  std::unique_ptr<Rect> contentBounds_;
  std::unique_ptr<Rect> localBounds_;
  float maxBackgroundOutset_ = 0;
  float minBackgroundOutset_ = std::numeric_limits<float>::max();
  std::unique_ptr<LayerRasterCache> rasterCache_;
};

// The top of a display list's tree. Collects the root-space rectangles the next frame redraws,
// merging them as they arrive so that at most four are kept.
class RootLayer : public Layer {
 public:
  static std::shared_ptr<RootLayer> Make();
  ~RootLayer() override;

  // Empty and NaN rectangles are ignored.
  void invalidateRect(const Rect& rect);
  // Merges the pair whose union wastes least area; unless forced, only a pair that overlaps
  // enough to cost nothing. True when a pair was merged.
  bool mergeDirtyList(bool forceMerge);
  // Updates the tree's render bounds and hands over this frame's dirty rectangles, leaving none.
  std::vector<Rect> updateDirtyRegions();
  // Grows dirty rectangles that meet `drawRect` by the backdrop `style` reads there; without a
  // style, only tells whether one meets it.
  bool invalidateBackground(const Rect& drawRect, const LayerStyle* style, float contentScale,
                            const std::vector<Rect>& dirtyRects);

  const std::vector<Rect>& dirtyRects() const { return dirtyRects_; }

 protected:
  RootLayer();

 private:
  std::vector<Rect> dirtyRects_;
  std::vector<float> dirtyAreas_;
};

}  // namespace vexa
