#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexa/src/core/font.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"

namespace vexa {

struct Stroke;

// How a run positions its glyphs.
enum class GlyphPositioning : int32_t {
  Default = 0,     // by advances from the run's offset
  Horizontal = 1,  // x per glyph on the run's y
  Point = 2,       // x, y per glyph
  RSXform = 3,     // scos, ssin, tx, ty per glyph
  Matrix = 4,      // scaleX, skewX, transX, skewY, scaleY, transY per glyph
};

// Floats stored per glyph: 0, 1, 2, 4, 6; 0 for any other value.
uint32_t ScalarsPerGlyph(GlyphPositioning positioning);

// One run inside a text blob's block: this 48-byte header, then the glyph ids (the area rounded
// up to 4 bytes), then the position floats; the record's size is rounded up to 8 bytes and the
// next record follows directly. Records are made and released only by the builder and the blob.
class RunRecord {
 public:
  static constexpr uint8_t kLastRunFlag = 1;

  // Bytes of a record of `count` glyphs.
  static size_t StorageSize(uint32_t count, GlyphPositioning positioning);

  const Font& font() const { return font_; }
  GlyphPositioning positioning() const { return positioning_; }
  uint32_t glyphCount() const { return count_; }
  const Point& offset() const { return offset_; }
  uint8_t flags() const { return flags_; }
  bool isLastRun() const { return (flags_ & kLastRunFlag) != 0; }

  uint16_t* glyphBuffer() const;
  float* positionBuffer() const;
  size_t storageSize() const { return StorageSize(count_, positioning_); }
  const RunRecord* next() const;

  // Adds `extra` glyphs; the block must already hold room for the grown record. The old positions
  // move when the rounded glyph area grows; the caller writes the new ids and positions after the
  // old ones.
  void grow(uint32_t extra);

 private:
  friend class TextBlob;
  friend class TextBlobBuilder;
  RunRecord(const Font& font, GlyphPositioning positioning, uint32_t count, Point offset)
      : font_(font), positioning_(positioning), count_(count), offset_(offset) {}
  // Used when the builder moves its records to a larger block.
  RunRecord(RunRecord&& other) noexcept = default;
  ~RunRecord() = default;

  Font font_;
  GlyphPositioning positioning_;
  uint32_t count_;
  Point offset_;
  uint8_t flags_ = 0;
  uint8_t reserved_[7] = {};
};

// What drawing code sees of one run; valid while the blob and the iterator live.
struct GlyphRun {
  Font font;
  size_t glyphCount = 0;
  const uint16_t* glyphs = nullptr;
  GlyphPositioning positioning = GlyphPositioning::Point;
  const float* positions = nullptr;
  float y = 0;  // the shared y of Default and Horizontal runs

  // The transform of glyph i: a translation for Default, Horizontal and Point runs, the
  // rotation-scale for RSXform and the six values for Matrix runs; the identity otherwise.
  Matrix getMatrix(size_t index) const;
  // The position of glyph i for Default, Horizontal and Point runs; (0, 0) for the others.
  Point getPosition(size_t index) const;
  // True when every glyph's transform keeps axis-aligned rectangles axis-aligned (no rotation
  // other than by quarter turns, no skew); true for a run without glyphs.
  bool hasAxisAlignedTransforms() const;
};

// An immutable, shared collection of positioned glyph runs, safe to read from several threads.
// The blob is the 16-byte header of one malloc'ed block that also holds its run records; it is
// made only by TextBlobBuilder and released by Deleter.
class TextBlob {
 public:
  struct Deleter {
    void operator()(TextBlob* blob) const;
  };

  // Glyphs of a UTF-8 text laid out by advances; characters without glyphs leave a gap of half
  // the font size. Null for a font without typeface or a text without any glyph.
  static std::shared_ptr<TextBlob> MakeFrom(const std::string& text, const Font& font);
  // Glyphs at the given points. Null for count 0 or a font without typeface.
  static std::shared_ptr<TextBlob> MakeFrom(const uint16_t glyphs[], const Point positions[], size_t count,
                                            const Font& font);

  TextBlob(const TextBlob&) = delete;
  TextBlob& operator=(const TextBlob&) = delete;

