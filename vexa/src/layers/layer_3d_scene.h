#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/matrix3d.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/layers/background_capture.h"
#include "vexa/src/layers/layer.h"

namespace vexa {

class Canvas;
class ColorSpace;
class Context;
class Context3DCompositor;
class Image;
class Layer;
struct LayerDrawParams;

// One layer collected into a 3D rendering context. The layer is not owned: the tree outlives the
// draw.
struct Layer3DRecord {
  Layer* layer = nullptr;
  // Layer space to the space of the context's root.
  Matrix3D matrix;
  Rect bounds;
  // Nesting below the context's root (0).
  int32_t depth = 0;
  // Product of the alphas down the walk.
  float alpha = 1.0f;
  bool antialias = true;
  bool needsBackdrop = false;
};

// How a 3D layer is rasterised: the visible part of its bounds, at the pixel size it covers on
// screen.
struct LayerRasterPlan {
  Rect visibleRect = Rect::MakeEmpty();
  // Maps visibleRect onto the pixel grid of the layer image.
  Matrix matrix;
  int32_t width = 0;
  int32_t height = 0;
  // The image is minified somewhere on screen (or that cannot be told).
  bool mipmapped = true;
};

// The plan for a layer with `bounds` mapped by `matrix` into a target clipped to `clip`. False
// when a corner reaches the viewer's plane (w <= 0), the matrix cannot be inverted or nothing of
// the layer is visible.
bool computeLayerRasterPlan(const Matrix3D& matrix, const Rect& bounds, const Rect& clip, float contentScale,
                            LayerRasterPlan* plan);

// The square of the smaller singular value of the 2x2 matrix (a b; c d), in double precision.
double MinScaleSquared(float a, float b, float c, float d);

// What lies behind the layers of a 3D context while the background is captured: the outer canvas
// under the context and the polygons composited so far. Nothing can be drawn into it; layers that
// read their background draw onto child targets of it.
class Layer3DBackdropSource final : public BackgroundTarget {
 public:
  // `bounds` is the context's pixel area (the compositor's pixels times 1 / contentScale from
  // its top-left) in the outer canvas's local space.
  Layer3DBackdropSource(Context3DCompositor* compositor, const Rect& bounds, float contentScale,
                        std::shared_ptr<ColorSpace> colorSpace);

  Canvas* getCanvas() override { return nullptr; }
  std::shared_ptr<Image> makeSnapshot() override;

 private:
  Context3DCompositor* compositor_ = nullptr;
};

// A layer subtree that keeps its depth, drawn for one frame. The walk hands every layer of the
// subtree to addLayer with its accumulated matrix, alpha and depth; finishAndDraw then draws them
// all onto the target canvas. Held by shared pointer only (the layers it draws point back at it).
class Layer3DScene {
 public:
  // Records into pictures when `pictureKind` (the draw is being recorded), else composites on the
  // GPU. `bounds` is the covered area in the canvas's local space times `contentScale`, rounded
  // out. Null when no compositor target can be made.
  static std::shared_ptr<Layer3DScene> Make(bool pictureKind, Context* context, const Rect& bounds,
                                            float contentScale, std::shared_ptr<ColorSpace> colorSpace);

  virtual ~Layer3DScene();
  Layer3DScene(const Layer3DScene&) = delete;
  Layer3DScene& operator=(const Layer3DScene&) = delete;

  virtual void finishAndDraw(const LayerDrawParams& params, Canvas* canvas) = 0;
  virtual void addLayer(Layer* layer, const Rect& bounds, const Matrix3D& matrix, float alpha, int32_t depth,
                        bool needsBackdrop) = 0;

  // Walks the subtree of `layer` (placed by `matrix`), adding every layer that takes part.
  void collectLayers(Layer* layer, const Matrix3D& matrix, float alpha, LayerDrawCallback drawLayerFn);
  // Draws the layer's own part through the callback stored by collectLayers.
  bool drawLayer(Layer* layer, const LayerDrawParams& params, Canvas* canvas, float alpha,
                 BlendMode blendMode) const;

  const Rect& bounds() const { return bounds_; }
  float contentScale() const { return contentScale_; }
  // The collected layer being drawn now: its children belong to the context, not to its drawing.
  const Layer* drawingLayer() const { return drawingLayer_; }

 protected:
  Layer3DScene(const Rect& bounds, float contentScale, std::shared_ptr<ColorSpace> colorSpace);

  std::weak_ptr<Layer3DScene> weakThis_;
  Rect bounds_;
  float contentScale_ = 1.0f;
  std::shared_ptr<ColorSpace> colorSpace_;
  LayerDrawCallback drawLayerFn_;

 private:
  mutable const Layer* drawingLayer_ = nullptr;

  void collect(Layer* layer, const Matrix3D& matrix, float alpha, int32_t depth);
};

// Records each layer into its own picture and draws the pictures with their perspective matrices
// in the order they were added: no depth test, no splitting.
class PictureLayer3DScene : public Layer3DScene {
 public:
  PictureLayer3DScene(const Rect& bounds, float contentScale, std::shared_ptr<ColorSpace> colorSpace);

  void finishAndDraw(const LayerDrawParams& params, Canvas* canvas) override;
  void addLayer(Layer* layer, const Rect& bounds, const Matrix3D& matrix, float alpha, int32_t depth,
                bool needsBackdrop) override;

  const std::vector<Layer3DRecord>& records() const { return records_; }

 private:
  std::vector<Layer3DRecord> records_;
};

// Turns every layer into a textured polygon of a GPU compositor, which orders the polygons back
// to front (splitting those that cross) and composites them into one image.
class GpuLayer3DScene : public Layer3DScene {
 public:
  GpuLayer3DScene(std::shared_ptr<Context3DCompositor> compositor, const Rect& bounds, float contentScale,
                  std::shared_ptr<ColorSpace> colorSpace);
  ~GpuLayer3DScene() override;

  void finishAndDraw(const LayerDrawParams& params, Canvas* canvas) override;
  void addLayer(Layer* layer, const Rect& bounds, const Matrix3D& matrix, float alpha, int32_t depth,
                bool needsBackdrop) override;

  // Primes the compositor with what the outer canvas holds under the context; false when no
  // backdrop picture could be made.
  bool primeCompositorFromOuterCanvas(Canvas* outerCanvas);

  const std::vector<Layer3DRecord>& records() const { return records_; }
  bool needsBackdrop() const { return needsBackdrop_; }

 private:
  std::shared_ptr<Image> renderLayerImage(Layer* layer, float alpha, BlendMode blendMode,
                                          LayerDrawParams* layerParams, const LayerRasterPlan& plan,
                                          Layer3DBackdropSource* backdrop, BackgroundCache* captureCache,
                                          const Matrix& layerMatrix);

  std::shared_ptr<Context3DCompositor> compositor_;
  std::vector<Layer3DRecord> records_;
  bool needsBackdrop_ = false;
};

}  // namespace vexa
