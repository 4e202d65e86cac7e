#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "vexa/src/core/rect.h"
#include "vexa/src/text/typeface.h"

namespace vexa {

// The shared part of every concrete typeface (FreeType faces, path and image typefaces): a cache
// of scaler contexts by text size and the once-computed em-box bounds. The factories hand it out
// by shared_ptr so that its scaler contexts can share ownership.
class TypefaceBase : public Typeface {
 public:
  ~TypefaceBase() override;

  // Cached while someone holds the context.
  std::shared_ptr<ScalerContext> getScalerContext(float size) const final;
  Rect getBounds() const final;
  const std::vector<uint32_t>& getGlyphTable() const final;

  // Serialises every use of the typeface's font state (FreeType face and glyph slot).
  std::mutex& faceLock() const { return faceLock_; }

 protected:
  TypefaceBase() = default;
  virtual std::shared_ptr<ScalerContext> onCreateScalerContext(float size) const = 0;
  // Default: false for colour typefaces, else the metrics box of the size-2048 context / 2048.
  virtual bool onComputeBounds(Rect* bounds) const;
  // Default: getGlyphToUnicodeMap.
  virtual void onComputeGlyphTable(std::vector<uint32_t>* table) const;
  // Gives the typeface the shared ownership its scaler contexts take; called by factories.
  // (Typeface's enable_shared_from_this holds the weak self reference.)
  template <typename T>
  static std::shared_ptr<T> Adopt(T* typeface) {
    return std::shared_ptr<T>(typeface);
  }
  std::shared_ptr<TypefaceBase> sharedThis() const {
    return std::static_pointer_cast<TypefaceBase>(std::const_pointer_cast<Typeface>(weak_from_this().lock()));
  }

 private:
  mutable std::mutex faceLock_;
  mutable std::mutex cacheMutex_;
  // Keyed by the size's bit pattern, so that a NaN size finds its own entry again.
  mutable std::unordered_map<uint32_t, std::weak_ptr<ScalerContext>> scalerContexts_;
  mutable std::once_flag boundsOnce_;
  mutable Rect bounds_;
  mutable std::once_flag glyphTableOnce_;
  mutable std::vector<uint32_t> glyphTable_;
};

}  // namespace vexa
