#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "vexa/src/core/data.h"
#include "vexa/src/core/stream.h"
#include "vexa/src/text/scaler_context.h"
#include "vexa/src/text/typeface_base.h"

namespace vexa {

// A test typeface: glyph i + 1 for the letters a..z, advance glyph * size / 10, the bounds
// (0, -1, 1, 0) for every glyph at every size, zero metrics (so no em box). Its contexts count the
// glyph questions they are asked.
class LettersTypeface final : public TypefaceBase {
 public:
  static std::shared_ptr<LettersTypeface> Make() { return Adopt(new LettersTypeface()); }

  uint32_t uniqueID() const override { return 1; }
  std::string fontFamily() const override { return "Letters"; }
  std::string fontStyle() const override { return "Regular"; }
  int glyphsCount() const override { return 27; }
  int unitsPerEm() const override { return 10; }
  bool hasColor() const override { return false; }
  bool hasOutlines() const override { return true; }
  uint16_t getGlyphID(int32_t unichar) const override {
    return unichar >= 'a' && unichar <= 'z' ? static_cast<uint16_t>(unichar - 'a' + 1) : 0;
  }
  std::unique_ptr<Stream> openStream() const override { return nullptr; }
  std::shared_ptr<Data> copyTableData(uint32_t) const override { return nullptr; }

  // Glyph questions asked of all contexts of this typeface.
  int questions() const { return questions_.load(); }

 protected:
  std::shared_ptr<ScalerContext> onCreateScalerContext(float size) const override {
    return std::make_shared<Context>(sharedThis(), size, &questions_);
  }

 private:
  class Context final : public ScalerContext {
   public:
    Context(std::shared_ptr<TypefaceBase> typeface, float size, std::atomic<int>* questions)
        : ScalerContext(std::move(typeface), size), questions_(questions) {}
    Rect getBounds(GlyphID, bool, bool) const override {
      ++*questions_;
      return Rect::MakeLTRB(0, -1, 1, 0);
    }
    float getAdvance(GlyphID glyph, bool) const override {
      ++*questions_;
      return glyph * getSize() / 10.0f;
    }
    Point getVerticalOffset(GlyphID) const override {
      ++*questions_;
      return {1, 2};
    }
    bool generatePath(GlyphID, bool, bool, Path* path) const override {
      ++*questions_;
      path->addRect(Rect::MakeLTRB(0, -1, 1, 0));
      return true;
    }

   private:
    std::atomic<int>* questions_;
  };

  LettersTypeface() = default;

  mutable std::atomic<int> questions_{0};
};

}  // namespace vexa
