#include "vexa/src/gpu/texture_atlas.h"

#include <algorithm>

#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/resource_proxy.h"

namespace vexa {
namespace {

constexpr int32_t kMaxIdleFlushes = 128;
constexpr int32_t kPlotRecycleFlushes = 32;

uint64_t MakePlotKey(uint32_t pageIndex, uint32_t plotIndex, uint64_t generation) {
  return (static_cast<uint64_t>(pageIndex) << 56) | (static_cast<uint64_t>(plotIndex) << 48) |
         (generation & 0xffffffffffffULL);
}

uint32_t PageOfKey(uint64_t plotKey) {
  return static_cast<uint32_t>(plotKey >> 56);
}
uint32_t PlotOfKey(uint64_t plotKey) {
  return static_cast<uint32_t>((plotKey >> 48) & 0xff);
}

}  // namespace

TextureAtlasPlot::TextureAtlasPlot(uint64_t* generationCounter, uint32_t pageIndex, uint32_t plotIndex,
                                   int32_t column, int32_t row, int32_t width, int32_t height)
    : generationCounter_(generationCounter),
      pageIndex_(pageIndex),
      plotIndex_(plotIndex),
      offsetX_(static_cast<float>(column * width)),
      offsetY_(static_cast<float>(row * height)),
      packer_(width, height) {
  takeGeneration();
}

void TextureAtlasPlot::takeGeneration() {
  generation_ = (*generationCounter_)++;
  plotKey_ = MakePlotKey(pageIndex_, plotIndex_, generation_);
}

bool TextureAtlasPlot::place(int32_t width, int32_t height, uint64_t* plotKey, Rect* rect) {
  Point location;
  if (!packer_.addRect(width + 2, height + 2, &location)) {
    return false;
  }
  float left = offsetX_ + location.x + 1;
  float top = offsetY_ + location.y + 1;
  *rect = Rect::MakeLTRB(left, top, left + static_cast<float>(width), top + static_cast<float>(height));
  *plotKey = plotKey_;
  return true;
}

void TextureAtlasPlot::clearPlot() {
  packer_.reset();
  takeGeneration();
  lastDrawToken = 0;
}

bool UsedPlotSet::add(uint64_t plotKey) {
  uint32_t page = PageOfKey(plotKey);
  uint32_t bit = 1u << (PlotOfKey(plotKey) & 31);
  if (page < pages_.size() && (pages_[page] & bit) != 0) {
    return false;
  }
  if (page >= pages_.size()) {
    pages_.resize(page + 1, 0);
  }
  pages_[page] |= bit;
  return true;
}

std::unique_ptr<TextureAtlas> TextureAtlas::Make(ProxyProvider* proxyProvider, PixelFormat pixelFormat,
                                                 int32_t textureWidth, int32_t textureHeight,
                                                 int32_t plotWidth, int32_t plotHeight,
                                                 uint64_t* generationCounter) {
  if (proxyProvider == nullptr || generationCounter == nullptr || plotWidth <= 0 || plotHeight <= 0 ||
      textureWidth < plotWidth || textureHeight < plotHeight) {
    return nullptr;
  }
  return std::unique_ptr<TextureAtlas>(new TextureAtlas(
      proxyProvider, pixelFormat, textureWidth, textureHeight, plotWidth, plotHeight, generationCounter));
}

TextureAtlas::TextureAtlas(ProxyProvider* proxyProvider, PixelFormat pixelFormat, int32_t textureWidth,
                           int32_t textureHeight, int32_t plotWidth, int32_t plotHeight,
                           uint64_t* generationCounter)
    : proxyProvider_(proxyProvider),
      pixelFormat_(pixelFormat),
      generationCounter_(generationCounter),
      plotsPerPage_((textureWidth / plotWidth) * (textureHeight / plotHeight)),
      textureWidth_(textureWidth),
      textureHeight_(textureHeight),
      plotWidth_(plotWidth),
      plotHeight_(plotHeight) {}

bool TextureAtlas::addPage() {
  if (pages_.size() >= kMaxPages) {
    return false;
  }
  // The texture first: a page without one would leave pages and textures out of step.
  auto proxy = proxyProvider_->createTextureProxy({}, textureWidth_, textureHeight_, pixelFormat_, false);
  if (proxy == nullptr) {
    return false;
  }
  int32_t numX = textureWidth_ / plotWidth_;
  int32_t numY = textureHeight_ / plotHeight_;
  auto pageIndex = static_cast<uint32_t>(pages_.size());
  TextureAtlasPage page;
  page.plotSlots.resize(static_cast<size_t>(plotsPerPage_));
  int32_t rowsDone = 0;
  for (int32_t y = numY - 1; y >= 0; --y, ++rowsDone) {
    for (int32_t k = 0; k < numX; ++k) {
      auto plotIndex = static_cast<uint32_t>(rowsDone * numX + k);
      auto plot = std::make_unique<TextureAtlasPlot>(generationCounter_, pageIndex, plotIndex, numX - 1 - k,
                                                     y, plotWidth_, plotHeight_);
      page.recentPlots.push_front(plot.get());
      page.plotSlots[plotIndex] = std::move(plot);
    }
  }
  pages_.push_back(std::move(page));
  textureProxies_.push_back(std::move(proxy));
  return true;
}

bool TextureAtlas::placeInPage(TextureAtlasPage& page, uint16_t width, uint16_t height, uint64_t* plotKey,
                               Rect* rect) {
  for (TextureAtlasPlot* plot : page.recentPlots) {
    if (plot->place(width, height, plotKey, rect)) {
      return true;
    }
  }
  return false;
}

bool TextureAtlas::reserve(uint16_t width, uint16_t height, uint64_t currentFlushToken, uint64_t* plotKey,
                           Rect* rect) {
  // A rectangle that no plot can hold must not add pages.
  if (width + 2 > plotWidth_ || height + 2 > plotHeight_) {
    return false;
  }
  for (auto& page : pages_) {
    if (placeInPage(page, width, height, plotKey, rect)) {
      return true;
    }
  }
  // From the fourth page on, recycle a least recently used plot that no draw of this flush needs.
  if (pages_.size() >= kEvictionPages) {
    for (auto& page : pages_) {
      TextureAtlasPlot* plot = page.recentPlots.back();
      if (plot->lastDrawToken < currentFlushToken) {
        plot->clearPlot();
        return plot->place(width, height, plotKey, rect);
      }
    }
  }
  if (!addPage()) {
    return false;
  }
  return placeInPage(pages_.back(), width, height, plotKey, rect);
}

TextureAtlasPlot* TextureAtlas::findPlot(uint64_t plotKey) const {
  uint32_t pageIndex = PageOfKey(plotKey);
  uint32_t plotIndex = PlotOfKey(plotKey);
  if (pageIndex >= pages_.size() || plotIndex >= pages_[pageIndex].plotSlots.size()) {
    return nullptr;
  }
  TextureAtlasPlot* plot = pages_[pageIndex].plotSlots[plotIndex].get();
  return plot->plotKey() == plotKey ? plot : nullptr;
}

void TextureAtlas::markUsed(uint64_t plotKey, uint64_t token) {
  uint32_t pageIndex = PageOfKey(plotKey);
  uint32_t plotIndex = PlotOfKey(plotKey);
  // A key from a page that has since been dropped names nothing.
  if (pageIndex >= pages_.size() || plotIndex >= pages_[pageIndex].plotSlots.size()) {
    return;
  }
  auto& page = pages_[pageIndex];
  TextureAtlasPlot* plot = page.plotSlots[plotIndex].get();
  if (page.recentPlots.front() != plot) {
    page.recentPlots.remove(plot);
    page.recentPlots.push_front(plot);
  }
  plot->lastDrawToken = token;
}

void TextureAtlas::trimAfterFlush(uint64_t token) {
  auto usedInFlush = [&](const TextureAtlasPlot& plot) {
    return previousFlushToken_ <= plot.lastDrawToken && plot.lastDrawToken < token;
  };
  bool usedThisFlush = false;
  for (auto& page : pages_) {
    for (auto& plot : page.plotSlots) {
      if (usedInFlush(*plot)) {
        plot->plotIdleFlushes = 0;
        usedThisFlush = true;
      }
    }
  }
  if (usedThisFlush) {
    idleFlushCount_ = 0;
  } else if (++idleFlushCount_ <= kMaxIdleFlushes) {
    previousFlushToken_ = token;
    return;
  }
  if (pages_.empty()) {
    previousFlushToken_ = token;
    return;
  }
  std::vector<TextureAtlasPlot*> candidates;
  for (size_t p = 0; p + 1 < pages_.size(); ++p) {
    for (auto& plot : pages_[p].plotSlots) {
      if (!usedInFlush(*plot) && ++plot->plotIdleFlushes > kPlotRecycleFlushes) {
        candidates.push_back(plot.get());
      }
    }
  }
  auto& lastPage = pages_.back();
  int32_t usedPlots = 0;
  for (auto& plot : lastPage.plotSlots) {
    if (!usedInFlush(*plot)) {
      plot->plotIdleFlushes++;
    }
    if (plot->plotIdleFlushes <= kPlotRecycleFlushes) {
      usedPlots++;
    } else if (plot->lastDrawToken != 0) {
      plot->clearPlot();
    }
  }
  bool removePage = usedPlots == 0;
  if (usedPlots > 0 && !candidates.empty()) {
    if (usedPlots < plotsPerPage_ / 4) {
      for (auto& plot : lastPage.plotSlots) {
        if (candidates.empty()) {
          break;
        }
        if (plot->plotIdleFlushes <= kPlotRecycleFlushes) {
          plot->clearPlot();
          candidates.back()->clearPlot();
          candidates.pop_back();
          if (--usedPlots == 0) {
            removePage = true;
            break;
          }
        }
      }
    }
  }
  if (removePage) {
    pages_.pop_back();
    textureProxies_.pop_back();
    idleFlushCount_ = 0;
  }
  previousFlushToken_ = token;
}

AtlasSize AtlasSizeFor(int32_t maskFormat, int32_t maxTextureSize) {
  int32_t size = std::min(maxTextureSize, 2048);
  return {size, maskFormat == 0 ? size : size / 2, 512, 512};
}

}  // namespace vexa
