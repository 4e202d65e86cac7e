#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vexa/src/core/rect.h"

namespace vexa {

class Canvas;
class ColorSpace;
class Context;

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
};

// The part of the canvas's clip that lies on its surface, in local coordinates and rounded out;
// none when neither a clip nor a surface bounds it, empty when the matrix cannot be inverted.
std::optional<Rect> GetLocalClipBounds(const Canvas* canvas);

}  // namespace vexa
