#pragma once

#include <ft2build.h>

#include <memory>
#include <string>
#include FT_FREETYPE_H

#include "vexa/src/text/typeface_base.h"

namespace vexa {

class Data;

// Where a face comes from: the bytes when set, else the file path; ttcIndex picks the face of a
// collection.
struct FTFontData {
  std::string path;
  std::shared_ptr<Data> data;
  int ttcIndex = 0;
};

// A typeface over one FreeType face. Every use of the face (here and in the scaler contexts)
// holds faceLock(); the face is opened and closed under the process-wide FTLibrary::FaceLock().
class FTTypeface final : public TypefaceBase {
 public:
  // Null when there is no source, FreeType cannot open it, or the face has no family name.
  static std::shared_ptr<Typeface> Make(FTFontData fontData);

  ~FTTypeface() override;

  uint32_t uniqueID() const override { return uniqueID_; }
  std::string fontFamily() const override;
  std::string fontStyle() const override;
  int glyphsCount() const override;
  int unitsPerEm() const override;
  bool hasColor() const override { return hasColor_; }
  bool hasOutlines() const override { return hasOutlines_; }
  uint16_t getGlyphID(int32_t unichar) const override;
  std::unique_ptr<Stream> openStream() const override;
  std::shared_ptr<Data> copyTableData(uint32_t tag) const override;
  TypefaceExportInfo getExportInfo() const override;
  std::vector<uint32_t> getGlyphToUnicodeMap() const override;

  // For the scaler contexts, which hold faceLock() while they use it.
  FT_Face face() const { return face_; }
  // Units per em without taking the face lock; the caller holds it.
  int unitsPerEmLocked() const;

 protected:
  std::shared_ptr<ScalerContext> onCreateScalerContext(float size) const override;

 private:
  FTTypeface(FTFontData fontData, FT_Face face);

  const uint32_t uniqueID_;
  const FTFontData fontData_;
  FT_Face face_ = nullptr;
  const bool hasColor_;
  const bool hasOutlines_;
};

}  // namespace vexa
