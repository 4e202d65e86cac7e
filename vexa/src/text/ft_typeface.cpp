#include "vexa/src/text/ft_typeface.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include FT_TRUETYPE_TABLES_H
#include FT_FONT_FORMATS_H
#include FT_TYPE1_TABLES_H

#include "vexa/src/core/data.h"
#include "vexa/src/core/stream.h"
#include "vexa/src/core/unique_id.h"
#include "vexa/src/text/ft_library.h"
#include "vexa/src/text/ft_scaler_context.h"

namespace vexa {

std::shared_ptr<Typeface> Typeface::MakeFromPath(const std::string& path, int ttcIndex) {
  FTFontData fontData;
  fontData.path = path;
  fontData.ttcIndex = ttcIndex;
  return FTTypeface::Make(std::move(fontData));
}

std::shared_ptr<Typeface> Typeface::MakeFromBytes(const void* bytes, size_t length, int ttcIndex) {
  if (bytes == nullptr || length == 0) {
    return nullptr;
  }
  auto data = Data::MakeWithCopy(bytes, length);
  if (data == nullptr || data->size() == 0) {
    return nullptr;
  }
  FTFontData fontData;
  fontData.data = std::move(data);
  fontData.ttcIndex = ttcIndex;
  return FTTypeface::Make(std::move(fontData));
}

std::shared_ptr<Typeface> FTTypeface::Make(FTFontData fontData) {
  FT_Library library = FTLibrary::Get();
  if (library == nullptr) {
    return nullptr;
  }
  FT_Face face = nullptr;
  {
    std::lock_guard<std::mutex> lock(FTLibrary::FaceLock());
    FT_Open_Args args = {};
    if (fontData.data != nullptr) {
      args.flags = FT_OPEN_MEMORY;
      args.memory_base = fontData.data->bytes();
      args.memory_size = static_cast<FT_Long>(fontData.data->size());
    } else if (!fontData.path.empty()) {
      args.flags = FT_OPEN_PATHNAME;
      args.pathname = const_cast<FT_String*>(fontData.path.c_str());
    } else {
      return nullptr;
    }
    if (FT_Open_Face(library, &args, fontData.ttcIndex, &face) != 0 || face == nullptr) {
      return nullptr;
    }
    if (face->family_name == nullptr) {
      FT_Done_Face(face);
      return nullptr;
    }
    if (face->charmap == nullptr) {
      FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
    }
  }
  return Adopt(new FTTypeface(std::move(fontData), face));
}

FTTypeface::FTTypeface(FTFontData fontData, FT_Face face)
    : uniqueID_(UniqueID::Next()),
      fontData_(std::move(fontData)),
      face_(face),
      hasColor_(FT_HAS_COLOR(face)),
      hasOutlines_(FT_IS_SCALABLE(face)) {}

FTTypeface::~FTTypeface() {
  std::lock_guard<std::mutex> lock(FTLibrary::FaceLock());
  FT_Done_Face(face_);
}

std::string FTTypeface::fontFamily() const {
  std::lock_guard<std::mutex> lock(faceLock());
  return face_->family_name ? face_->family_name : "";
}

std::string FTTypeface::fontStyle() const {
  std::lock_guard<std::mutex> lock(faceLock());
  return face_->style_name ? face_->style_name : "";
}

int FTTypeface::glyphsCount() const {
  std::lock_guard<std::mutex> lock(faceLock());
  return static_cast<int>(face_->num_glyphs);
}

int FTTypeface::unitsPerEmLocked() const {
  if (face_->units_per_EM != 0) {
    return face_->units_per_EM;
  }
  auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HEAD));
  return head != nullptr ? head->Units_Per_EM : 0;
}

int FTTypeface::unitsPerEm() const {
  std::lock_guard<std::mutex> lock(faceLock());
  return unitsPerEmLocked();
}

uint16_t FTTypeface::getGlyphID(int32_t unichar) const {
  std::lock_guard<std::mutex> lock(faceLock());
  return static_cast<uint16_t>(
      FT_Get_Char_Index(face_, static_cast<FT_ULong>(static_cast<uint32_t>(unichar))));
}

