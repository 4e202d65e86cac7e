#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/rect.h"

namespace vexa {

// The glyph queries text layout needs of a typeface. Typeface implementations (FreeType, system
// fonts, test fonts) derive from it.
class Typeface : public std::enable_shared_from_this<Typeface> {
 public:
  virtual ~Typeface() = default;
  // 0 when the typeface has no glyph for the code point.
  virtual uint16_t getGlyphID(int32_t unichar) const = 0;
  // Advance of the glyph at the given text size (horizontal unless vertical).
  virtual float getAdvance(uint16_t glyphID, float size, bool vertical) const = 0;
  // Bounds of the glyph's image at the given size, relative to its origin.
  virtual Rect getBounds(uint16_t glyphID, float size) const = 0;
};

// A typeface at a size, with faux styles. A plain value; copies share the typeface.
class Font {
 public:
  Font() = default;
  explicit Font(std::shared_ptr<Typeface> typeface, float size = 12.0f)
      : typeface_(std::move(typeface)), size_(size) {}

  const std::shared_ptr<Typeface>& getTypeface() const { return typeface_; }
  float getSize() const { return size_; }
  void setSize(float size) { size_ = size; }
  Font makeWithSize(float size) const {
    Font f = *this;
    f.size_ = size;
    return f;
  }
  bool isFauxBold() const { return fauxBold_; }
  void setFauxBold(bool fauxBold) { fauxBold_ = fauxBold; }
  bool isFauxItalic() const { return fauxItalic_; }
  void setFauxItalic(bool fauxItalic) { fauxItalic_ = fauxItalic; }

  // 0 without a typeface or when the typeface has no glyph.
  uint16_t getGlyphID(int32_t unichar) const { return typeface_ ? typeface_->getGlyphID(unichar) : 0; }
  // 0 for glyph 0 or without a typeface.
  float getAdvance(uint16_t glyphID, bool vertical = false) const {
    return glyphID == 0 || !typeface_ ? 0.0f : typeface_->getAdvance(glyphID, size_, vertical);
  }
  Rect getBounds(uint16_t glyphID) const { return typeface_ ? typeface_->getBounds(glyphID, size_) : Rect(); }

  friend bool operator==(const Font& a, const Font& b) {
    return a.typeface_ == b.typeface_ && a.size_ == b.size_ && a.fauxBold_ == b.fauxBold_ &&
           a.fauxItalic_ == b.fauxItalic_;
  }
  friend bool operator!=(const Font& a, const Font& b) { return !(a == b); }

 private:
  std::shared_ptr<Typeface> typeface_;
  float size_ = 12.0f;
  bool fauxBold_ = false;
  bool fauxItalic_ = false;
};

}  // namespace vexa