  size_t runCount() const { return static_cast<size_t>(runCount_); }
  const RunRecord* firstRun() const { return reinterpret_cast<const RunRecord*>(this + 1); }

  // The bounds given to the builder, or else computed once: each typeface's em box placed at
  // every glyph, or the tight bounds when a typeface gives no box.
  Rect getBounds() const;
  // Union of the real glyph bounds, measured at the device scale of `matrix` (so that hinting and
  // faux effects match what is drawn) and mapped through it. (0, 0, 0, 0) when empty or when the
  // matrix scales to nothing.
  Rect getTightBounds(const Matrix* matrix = nullptr) const;
  // Whether the point (blob coordinates) falls on a glyph: inside its outline for outline fonts,
  // inside its bounds for image glyphs; glyphs are thickened by the stroke when one is given.
  bool hitTestPoint(float x, float y, const Stroke* stroke = nullptr) const;

 private:
  friend class TextBlobBuilder;
  TextBlob(uint64_t runCount, const Rect* bounds);
  ~TextBlob();

  Rect computeBounds() const;

  uint64_t runCount_ = 0;
  mutable std::atomic<Rect*> bounds_{nullptr};
};

// Packs runs into one growing block and finishes it into a TextBlob. A run whose font and
// positioning (not Default, and for Horizontal the same y) match the previous run is merged into
// it. The storage handed out stays valid until the next alloc or build.
class TextBlobBuilder {
 public:
  struct RunBuffer {
    uint16_t* glyphs = nullptr;
    float* positions = nullptr;  // null when the positioning stores none
  };

  TextBlobBuilder() = default;
  ~TextBlobBuilder();
  TextBlobBuilder(const TextBlobBuilder&) = delete;
  TextBlobBuilder& operator=(const TextBlobBuilder&) = delete;

  // Count 0 (or an allocation failure) gives no storage.
  RunBuffer allocRun(const Font& font, size_t count, float x, float y);
  RunBuffer allocRunPosH(const Font& font, size_t count, float y);
  RunBuffer allocRunPos(const Font& font, size_t count);
  RunBuffer allocRunRSXform(const Font& font, size_t count);
  RunBuffer allocRunMatrix(const Font& font, size_t count);
  // Bounds to report instead of computing them from the glyphs.
  void setBounds(const Rect& bounds) { bounds_ = bounds; }

  // Null when no run was added; the builder is left empty and reusable either way.
  std::shared_ptr<TextBlob> build();

 private:
  RunBuffer allocInternal(const Font& font, size_t count, GlyphPositioning positioning, Point offset);
  bool mergeRun(const Font& font, uint32_t count, GlyphPositioning positioning, Point offset);
  // Grows the block to at least `bytes`, moving the records (fonts hold shared pointers) into the
  // new block one by one.
  bool reserve(size_t bytes);
  RunRecord* lastRun() const { return reinterpret_cast<RunRecord*>(storage_ + lastRunOffset_); }
  void reset();

  uint8_t* storage_ = nullptr;  // malloc'ed; the first 16 bytes are kept for the blob header
  size_t reserved_ = 0;
  size_t used_ = 0;
  size_t runCount_ = 0;
  size_t lastRunOffset_ = 0;
  RunBuffer current_;
  std::optional<Rect> bounds_;
};

// Walks a blob's runs. Runs stored with Default positioning are handed out as Horizontal, their
// x positions computed from the advances into the iterator's own buffer.
class GlyphRunIterator {
 public:
  explicit GlyphRunIterator(const TextBlob* blob);
  GlyphRunIterator(const RunRecord* run, size_t remaining);

  bool done() const { return remaining_ == 0; }
  const GlyphRun& run() const { return run_; }
  void next();

  // Iterators compare by the number of runs left; the end has none.
  friend bool operator==(const GlyphRunIterator& a, const GlyphRunIterator& b) {
    return a.remaining_ == b.remaining_;
  }

 private:
  void load();

  const RunRecord* current_ = nullptr;
  size_t remaining_ = 0;
  std::vector<float> buffer_;
  GlyphRun run_;
};

}  // namespace vexa
