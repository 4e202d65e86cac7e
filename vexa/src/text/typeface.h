#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/rect.h"

namespace vexa {

class Data;
class ScalerContext;
class Stream;

enum class FontType : int32_t { Type1 = 0, Type1CID = 1, CFF = 2, TrueType = 3, Other = 4 };

// Weight class in bits 0-15, width class in bits 16-23, slant class (0 upright, 1 italic,
// 2 oblique) in bits 24-31.
class FontStyle {
 public:
  constexpr FontStyle() = default;
  constexpr FontStyle(int weight, int width, int slant)
      : value_((static_cast<uint32_t>(weight) & 0xFFFF) | ((static_cast<uint32_t>(width) & 0xFF) << 16) |
               ((static_cast<uint32_t>(slant) & 0xFF) << 24)) {}
  constexpr int weight() const { return static_cast<int>(value_ & 0xFFFF); }
  constexpr int width() const { return static_cast<int>((value_ >> 16) & 0xFF); }
  constexpr int slant() const { return static_cast<int>(value_ >> 24); }
  constexpr uint32_t value() const { return value_; }

 private:
  uint32_t value_ = 4 | (4u << 16);  // normal weight, normal width, upright
};

// What font embedding needs to know about a typeface.
struct TypefaceExportInfo {
  static constexpr uint32_t kVariationsFlag = 1;
  static constexpr uint32_t kNotEmbeddableFlag = 2;
  static constexpr uint32_t kNotSubsettableFlag = 4;
  static constexpr uint32_t kNonStandardContainerFlag = 8;
  static constexpr uint32_t kFixedPitchStyle = 0x1;
  static constexpr uint32_t kItalicStyle = 0x40;

  std::string postScriptName;
  FontType fontType = FontType::Other;
  uint32_t styleFlags = 0;
  uint32_t flags = 0;
};

// A face of a font: what fonts, glyph runs and font embedding ask of every typeface. Concrete
// typefaces (FreeType faces, path and image typefaces) derive from TypefaceBase, which shares the
// scaler-context cache and the once-computed bounds among them. Always owned by shared_ptr and
// shared between threads; implementations are immutable or lock their own state.
class Typeface : public std::enable_shared_from_this<Typeface> {
 public:
  // A FreeType face from a file, or null.
  static std::shared_ptr<Typeface> MakeFromPath(const std::string& path, int ttcIndex = 0);
  // A FreeType face over a private copy of the bytes, or null (also for length 0).
  static std::shared_ptr<Typeface> MakeFromBytes(const void* bytes, size_t length, int ttcIndex = 0);
  // An installed font by family and style words ("Bold Italic", "SemiCondensed Light"), or null
  // when no installed family has that name.
  static std::shared_ptr<Typeface> MakeFromName(const std::string& family, const std::string& styleName);
  static std::shared_ptr<Typeface> MakeFromName(const std::string& family, FontStyle style);

  virtual ~Typeface() = default;

  virtual uint32_t uniqueID() const = 0;
  virtual std::string fontFamily() const = 0;
  virtual std::string fontStyle() const = 0;
  virtual int glyphsCount() const = 0;
  virtual int unitsPerEm() const = 0;
  // Glyphs are colour images.
  virtual bool hasColor() const = 0;
  // Glyphs have path outlines.
  virtual bool hasOutlines() const = 0;
  // 0 when the typeface has no glyph for the code point.
  virtual uint16_t getGlyphID(int32_t unichar) const = 0;
  // The font file as a stream, or null when the typeface has none.
  virtual std::unique_ptr<Stream> openStream() const = 0;
  // A copy of one sfnt table, or null.
  virtual std::shared_ptr<Data> copyTableData(uint32_t tag) const = 0;
  virtual TypefaceExportInfo getExportInfo() const { return {}; }
  virtual bool isCustom() const { return false; }
  // One code point per glyph (0 for unmapped glyphs).
  virtual std::vector<uint32_t> getGlyphToUnicodeMap() const { return {}; }

  // The context shared by all fonts of this typeface and size; the empty context (without
  // typeface) for a size of 0 or less or when the typeface makes none. Never null.
  virtual std::shared_ptr<ScalerContext> getScalerContext(float size) const = 0;
  // Bounding box of all glyphs in em units (at size 1), computed once; empty when unknown.
  virtual Rect getBounds() const = 0;
  // The glyph-to-code-point table (getGlyphToUnicodeMap), computed once and kept for the life of
  // the typeface; safe to call from several threads.
  virtual const std::vector<uint32_t>& getGlyphTable() const = 0;
};

}  // namespace vexa