std::unique_ptr<Stream> FTTypeface::openStream() const {
  if (fontData_.data != nullptr) {
    return Stream::MakeFromData(fontData_.data);
  }
  return Stream::MakeFromFile(fontData_.path);
}

std::shared_ptr<Data> FTTypeface::copyTableData(uint32_t tag) const {
  std::lock_guard<std::mutex> lock(faceLock());
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face_, tag, 0, nullptr, &length) != 0) {
    return nullptr;
  }
  auto* buffer = static_cast<FT_Byte*>(std::malloc(length == 0 ? 1 : length));
  if (buffer == nullptr) {
    return nullptr;
  }
  if (FT_Load_Sfnt_Table(face_, tag, 0, buffer, &length) != 0) {
    std::free(buffer);
    return nullptr;
  }
  if (length == 0) {
    std::free(buffer);
    return Data::MakeEmpty();
  }
  return Data::MakeAdopted(buffer, length, Data::FreeProc);
}

TypefaceExportInfo FTTypeface::getExportInfo() const {
  TypefaceExportInfo info;
  {
    std::lock_guard<std::mutex> lock(faceLock());
    const char* name = FT_Get_Postscript_Name(face_);
    info.postScriptName = name ? name : "";
    if (FT_HAS_MULTIPLE_MASTERS(face_)) {
      info.flags |= TypefaceExportInfo::kVariationsFlag;
    }
    FT_UShort fsType = FT_Get_FSType_Flags(face_);
    if (fsType & (FT_FSTYPE_RESTRICTED_LICENSE_EMBEDDING | FT_FSTYPE_BITMAP_EMBEDDING_ONLY)) {
      info.flags |= TypefaceExportInfo::kNotEmbeddableFlag;
    }
    if (fsType & FT_FSTYPE_NO_SUBSETTING) {
      info.flags |= TypefaceExportInfo::kNotSubsettableFlag;
    }
    const char* format = FT_Get_Font_Format(face_);
    std::string formatName = format ? format : "";
    if (formatName == "Type 1") {
      info.fontType = FontType::Type1;
    } else if (formatName == "CID Type 1") {
      info.fontType = FontType::Type1CID;
    } else if (formatName == "CFF") {
      info.fontType = FontType::CFF;
    } else if (formatName == "TrueType") {
      info.fontType = FontType::TrueType;
    }
    if (FT_IS_FIXED_WIDTH(face_)) {
      info.styleFlags |= TypefaceExportInfo::kFixedPitchStyle;
    }
    if (face_->style_flags & FT_STYLE_FLAG_ITALIC) {
      info.styleFlags |= TypefaceExportInfo::kItalicStyle;
    }
  }
  if (info.fontType == FontType::CFF || info.fontType == FontType::TrueType) {
    bool standard = false;
    if (auto stream = openStream()) {
      uint8_t head[4] = {};
      if (stream->read(head, 4) == 4) {
        standard = std::memcmp(head, "\0\1\0\0", 4) == 0 || std::memcmp(head, "OTTO", 4) == 0 ||
                   std::memcmp(head, "true", 4) == 0 || std::memcmp(head, "ttcf", 4) == 0 ||
                   std::memcmp(head, "typ1", 4) == 0;
      }
    }
    if (!standard) {
      info.flags |= TypefaceExportInfo::kNonStandardContainerFlag;
    }
  }
  return info;
}

std::vector<uint32_t> FTTypeface::getGlyphToUnicodeMap() const {
  std::lock_guard<std::mutex> lock(faceLock());
  std::vector<uint32_t> map(static_cast<size_t>(face_->num_glyphs > 0 ? face_->num_glyphs : 0), 0);
  FT_UInt glyph = 0;
  FT_ULong code = FT_Get_First_Char(face_, &glyph);
  while (glyph != 0) {
    if (glyph < map.size() && map[glyph] == 0) {
      map[glyph] = static_cast<uint32_t>(code);
    }
    code = FT_Get_Next_Char(face_, code, &glyph);
  }
  return map;
}

std::shared_ptr<ScalerContext> FTTypeface::onCreateScalerContext(float size) const {
  auto self = std::static_pointer_cast<FTTypeface>(sharedThis());
  if (self == nullptr) {
    return nullptr;
  }
  return std::make_shared<FTScalerContext>(std::move(self), size);
}

}  // namespace vexa
