#include "vexa/src/gpu/atlas_manager.h"

#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/gpu_caps.h"
#include "vexa/src/gpu/pixel_format.h"

namespace vexa {

AtlasManager::AtlasManager(Context* context) : context_(context) {}

TextureAtlas* AtlasManager::atlas(int maskFormat) const {
  if (maskFormat < 0 || maskFormat >= kMaskFormatCount) {
    return nullptr;
  }
  return atlases_[maskFormat].get();
}

bool AtlasManager::initAtlas(int maskFormat) {
  if (maskFormat < 0 || maskFormat >= kMaskFormatCount) {
    return false;
  }
  if (atlases_[maskFormat] != nullptr) {
    return true;
  }
  if (context_ == nullptr) {
    return false;
  }
  AtlasSize size = AtlasSizeFor(maskFormat, context_->gpu()->limits()->maxTextureDimension2D);
  atlases_[maskFormat] =
      TextureAtlas::Make(context_->proxyProvider(), MaskFormatToPixelFormat(maskFormat), size.textureWidth,
                         size.textureHeight, size.plotWidth, size.plotHeight, &nextGeneration_);
  return atlases_[maskFormat] != nullptr;
}

const std::vector<std::shared_ptr<TextureProxy>>& AtlasManager::getTextureProxies(int maskFormat) {
  if (initAtlas(maskFormat)) {
    return atlases_[maskFormat]->textureProxies();
  }
  static const std::vector<std::shared_ptr<TextureProxy>> kNone;
  return kNone;
}

bool AtlasManager::addGlyph(int maskFormat, uint16_t width, uint16_t height, uint64_t token,
                            uint64_t* locator, Rect* cell) {
  if (!initAtlas(maskFormat)) {
    return false;
  }
  return atlases_[maskFormat]->reserve(width, height, token, locator, cell);
}

bool AtlasManager::hasGlyph(int maskFormat, uint64_t locator) const {
  TextureAtlas* found = atlas(maskFormat);
  if (locator == 0 || found == nullptr) {
    return false;
  }
  return found->findPlot(locator) != nullptr;
}

void AtlasManager::setPlotUseToken(UsedPlotSet* used, uint64_t locator, int maskFormat, uint64_t token) {
  TextureAtlas* found = atlas(maskFormat);
  if (found == nullptr || used == nullptr || !used->add(locator)) {
    return;
  }
  found->markUsed(locator, token);
}

void AtlasManager::advanceFlushToken() {
  flushToken_ += 1;
  for (auto& atlas : atlases_) {
    if (atlas != nullptr) {
      atlas->trimAfterFlush(flushToken_ + 1);
    }
  }
}

}  // namespace vexa
