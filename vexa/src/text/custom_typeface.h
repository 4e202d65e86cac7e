#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/path.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/text/font_metrics.h"
#include "vexa/src/text/typeface_base.h"

namespace vexa {

class ImageCodec;

// Produces a glyph outline on demand, in the typeface's units per em. Shared by typefaces and
// builders and may be asked from several threads.
class PathProvider {
 public:
  virtual ~PathProvider() = default;
  virtual Path getPath() const = 0;
  virtual Rect getBounds() const = 0;
};

class StaticPathProvider final : public PathProvider {
 public:
  explicit StaticPathProvider(Path path) : path_(std::move(path)) {}
  Path getPath() const override { return path_; }
  Rect getBounds() const override { return path_.getBounds(); }

 private:
  const Path path_;
};

struct PathGlyphRecord {
  std::shared_ptr<PathProvider> provider;
  float advance = 0;
};

struct ImageGlyphRecord {
  std::shared_ptr<ImageCodec> image;
  Point offset;
  float advance = 0;
};

// Collects program-supplied glyphs; the glyph at index i gets id i + 1 (at most 65535 glyphs).
// Used by one thread; detach() makes an immutable typeface of what was added so far.
class CustomTypefaceBuilder {
 public:
  static constexpr size_t kMaxGlyphs = 65535;

  virtual ~CustomTypefaceBuilder() = default;
  // Null when no glyph was added. The builder stays usable.
  virtual std::shared_ptr<Typeface> detach() const = 0;

  void setFontName(const std::string& family, const std::string& style) {
    fontFamily_ = family;
    fontStyle_ = style;
  }
  void setMetrics(const FontMetrics& metrics) { fontMetrics_ = metrics; }
  const std::string& fontFamily() const { return fontFamily_; }
  const std::string& fontStyle() const { return fontStyle_; }
  const FontMetrics& fontMetrics() const { return fontMetrics_; }
  int unitsPerEm() const { return unitsPerEm_; }
  uint32_t builderID() const { return builderID_; }
  const Rect& fontBounds() const { return fontBounds_; }

 protected:
  explicit CustomTypefaceBuilder(int unitsPerEm);

  std::string fontFamily_;
  std::string fontStyle_;
  FontMetrics fontMetrics_;
  int unitsPerEm_ = 1;
  uint32_t builderID_ = 0;
  Rect fontBounds_;
};

class PathTypefaceBuilder final : public CustomTypefaceBuilder {
 public:
  explicit PathTypefaceBuilder(int unitsPerEm = 1) : CustomTypefaceBuilder(unitsPerEm) {}
  // The new glyph id, or 0 when the builder is full.
  uint16_t addGlyph(const Path& path, float advance);
  uint16_t addGlyph(std::shared_ptr<PathProvider> provider, float advance);
  std::shared_ptr<Typeface> detach() const override;

 private:
  std::vector<PathGlyphRecord> glyphRecords_;
};

class ImageTypefaceBuilder final : public CustomTypefaceBuilder {
 public:
  explicit ImageTypefaceBuilder(int unitsPerEm = 1) : CustomTypefaceBuilder(unitsPerEm) {}
  // The new glyph id, or 0 when the builder is full. `offset` places the image's top-left corner
  // relative to the glyph origin.
  uint16_t addGlyph(std::shared_ptr<ImageCodec> image, const Point& offset, float advance);
  std::shared_ptr<Typeface> detach() const override;

 private:
  std::vector<std::shared_ptr<ImageGlyphRecord>> glyphRecords_;
};

// The common part of path and image typefaces: names, metrics and bounds copied from the builder.
// They map no characters and have no font file.
class CustomTypeface : public TypefaceBase {
 public:
  uint32_t builderID() const { return builderID_; }
  uint32_t uniqueID() const override { return uniqueID_; }
  std::string fontFamily() const override { return fontFamily_; }
  std::string fontStyle() const override { return fontStyle_; }
  int unitsPerEm() const override { return unitsPerEm_; }
  uint16_t getGlyphID(int32_t) const override { return 0; }
  std::unique_ptr<Stream> openStream() const override;
  std::shared_ptr<Data> copyTableData(uint32_t) const override { return nullptr; }
  bool isCustom() const override { return true; }
  const FontMetrics& fontMetrics() const { return fontMetrics_; }

 protected:
  explicit CustomTypeface(const CustomTypefaceBuilder& builder);
  bool onComputeBounds(Rect* bounds) const override;

 private:
  const uint32_t builderID_;
  const uint32_t uniqueID_;
  const std::string fontFamily_;
  const std::string fontStyle_;
  const FontMetrics fontMetrics_;
  const Rect fontBounds_;
  const int unitsPerEm_;
};

class PathTypeface final : public CustomTypeface {
 public:
  int glyphsCount() const override { return static_cast<int>(glyphRecords_.size()); }
  bool hasColor() const override { return false; }
  bool hasOutlines() const override { return true; }
  // Null for glyph 0 or an id past the end.
  const PathGlyphRecord* getGlyphRecord(uint16_t glyphID) const;

 protected:
  std::shared_ptr<ScalerContext> onCreateScalerContext(float size) const override;

 private:
  friend class PathTypefaceBuilder;
  PathTypeface(const CustomTypefaceBuilder& builder, std::vector<PathGlyphRecord> records)
      : CustomTypeface(builder), glyphRecords_(std::move(records)) {}

  const std::vector<PathGlyphRecord> glyphRecords_;
};

class ImageTypeface final : public CustomTypeface {
 public:
  int glyphsCount() const override { return static_cast<int>(glyphRecords_.size()); }
  bool hasColor() const override { return true; }
  bool hasOutlines() const override { return false; }
  // Null for glyph 0 or an id past the end.
  const ImageGlyphRecord* getGlyphRecord(uint16_t glyphID) const;

 protected:
  std::shared_ptr<ScalerContext> onCreateScalerContext(float size) const override;

 private:
  friend class ImageTypefaceBuilder;
  ImageTypeface(const CustomTypefaceBuilder& builder, std::vector<std::shared_ptr<ImageGlyphRecord>> records)
      : CustomTypeface(builder), glyphRecords_(std::move(records)) {}

  const std::vector<std::shared_ptr<ImageGlyphRecord>> glyphRecords_;
};

}  // namespace vexa
