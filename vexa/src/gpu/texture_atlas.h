#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "vexa/src/core/rect.h"
#include "vexa/src/gpu/pixel_format.h"
#include "vexa/src/gpu/skyline_rect_packer.h"

namespace vexa {

class ProxyProvider;
class TextureProxy;

// One plot of an atlas page: a packer over its rectangle, recycled as a whole. Its key names the
// page, the plot and the generation of its content.
class TextureAtlasPlot {
 public:
  TextureAtlasPlot(uint64_t* generationCounter, uint32_t pageIndex, uint32_t plotIndex, int32_t column,
                   int32_t row, int32_t width, int32_t height);

  // Room for width x height plus a pixel of margin on every side.
  bool place(int32_t width, int32_t height, uint64_t* plotKey, Rect* rect);
  // Empties the plot; rectangles stored under its old key are gone.
  void clearPlot();

  uint64_t plotKey() const { return plotKey_; }
  uint32_t pageIndex() const { return pageIndex_; }
  uint32_t plotIndex() const { return plotIndex_; }
  uint64_t generation() const { return generation_; }
  float offsetX() const { return offsetX_; }
  float offsetY() const { return offsetY_; }

  uint64_t lastDrawToken = 0;
  int32_t plotIdleFlushes = 0;

 private:
  void takeGeneration();

  uint64_t* generationCounter_;
  uint32_t pageIndex_;
  uint32_t plotIndex_;
  uint64_t generation_ = 0;
  float offsetX_;
  float offsetY_;
  SkylineRectPacker packer_;
  uint64_t plotKey_ = 0;
};

struct TextureAtlasPage {
  std::vector<std::unique_ptr<TextureAtlasPlot>> plotSlots;  // by plot index
  std::list<TextureAtlasPlot*> recentPlots;                  // most recently used first
};

// The plots a draw touched, one bit per plot in a word per page.
class UsedPlotSet {
 public:
  // True when the plot was not in the set yet.
  bool add(uint64_t plotKey);

 private:
  std::vector<uint32_t> pages_;
};

// Small images packed into a few large textures of one pixel format. Pages are cut into equal
// plots; plots are filled most recently used first and recycled when drawing has moved on.
class TextureAtlas {
 public:
  // Pages beyond the steady four are made only while every least recently used plot is still in
  // use by the current flush; past this many, reserve fails instead.
  static constexpr size_t kMaxPages = 8;
  static constexpr size_t kEvictionPages = 4;

  static std::unique_ptr<TextureAtlas> Make(ProxyProvider* proxyProvider, PixelFormat pixelFormat,
                                            int32_t textureWidth, int32_t textureHeight, int32_t plotWidth,
                                            int32_t plotHeight, uint64_t* generationCounter);

  // A place for a width x height rectangle: its plot key and where it lies in the page.
  bool reserve(uint16_t width, uint16_t height, uint64_t currentFlushToken, uint64_t* plotKey, Rect* rect);
  void markUsed(uint64_t plotKey, uint64_t token);
  // After each flush; `token` is the first token of the next flush. Ages idle plots and drops
  // the last page once it has gone idle.
  void trimAfterFlush(uint64_t token);

  size_t pageCount() const { return pages_.size(); }
  const std::vector<std::shared_ptr<TextureProxy>>& textureProxies() const { return textureProxies_; }
  const TextureAtlasPage& page(size_t index) const { return pages_[index]; }
  int32_t plotsPerPage() const { return plotsPerPage_; }

  // The plot a key names, or null when its page is gone or its content was evicted.
  TextureAtlasPlot* findPlot(uint64_t plotKey) const;

 private:
  TextureAtlas(ProxyProvider* proxyProvider, PixelFormat pixelFormat, int32_t textureWidth,
               int32_t textureHeight, int32_t plotWidth, int32_t plotHeight, uint64_t* generationCounter);

  bool addPage();
  bool placeInPage(TextureAtlasPage& page, uint16_t width, uint16_t height, uint64_t* plotKey, Rect* rect);

  ProxyProvider* proxyProvider_;
  PixelFormat pixelFormat_;
  uint64_t* generationCounter_;
  std::vector<std::shared_ptr<TextureProxy>> textureProxies_;
  std::vector<TextureAtlasPage> pages_;
  uint64_t previousFlushToken_ = 0;
  int32_t idleFlushCount_ = 0;
  int32_t plotsPerPage_ = 0;
  int32_t textureWidth_;
  int32_t textureHeight_;
  int32_t plotWidth_;
  int32_t plotHeight_;
};

// Page and plot sizes of the atlas kept for a mask format.
struct AtlasSize {
  int32_t textureWidth;
  int32_t textureHeight;
  int32_t plotWidth;
  int32_t plotHeight;
};
AtlasSize AtlasSizeFor(int32_t maskFormat, int32_t maxTextureSize);

}  // namespace vexa
