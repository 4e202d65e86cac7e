#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/unique_id.h"

namespace vexa {

class Canvas;
class ColorSpace;
class Context;
class TextureProxy;
struct CanvasPaint;

// A layer's record of the textures of its subtree, one per raster size. The textures live in the
// context's resource cache under keys derived from this record's own key, so a purged texture
// simply counts as absent.
class LayerRasterCache {
 public:
  explicit LayerRasterCache(int32_t sizeLimit) : sizeLimit_(sizeLimit), baseKey_(UniqueKey::Make()) {}

  int32_t sizeLimit() const { return sizeLimit_; }
  // Files the texture under the key for `size`; `matrix` maps its pixels to the layer's space.
  void store(Context* context, int32_t size, std::shared_ptr<TextureProxy> proxy, const Matrix& matrix,
             std::shared_ptr<ColorSpace> colorSpace);
  bool has(Context* context, int32_t size) const;
  // Draws the texture of `size` in the layer's space; the paint's mask filter stays in that space.
  void draw(Context* context, int32_t size, Canvas* canvas, const CanvasPaint& paint) const;
  // The key a texture of `size` is filed under.
  UniqueKey keyFor(int32_t size) const;

 private:
  struct Entry {
    UniqueKey key;
    Matrix matrix;
    std::shared_ptr<ColorSpace> colorSpace;
  };

  int32_t sizeLimit_;
  UniqueKey baseKey_;
  std::unordered_map<int32_t, Entry> entries_;
};

}  // namespace vexa
