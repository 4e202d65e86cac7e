#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/layers/background_drawer.h"

namespace vexa {

class Canvas;
class ColorSpace;
class Context;
class Image;
class Surface;
class SurfaceBackgroundTarget;

// An offscreen canvas the capture pass draws the background into.
class BackgroundTarget {
 public:
  virtual ~BackgroundTarget() = default;
  virtual Canvas* getCanvas() = 0;
  virtual std::shared_ptr<Image> makeSnapshot() = 0;
  // The background of this target so far, with what its parents hold beneath it.
  std::shared_ptr<Image> backgroundImage();
  // The target of a layer drawn offscreen onto `surface`; rect is its area in drawing space.
  std::shared_ptr<SurfaceBackgroundTarget> makeChild(Surface* surface, const Rect& rect,
                                                     const Matrix& drawMatrix, const Matrix& offscreenMatrix);

  // Background pixels of this target to drawing space.
  Matrix matrix;
  // This target's canvas pixels to drawing space.
  Matrix canvasMatrix;
  Rect bounds = Rect::MakeEmpty();
  // Background pixels per device pixel.
  float scale = 1.0f;
  std::shared_ptr<ColorSpace> colorSpace;
  BackgroundTarget* parent = nullptr;
  // A child's top-left in its parent's background pixels.
  Point offset;
};

// A background target drawing into a GPU surface: its own for a root target, the offscreen
// surface of a layer for a child.
class SurfaceBackgroundTarget final : public BackgroundTarget {
 public:
  // The width a blur of 10 reaches, past which backgrounds are captured at a reduced scale.
  static float BlurOutsetLimit();
  // A root target covering deviceRect grown by maxOutset; `matrix` maps drawing space to device.
  static std::shared_ptr<SurfaceBackgroundTarget> Make(Context* context, const Rect& deviceRect,
                                                       float maxOutset, float minOutset, const Matrix& matrix,
                                                       std::shared_ptr<ColorSpace> colorSpace);

  Canvas* getCanvas() override;
  std::shared_ptr<Image> makeSnapshot() override;

 private:
  friend class BackgroundTarget;

  std::shared_ptr<Surface> surface_;
  Surface* drawSurface_ = nullptr;
};

// The drawer of the capture pass: prunes drawing to what can lie under a background-reading style
// and files a snapshot of the target each time it reaches one.
class BackgroundCaptureDrawer final : public BackgroundDrawer {
 public:
  BackgroundCaptureDrawer(BackgroundCache* cache, std::shared_ptr<BackgroundTarget> target)
      : cache_(cache), target_(std::move(target)) {}

  void drawBackgroundStyle(const LayerDrawParams& params, Canvas* canvas, Layer* layer, float alpha,
                           LayerStyle* style, const LayerStyleSource* source) override;
  BackgroundCaptureDrawer* asCaptureDrawer() override { return this; }
  BackgroundCache* cache() const { return cache_; }
  bool needsBackground(const Layer* layer) const override;
  std::unique_ptr<BackgroundDrawer> makeChild(Surface* surface, const LayerDrawParams& params,
                                              const Rect& localBounds, const Matrix& layerMatrix,
                                              const Matrix& offscreenMatrix) override;
  const std::vector<Rect>* captureRegions() const override {
    return captureRegions_.empty() ? nullptr : &captureRegions_;
  }
  int32_t lastChildToDraw(const Layer* parent, Canvas* canvas, float alpha) override;
  LayerStyleSource* findStyleSource(uint64_t layerId) const override;
  bool shouldKeepStyleSource(const Layer* layer) const override;
  LayerStyleSource* keepStyleSource(const Layer* layer, std::unique_ptr<LayerStyleSource>& source) override;
  void beginFullSubtree() override { ++fullSubtreeDepth_; }
  void endFullSubtree() override { --fullSubtreeDepth_; }

  // While set, snapshots place the layer by this matrix instead of the canvas's.
  Matrix matrixOverride;
  bool hasMatrixOverride = false;

 private:
  BackgroundCache* cache_;
  std::shared_ptr<BackgroundTarget> target_;
  std::vector<Rect> captureRegions_;
  int32_t fullSubtreeDepth_ = 0;
};

}  // namespace vexa
