#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/layers/layer_style_source.h"

namespace vexa {

class BackgroundCaptureDrawer;
class Canvas;
class ColorSpace;
class Context;
class Image;
class Layer;
class LayerStyle;
class Picture;
class Surface;
struct LayerDrawParams;

// Identity of a (layer, style) pair: both addresses.
using LayerStyleKey = std::pair<uint64_t, uint64_t>;

struct LayerStyleKeyHash {
  size_t operator()(const LayerStyleKey& key) const {
    return std::hash<uint64_t>()(key.first) * 0x9E3779B97F4A7C15ull ^ std::hash<uint64_t>()(key.second);
  }
};

LayerStyleKey MakeLayerStyleKey(const Layer* layer, const LayerStyle* style);

// What a background-reading style sees: an image of the background placed at `offset` in the
// style source's pixels.
struct BackgroundSnapshot {
  std::shared_ptr<Image> image;
  Point offset;
};

// A style's output kept for reuse; `matrix` maps the image's pixels to the layer's space.
struct StyleOutput {
  std::shared_ptr<Image> image;
  Matrix matrix;
};

// Where the capture pass and the real pass of one drawn tree or region set meet.
class BackgroundCache {
 public:
  // `deviceRegions` are the regions as rendered (surface pixels); they decide regionsCoverUnion.
  BackgroundCache() = default;
  void setDeviceRegions(const std::vector<Rect>& deviceRegions);

  // Keeps a style's output recorded in `picture` when it fits a texture and four target surfaces.
  void storeStyleOutput(Context* context, const Layer* layer, const LayerStyle* style,
                        std::shared_ptr<Picture> picture, const Matrix& matrix, const Rect& bounds,
                        std::shared_ptr<ColorSpace> colorSpace);

  std::unordered_map<LayerStyleKey, std::vector<BackgroundSnapshot>, LayerStyleKeyHash> snapshots;
  std::unordered_map<uint64_t, std::unique_ptr<LayerStyleSource>> styleSources;
  bool multiRegion = false;
  bool regionsCoverUnion = false;
  std::vector<Rect> regions;
  int32_t targetWidth = 0;
  int32_t targetHeight = 0;
  std::unordered_map<LayerStyleKey, Rect, LayerStyleKeyHash> styleClipRects;
  std::unordered_map<LayerStyleKey, StyleOutput, LayerStyleKeyHash> styleOutputs;
};

// Hooks the layer drawing calls around children and for styles that read the background. The base
// does nothing: it is the drawer of every draw that needs no background.
class BackgroundDrawer {
 public:
  // The shared do-nothing drawer.
  static BackgroundDrawer* Default();

  virtual ~BackgroundDrawer() = default;
  virtual void drawBackgroundStyle(const LayerDrawParams& params, Canvas* canvas, Layer* layer, float alpha,
                                   LayerStyle* style, const LayerStyleSource* source);
  virtual BackgroundCaptureDrawer* asCaptureDrawer() { return nullptr; }
  virtual bool needsBackground(const Layer* layer) const;
  // The drawer for the offscreen drawing of a layer onto `surface`; null for none.
  virtual std::unique_ptr<BackgroundDrawer> makeChild(Surface* surface, const LayerDrawParams& params,
                                                      const Rect& localBounds, const Matrix& layerMatrix,
                                                      const Matrix& offscreenMatrix);
  virtual const std::vector<Rect>* captureRegions() const { return nullptr; }
  // The last child of `parent` worth drawing; -1 for none.
  virtual int32_t lastChildToDraw(const Layer* parent, Canvas* canvas, float alpha);
  virtual LayerStyleSource* findStyleSource(uint64_t layerId) const;
  virtual bool shouldKeepStyleSource(const Layer* layer) const;
  // Takes the source over; returns the kept one (null when not kept).
  virtual LayerStyleSource* keepStyleSource(const Layer* layer, std::unique_ptr<LayerStyleSource>& source);
  virtual void beginFullSubtree() {}
  virtual void endFullSubtree() {}
};

// The drawer of the real pass: draws each background-reading style from the snapshot the capture
// pass took for it, or from a background computed on the spot without a cache.
class BackgroundReplayDrawer final : public BackgroundDrawer {
 public:
  BackgroundReplayDrawer(BackgroundCache* cache, bool cacheStyleOutputs)
      : cache_(cache), cacheStyleOutputs_(cacheStyleOutputs) {}

  void drawBackgroundStyle(const LayerDrawParams& params, Canvas* canvas, Layer* layer, float alpha,
                           LayerStyle* style, const LayerStyleSource* source) override;
  LayerStyleSource* findStyleSource(uint64_t layerId) const override;

 private:
  void drawThroughOutputCache(const LayerDrawParams& params, Canvas* canvas, Layer* layer, float alpha,
                              LayerStyle* style, const StyleDrawSource& drawSource, int width, int height);

  BackgroundCache* cache_;
  bool cacheStyleOutputs_;
  std::unordered_map<LayerStyleKey, uint64_t, LayerStyleKeyHash> consumed_;
};

// The style source kept in the cache for a layer; null without a cache.
LayerStyleSource* FindCachedStyleSource(const BackgroundCache* cache, uint64_t layerId);

// The entry a style is drawn from, with in `record` the image it draws: the contour content (or
// contour) for contour styles, else the content. Null when either is absent or has no image.
const LayerStyleSource::Entry* SelectStyleSource(const LayerStyleSource& source, const LayerStyle& style,
                                                 std::shared_ptr<StyleSourceImage>* record);
// The entry's contour as an extra source of a style drawn with `origin` at the canvas origin.
std::shared_ptr<StyleSourceImage> MakeContourSource(const LayerStyleSource& source,
                                                    const LayerStyleSource::Entry& entry,
                                                    const Point& origin);

}  // namespace vexa
