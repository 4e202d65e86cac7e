#include "vexa/src/text/typeface_base.h"

#include <cstring>

#include "vexa/src/text/scaler_context.h"

namespace vexa {

TypefaceBase::~TypefaceBase() = default;

std::shared_ptr<ScalerContext> TypefaceBase::getScalerContext(float size) const {
  if (size <= 0) {
    return ScalerContext::MakeEmpty(size);
  }
  uint32_t key = 0;
  std::memcpy(&key, &size, sizeof(key));
  std::lock_guard<std::mutex> lock(cacheMutex_);
  auto found = scalerContexts_.find(key);
  if (found != scalerContexts_.end()) {
    if (auto context = found->second.lock()) {
      return context;
    }
  }
  auto context = onCreateScalerContext(size);
  if (context == nullptr) {
    return ScalerContext::MakeEmpty(size);
  }
  // Sweep dead entries now and then so that a typeface asked for many sizes does not keep a
  // growing map of expired references.
  if (scalerContexts_.size() >= 64) {
    for (auto it = scalerContexts_.begin(); it != scalerContexts_.end();) {
      it = it->second.expired() ? scalerContexts_.erase(it) : std::next(it);
    }
  }
  scalerContexts_[key] = context;
  return context;
}

Rect TypefaceBase::getBounds() const {
  std::call_once(boundsOnce_, [this] {
    Rect bounds;
    if (!onComputeBounds(&bounds)) {
      bounds.setEmpty();
    }
    bounds_ = bounds;
  });
  return bounds_;
}

const std::vector<uint32_t>& TypefaceBase::getGlyphTable() const {
  std::call_once(glyphTableOnce_, [this] {
    std::vector<uint32_t> table;
    onComputeGlyphTable(&table);
    glyphTable_ = std::move(table);
  });
  return glyphTable_;
}

void TypefaceBase::onComputeGlyphTable(std::vector<uint32_t>* table) const {
  *table = getGlyphToUnicodeMap();
}

bool TypefaceBase::onComputeBounds(Rect* bounds) const {
  if (hasColor()) {
    return false;
  }
  constexpr float kSize = 2048;
  auto context = getScalerContext(kSize);
  const FontMetrics& metrics = context->getFontMetrics();
  if (metrics.xMin < metrics.xMax && metrics.top < metrics.bottom) {
    constexpr float kInverse = 1.0f / kSize;
    *bounds = Rect::MakeLTRB(metrics.xMin * kInverse, metrics.top * kInverse, metrics.xMax * kInverse,
                             metrics.bottom * kInverse);
    return true;
  }
  return false;
}

}  // namespace vexa
