#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexa/src/core/font.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"

namespace vexa {

// How a run positions its glyphs; the value is also the number of floats per glyph, except
// RSXform (4) and Matrix (6).
enum class GlyphPositioning : int32_t { Default = 0, Horizontal = 1, Point = 2, RSXform = 3, Matrix = 4 };

int FloatsPerGlyph(GlyphPositioning positioning);

// One run as stored in a blob.
struct TextRun {
  Font font;
  GlyphPositioning positioning = GlyphPositioning::Default;
  uint32_t glyphCount = 0;
  float x = 0;  // run offset
  float y = 0;
  std::vector<uint16_t> glyphs;
  std::vector<float> positions;  // glyphCount * FloatsPerGlyph(positioning)
};

// An immutable, shared collection of positioned glyph runs. Safe to read from several threads.
class TextBlob {
 public:
  // Glyphs of a UTF-8 text laid out by advances; characters without glyphs leave a gap of half
  // the font size. Null for a font without typeface or a text without any glyph.
  static std::shared_ptr<TextBlob> MakeFrom(const std::string& text, const Font& font);
  // Glyphs at the given points. Null for count 0 or a font without typeface.
  static std::shared_ptr<TextBlob> MakeFrom(const uint16_t glyphs[], const Point positions[], size_t count,
                                            const Font& font);

  ~TextBlob();
  TextBlob(const TextBlob&) = delete;
  TextBlob& operator=(const TextBlob&) = delete;

  size_t runCount() const { return runs_.size(); }
  const std::vector<TextRun>& runs() const { return runs_; }
  // The bounds given to the builder, or the union of the glyph bounds computed once.
  Rect getBounds() const;

 private:
  friend class TextBlobBuilder;
  TextBlob(std::vector<TextRun> runs, const Rect* bounds);

  std::vector<TextRun> runs_;
  mutable std::atomic<Rect*> bounds_{nullptr};
};

// Collects runs and finishes them into a TextBlob. The storage handed out stays valid until the
// next alloc or build.
class TextBlobBuilder {
 public:
  struct RunBuffer {
    uint16_t* glyphs = nullptr;
    float* positions = nullptr;
  };

  // Default positioning at (x, y): fill the glyphs.
  RunBuffer allocRun(const Font& font, size_t count, float x, float y);
  // One x per glyph on the shared y.
  RunBuffer allocRunPosH(const Font& font, size_t count, float y);
  // One point per glyph.
  RunBuffer allocRunPos(const Font& font, size_t count);
  // Bounds to report instead of computing them from the glyphs.
  void setBounds(const Rect& bounds) { bounds_ = bounds; }

  // Null when no run was added; the builder is left empty either way.
  std::shared_ptr<TextBlob> build();

 private:
  RunBuffer allocInternal(const Font& font, size_t count, GlyphPositioning positioning, float x, float y);

  std::vector<TextRun> runs_;
  std::optional<Rect> bounds_;
};

// A view of one run; valid while the blob and the iterator live.
struct GlyphRun {
  Font font;
  size_t glyphCount = 0;
  const uint16_t* glyphs = nullptr;
  GlyphPositioning positioning = GlyphPositioning::Point;
  const float* positions = nullptr;
  float y = 0;
};

// Walks a blob's runs. Runs stored with default positioning are handed out with horizontal
// positions computed from the advances.
class GlyphRunIterator {
 public:
  explicit GlyphRunIterator(const TextBlob* blob);

  bool done() const { return current_ == nullptr; }
  const GlyphRun& run() const { return run_; }
  void next();

 private:
  void load();

  const TextBlob* blob_ = nullptr;
  const TextRun* current_ = nullptr;
  size_t index_ = 0;
  size_t remaining_ = 0;
  std::vector<float> buffer_;
  GlyphRun run_;
};

}  // namespace vexa
