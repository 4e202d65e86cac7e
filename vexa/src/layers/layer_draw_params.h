#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/rect.h"

namespace vexa {

class BackgroundDrawer;
class Canvas;
class ColorSpace;
class Context;
class ContourRecordingContext;
class Layer;
class Layer3DScene;
class LayerStyle;
struct LayerStyleSource;

// The arguments every step of drawing a layer tree passes down. Copies made for nested drawings
// keep the fields; the rectangle list is borrowed from the frame that set it.
struct LayerDrawParams {
  // GPU context for offscreen work; null when none is possible.
  Context* context = nullptr;
  // Bit 0: no new raster caches.
  uint32_t renderFlags = 0;
  // Draw geometry and content only: no styles or filters.
  bool excludeEffects = false;
  // Root-space rectangles worth drawing; a layer whose render bounds meet none is skipped. Null:
  // nothing is culled.
  const std::vector<Rect>* renderRects = nullptr;
  std::shared_ptr<ColorSpace> dstColorSpace;
  int32_t rasterCacheMaxSize = 0;
  // The 3D context collecting the subtree being drawn; null outside one.
  std::shared_ptr<Layer3DScene> scene3D;
  // Set while the layer is drawn into a recording whose fills are collected as a contour.
  ContourRecordingContext* recordingContext = nullptr;
  // Hooks around children and for styles that read the background; null acts as the default.
  BackgroundDrawer* backgroundDrawer = nullptr;

  // Draws a background-reading style through the drawer (the default one when none is set).
  void drawBackgroundStyle(Canvas* canvas, Layer* layer, float alpha, LayerStyle* style,
                           const LayerStyleSource* source) const;
};

// A drawing scale at most this large in magnitude draws nothing.
constexpr float kMinDrawScale = 1.0f / 4096;

// The rectangle widened to whole units (left and top down, right and bottom up).
inline Rect RoundedOut(Rect rect) {
  rect.roundOut();
  return rect;
}

// The inverse, the identity for the identity; false when the matrix cannot be inverted.
inline bool InvertOrIdentity(const Matrix& matrix, Matrix* inverse) {
  if (matrix.isIdentity()) {
    *inverse = Matrix::I();
    return true;
  }
  return matrix.invert(inverse);
}

// The part of the canvas's clip that lies on its surface, in local coordinates and rounded out;
// none when neither a clip nor a surface bounds it, empty when the matrix cannot be inverted.
std::optional<Rect> GetLocalClipBounds(const Canvas* canvas);

}  // namespace vexa
