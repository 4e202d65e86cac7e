#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/rect.h"
#include "vexa/src/gpu/texture_atlas.h"

namespace vexa {

class Context;
class TextureProxy;

// The glyph atlases of one context, one per mask format (0 alpha, 1 RGBA colour, 2 BGRA colour),
// made on first use. A glyph's place is an atlas locator: page index in bits 56-63, plot index in
// bits 48-55, the plot's generation in bits 0-47; 0 names nothing. Context thread only.
class AtlasManager {
 public:
  static constexpr int kMaskFormatCount = 3;

  explicit AtlasManager(Context* context);

  // The page textures of the format's atlas; an empty vector when the atlas cannot be made.
  const std::vector<std::shared_ptr<TextureProxy>>& getTextureProxies(int maskFormat);
  // True when the format's atlas exists or could be made.
  bool initAtlas(int maskFormat);
  // A cell of width x height for a glyph, evicting a plot unused since `token` when every page is
  // full; false when there is no room.
  bool addGlyph(int maskFormat, uint16_t width, uint16_t height, uint64_t token, uint64_t* locator,
                Rect* cell);
  // True while the plot the locator names still holds the content placed there.
  bool hasGlyph(int maskFormat, uint64_t locator) const;
  // Marks the locator's plot as used by the current draw's flush, once per draw and plot.
  void setPlotUseToken(UsedPlotSet* used, uint64_t locator, int maskFormat, uint64_t token);
  // The token that marks uses in the flush being recorded.
  uint64_t nextFlushToken() const { return flushToken_ + 1; }
  // Called at every flush: ages the plots of every atlas.
  void advanceFlushToken();

  TextureAtlas* atlas(int maskFormat) const;

 private:
  uint64_t nextGeneration_ = 1;
  Context* context_;
  std::unique_ptr<TextureAtlas> atlases_[kMaskFormatCount];
  uint64_t flushToken_ = 0;
};

}  // namespace vexa
