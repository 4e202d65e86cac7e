#include "vexa/src/text/ft_scaler_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include FT_BITMAP_H
#include FT_COLOR_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "vexa/src/core/color_space.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/print_error.h"
#include "vexa/src/core/saturate.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/text/ft_library.h"
#include "vexa/src/text/ft_typeface.h"

namespace vexa {
namespace {

constexpr float kFauxItalicSkew = -0.2f;
constexpr float kMaxTextSize = 65535.0f;
// Paint graphs of colour fonts may reference each other in loops; deeper nests are dropped.
constexpr int kMaxPaintDepth = 64;

FT_Fixed FloatToFixed(float value) {
  return static_cast<FT_Fixed>(SaturateToInt32(static_cast<double>(value) * 65536.0));
}

// Builds a Path from FreeType outline callbacks; FreeType's y axis points up.
struct OutlineBuilder {
  Path* path = nullptr;
  bool contourOpen = false;
  FT_Vector current = {0, 0};

  static Point ToPoint(const FT_Vector* v) {
    return {static_cast<float>(v->x) / 64.0f, -static_cast<float>(v->y) / 64.0f};
  }
  static bool Same(const FT_Vector* a, const FT_Vector& b) { return a->x == b.x && a->y == b.y; }
  void openContour() {
    if (!contourOpen) {
      path->moveTo(ToPoint(&current));
      contourOpen = true;
    }
  }

  static int MoveTo(const FT_Vector* to, void* user) {
    auto* self = static_cast<OutlineBuilder*>(user);
    if (self->contourOpen) {
      self->path->close();
      self->contourOpen = false;
    }
    self->current = *to;
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    auto* self = static_cast<OutlineBuilder*>(user);
    if (Same(to, self->current)) {
      return 0;
    }
    self->openContour();
    self->path->lineTo(ToPoint(to));
    self->current = *to;
    return 0;
  }
  static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* self = static_cast<OutlineBuilder*>(user);
    if (Same(control, self->current) && Same(to, self->current)) {
      return 0;
    }
    self->openContour();
    self->path->quadTo(ToPoint(control), ToPoint(to));
    self->current = *to;
    return 0;
  }
  static int CubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
    auto* self = static_cast<OutlineBuilder*>(user);
    if (Same(control1, self->current) && Same(control2, self->current) && Same(to, self->current)) {
      return 0;
    }
    self->openContour();
    self->path->cubicTo(ToPoint(control1), ToPoint(control2), ToPoint(to));
    self->current = *to;
    return 0;
  }
};

bool DecomposeOutline(FT_Outline* outline, Path* path) {
  static const FT_Outline_Funcs kFuncs = {&OutlineBuilder::MoveTo,
                                          &OutlineBuilder::LineTo,
                                          &OutlineBuilder::ConicTo,
                                          &OutlineBuilder::CubicTo,
                                          0,
                                          0};
  OutlineBuilder builder;
  builder.path = path;
  if (FT_Outline_Decompose(outline, &kFuncs, &builder) != 0) {
    return false;
  }
  if (builder.contourOpen) {
    path->close();
  }
  return true;
}

uint16_t ReadU16BE(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

}  // namespace

FTScalerContext::FTScalerContext(std::shared_ptr<FTTypeface> typeface, float size)
    : ScalerContext(typeface, size), ftTypeface_(typeface.get()), textSize_(size), backingSize_(size) {
  FT_Face ftFace = face();
  loadGlyphFlags_ = FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH;
  if (FT_HAS_COLOR(ftFace)) {
    loadGlyphFlags_ |= FT_LOAD_COLOR;
  }
  std::lock_guard<std::mutex> lock(ftTypeface_->faceLock());
  const char* family = ftFace->family_name ? ftFace->family_name : "";
  if (FT_New_Size(ftFace, &ftSize_) != 0) {
    ftSize_ = nullptr;
    PrintError("FT_New_Size(%s) failed.", family);
    return;
  }
  if (FT_Activate_Size(ftSize_) != 0) {
    PrintError("FT_Activate_Size(%s) failed.", family);
    return;
  }
  FT_F26Dot6 charSize = 64;
  if (std::fabs(textSize_) > 1.0f / 4096 && textSize_ * 0 == 0) {
    // Saturated: a finite but huge size would overflow a plain cast.
    charSize = SaturateToInt32(static_cast<double>(textSize_) * 64);
  } else {
    textSize_ = 1;
    extraScale_ = {0, 0};
  }
  if (FT_IS_SCALABLE(ftFace)) {
    bool clamped = false;
    if (textSize_ > kMaxTextSize) {
      charSize = static_cast<FT_F26Dot6>(kMaxTextSize * 64);
      clamped = true;
    }
    if (FT_Set_Char_Size(ftFace, charSize, charSize, 72, 72) != 0) {
      PrintError("FT_Set_CharSize(%s, %f, %f) failed.", family, static_cast<double>(charSize),
                 static_cast<double>(charSize));
      return;
    }
    if (textSize_ < 1) {
      float upem = static_cast<float>(ftTypeface_->unitsPerEmLocked());
      float xPixels = upem * (static_cast<float>(ftSize_->metrics.x_scale) / 65536.0f) / 64.0f;
      float yPixels = upem * (static_cast<float>(ftSize_->metrics.y_scale) / 65536.0f) / 64.0f;
      if (xPixels > 0 && yPixels > 0) {
        extraScale_.x *= textSize_ / xPixels;
        extraScale_.y *= textSize_ / yPixels;
      }
    } else if (clamped) {
      extraScale_.x *= textSize_ / kMaxTextSize;
      extraScale_.y *= textSize_ / kMaxTextSize;
    }
  } else if (FT_HAS_FIXED_SIZES(ftFace)) {
    if (ftFace->num_fixed_sizes <= 0) {
      PrintError("No glyphs for font \"%s\" size %f.\n", family, static_cast<double>(charSize));
      return;
    }
    // The exact size, else the smallest strike above the request, else the largest strike.
    int best = -1;
    FT_Pos bestValue = 0;
    for (int i = 0; i < ftFace->num_fixed_sizes; ++i) {
      FT_Pos value = ftFace->available_sizes[i].y_ppem;
      if (value == charSize) {
        best = i;
        break;
      }
      if (bestValue < charSize) {
        if (value > bestValue) {
          best = i;
          bestValue = value;
        }
      } else if (value > charSize && value < bestValue) {
        best = i;
        bestValue = value;
      }
    }
    if (best < 0) {
      PrintError("No glyphs for font \"%s\" size %f.\n", family, static_cast<double>(charSize));
      return;
    }
    if (FT_Select_Size(ftFace, best) != 0) {
      PrintError("FT_Select_Size(%s, %d) failed.", family, best);
      strikeIndex_ = -1;
      return;
    }
    strikeIndex_ = best;
    extraScale_.x *= textSize_ / static_cast<float>(ftSize_->metrics.x_ppem);
    extraScale_.y *= textSize_ / static_cast<float>(ftSize_->metrics.y_ppem);
    loadGlyphFlags_ &= ~FT_LOAD_NO_BITMAP;
    backingSize_ = static_cast<float>(ftFace->available_sizes[best].y_ppem) / 64.0f;
    loadVerticalMetrics();
  }
}

FTScalerContext::~FTScalerContext() {
  if (ftSize_ != nullptr) {
    std::lock_guard<std::mutex> lock(ftTypeface_->faceLock());
    FT_Done_Size(ftSize_);
  }
}

FT_Face FTScalerContext::face() const {
  return ftTypeface_->face();
}

void FTScalerContext::loadVerticalMetrics() {
  FT_Face ftFace = face();
  auto* vhea = static_cast<TT_VertHeader*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_VHEA));
  if (vhea != nullptr && vhea->number_Of_VMetrics != 0) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(ftFace, TTAG_vmtx, 0, nullptr, &length) == 0 && length > 0) {
      std::vector<uint8_t> bytes(length);
      if (FT_Load_Sfnt_Table(ftFace, TTAG_vmtx, 0, bytes.data(), &length) == 0) {
        size_t count = std::min<size_t>(length / 4, vhea->number_Of_VMetrics);
        verticalAdvances_.resize(count);
        for (size_t i = 0; i < count; ++i) {
          verticalAdvances_[i] = ReadU16BE(&bytes[i * 4]);
        }
        hasVerticalMetrics_ = true;
        return;
      }
    }
  }
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xFFFF) {
    defaultVerticalAdvance_ = static_cast<int16_t>(std::abs(os2->sTypoAscender - os2->sTypoDescender));
    hasVerticalMetrics_ = true;
    return;
  }
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_HHEA));
  if (hhea != nullptr) {
    defaultVerticalAdvance_ = static_cast<int16_t>(std::abs(hhea->Ascender - hhea->Descender));
    hasVerticalMetrics_ = true;
  }
}

FT_Error FTScalerContext::setupSize(bool fauxItalic) const {
  if (ftSize_ == nullptr) {
    return FT_Err_Invalid_Size_Handle;
  }
  FT_Error error = FT_Activate_Size(ftSize_);
  if (error != 0) {
    return error;
  }
  Matrix matrix = Matrix::MakeScale(extraScale_.x, extraScale_.y);
  if (fauxItalic) {
    matrix.postSkew(kFauxItalicSkew, 0);
  }
  FT_Matrix ftMatrix;
  ftMatrix.xx = FloatToFixed(matrix.getScaleX());
  ftMatrix.xy = FloatToFixed(-matrix.getSkewX());
  ftMatrix.yx = FloatToFixed(-matrix.getSkewY());
  ftMatrix.yy = FloatToFixed(matrix.getScaleY());
  FT_Set_Transform(face(), &ftMatrix, nullptr);
  return 0;
}

void FTScalerContext::emboldenGlyph(FT_GlyphSlot glyph, GlyphID glyphID, FT_Int32 flags) const {
  switch (glyph->format) {
    case FT_GLYPH_FORMAT_BITMAP:
      if (glyph->bitmap.buffer == nullptr) {
        // A metrics-only load leaves no pixels to widen.
        FT_Load_Glyph(face(), glyphID, flags & ~FT_LOAD_BITMAP_METRICS_ONLY);
        if (glyph->format != FT_GLYPH_FORMAT_BITMAP || glyph->bitmap.buffer == nullptr) {
          return;
        }
      }
      FT_GlyphSlot_Own_Bitmap(glyph);
      FT_Bitmap_Embolden(glyph->library, &glyph->bitmap, 64, 0);
      break;
    case FT_GLYPH_FORMAT_OUTLINE: {
      FT_Pos strength = FT_MulFix(face()->units_per_EM, face()->size->metrics.y_scale) / 24;
      FT_Outline_Embolden(&glyph->outline, strength);
      break;
    }
    default:
      PrintError("unknown glyph format");
      break;
  }
}

Rect FTScalerContext::getBounds(GlyphID glyphID, bool fauxBold, bool fauxItalic) const {
  std::lock_guard<std::mutex> lock(ftTypeface_->faceLock());
  if (setupSize(fauxItalic) != 0) {
    return {};
  }
  FT_Face ftFace = face();
  FT_Int32 flags = loadGlyphFlags_ | FT_LOAD_BITMAP_METRICS_ONLY;
  if (FT_Load_Glyph(ftFace, glyphID, flags) != 0) {
    return {};
  }
  FT_GlyphSlot glyph = ftFace->glyph;
  if (fauxBold) {
    emboldenGlyph(glyph, glyphID, flags);
  }
  if (glyph->format == FT_GLYPH_FORMAT_BITMAP) {
    auto left = static_cast<float>(glyph->bitmap_left);
    auto top = -static_cast<float>(glyph->bitmap_top);
    Rect rect = Rect::MakeLTRB(left, top, left + static_cast<float>(glyph->bitmap.width),
                               top + static_cast<float>(glyph->bitmap.rows));
    Matrix matrix = Matrix::MakeScale(extraScale_.x, extraScale_.y);
    if (fauxItalic) {
      matrix.postSkew(kFauxItalicSkew, 0);
    }
    rect = matrix.mapRect(rect);
    rect.roundOut();
    return rect;
  }
  if (glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (glyph->outline.n_contours == 0) {
      return {};
    }
    FT_BBox box;
    FT_Outline_Get_CBox(&glyph->outline, &box);
    return Rect::MakeLTRB(static_cast<float>(box.xMin >> 6), static_cast<float>(-((box.yMax + 63) >> 6)),
                          static_cast<float>((box.xMax + 63) >> 6), static_cast<float>(-(box.yMin >> 6)));
  }
  PrintError("FTScalerContext::getBounds() unknown glyph format!");
  return {};
}

float FTScalerContext::getAdvance(GlyphID glyphID, bool vertical) const {
  std::lock_guard<std::mutex> lock(ftTypeface_->faceLock());
  if (setupSize(false) != 0) {
    return 0;
  }
  FT_Face ftFace = face();
  if (vertical && strikeIndex_ != -1) {
    if (hasVerticalMetrics_) {
      uint16_t advance = 0;
      if (verticalAdvances_.empty()) {
        advance = static_cast<uint16_t>(defaultVerticalAdvance_);
      } else {
        advance = glyphID < verticalAdvances_.size() ? verticalAdvances_[glyphID] : verticalAdvances_.back();
      }
      int upem = ftTypeface_->unitsPerEmLocked();
      if (advance == 0 || upem == 0) {
        return 0;
      }
      return static_cast<float>(advance) * static_cast<float>(ftFace->size->metrics.y_ppem) /
             static_cast<float>(upem) * extraScale_.y;
    }
    if (FT_Load_Glyph(ftFace, glyphID, loadGlyphFlags_ | FT_LOAD_BITMAP_METRICS_ONLY) != 0) {
      return 0;
    }
    return static_cast<float>(ftFace->glyph->advance.x) / 64.0f;
  }
  FT_Int32 flags = loadGlyphFlags_ | FT_LOAD_BITMAP_METRICS_ONLY;
  if (vertical) {
    flags |= FT_LOAD_VERTICAL_LAYOUT;
  }
  if (FT_Load_Glyph(ftFace, glyphID, flags) != 0) {
    return 0;
  }
  return vertical ? static_cast<float>(ftFace->glyph->advance.y) / 64.0f
                  : static_cast<float>(ftFace->glyph->advance.x) / 64.0f;
}

Point FTScalerContext::getVerticalOffset(GlyphID glyphID) const {
  const FontMetrics& metrics = getFontMetrics();
  std::lock_guard<std::mutex> lock(ftTypeface_->faceLock());
  if (setupSize(false) != 0) {
    return {};
  }
  FT_Face ftFace = face();
  if (FT_Load_Glyph(ftFace, glyphID, loadGlyphFlags_ | FT_LOAD_BITMAP_METRICS_ONLY) != 0) {
    return {};
  }
  const FT_Glyph_Metrics& m = ftFace->glyph->metrics;
  if (strikeIndex_ == -1) {
    return {static_cast<float>(m.vertBearingX - m.horiBearingX) / 64.0f,
            static_cast<float>(m.horiBearingY + m.vertBearingY) / 64.0f};
  }
  return {-0.5f * static_cast<float>(ftFace->glyph->advance.x) / 64.0f, metrics.capHeight};
}

bool FTScalerContext::outlineToPath(GlyphID glyphID, bool fauxBold, Path* path) const {
  FT_Face ftFace = face();
  FT_Int32 flags = (loadGlyphFlags_ & ~FT_LOAD_RENDER) | FT_LOAD_NO_BITMAP;
  if (FT_Load_Glyph(ftFace, glyphID, flags) != 0 || ftFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    return false;
  }
  if (fauxBold) {
    emboldenGlyph(ftFace->glyph, glyphID, flags);
  }
  return DecomposeOutline(&ftFace->glyph->outline, path);
}

void FTScalerContext::collectColorPaintPaths(FT_OpaquePaint opaquePaint, bool fauxBold, bool fauxItalic,
                                             Path* path, int depth) const {
  if (depth > kMaxPaintDepth) {
    return;
  }
  FT_Face ftFace = face();
  FT_COLR_Paint paint;
  if (!FT_Get_Paint(ftFace, opaquePaint, &paint)) {
    return;
  }
  switch (paint.format) {
    case FT_COLR_PAINTFORMAT_COLR_LAYERS: {
      FT_LayerIterator iterator = paint.u.colr_layers.layer_iterator;
      FT_OpaquePaint layer = {nullptr, 1};
      while (FT_Get_Paint_Layers(ftFace, &iterator, &layer)) {
        collectColorPaintPaths(layer, fauxBold, fauxItalic, path, depth + 1);
      }
      break;
    }
    case FT_COLR_PAINTFORMAT_GLYPH: {
      if (setupSize(fauxItalic) == 0) {
        Path glyphPath;
        if (outlineToPath(static_cast<GlyphID>(paint.u.glyph.glyphID), fauxBold, &glyphPath)) {
          path->addPath(glyphPath, PathOp::Append);
        }
      }
      collectColorPaintPaths(paint.u.glyph.paint, fauxBold, fauxItalic, path, depth + 1);
      break;
    }
    case FT_COLR_PAINTFORMAT_COLR_GLYPH: {
      FT_OpaquePaint root = {nullptr, 1};
      if (FT_Get_Color_Glyph_Paint(ftFace, paint.u.colr_glyph.glyphID, FT_COLOR_INCLUDE_ROOT_TRANSFORM,
                                   &root)) {
        collectColorPaintPaths(root, fauxBold, fauxItalic, path, depth + 1);
      }
      break;
    }
    case FT_COLR_PAINTFORMAT_TRANSFORM:
      collectColorPaintPaths(paint.u.transform.paint, fauxBold, fauxItalic, path, depth + 1);
      break;
    case FT_COLR_PAINTFORMAT_TRANSLATE:
      collectColorPaintPaths(paint.u.translate.paint, fauxBold, fauxItalic, path, depth + 1);
      break;
    case FT_COLR_PAINTFORMAT_SCALE:
      collectColorPaintPaths(paint.u.scale.paint, fauxBold, fauxItalic, path, depth + 1);
      break;
    case FT_COLR_PAINTFORMAT_ROTATE:
      collectColorPaintPaths(paint.u.rotate.paint, fauxBold, fauxItalic, path, depth + 1);
      break;
    case FT_COLR_PAINTFORMAT_SKEW:
      collectColorPaintPaths(paint.u.skew.paint, fauxBold, fauxItalic, path, depth + 1);
      break;
    case FT_COLR_PAINTFORMAT_COMPOSITE:
      collectColorPaintPaths(paint.u.composite.source_paint, fauxBold, fauxItalic, path, depth + 1);
      collectColorPaintPaths(paint.u.composite.backdrop_paint, fauxBold, fauxItalic, path, depth + 1);
      break;
    default:
      break;
  }
}

bool FTScalerContext::generatePath(GlyphID glyphID, bool fauxBold, bool fauxItalic, Path* path) const {
  if (path == nullptr) {
    return false;
  }
  std::lock_guard<std::mutex> lock(ftTypeface_->faceLock());
  FT_Face ftFace = face();
  if (FT_IS_SCALABLE(ftFace) && FT_HAS_COLOR(ftFace)) {
    FT_LayerIterator iterator = {};
    FT_UInt layerGlyph = 0;
    FT_UInt layerColor = 0;
    if (FT_Get_Color_Glyph_Layer(ftFace, glyphID, &layerGlyph, &layerColor, &iterator)) {
      path->reset();
      do {
        if (setupSize(fauxItalic) != 0) {
          continue;
        }
        Path layerPath;
        if (outlineToPath(static_cast<GlyphID>(layerGlyph), fauxBold, &layerPath)) {
          path->addPath(layerPath, PathOp::Append);
        }
      } while (FT_Get_Color_Glyph_Layer(ftFace, glyphID, &layerGlyph, &layerColor, &iterator));
      return !path->isEmpty();
    }
    FT_OpaquePaint root = {nullptr, 1};
    if (FT_Get_Color_Glyph_Paint(ftFace, glyphID, FT_COLOR_INCLUDE_ROOT_TRANSFORM, &root)) {
      path->reset();
      collectColorPaintPaths(root, fauxBold, fauxItalic, path, 0);
      return !path->isEmpty();
    }
  }
  if (!FT_IS_SCALABLE(ftFace) || setupSize(fauxItalic) != 0) {
    path->reset();
    return false;
  }
  if (!outlineToPath(glyphID, fauxBold, path)) {
    path->reset();
    return false;
  }
  return true;
}

Rect FTScalerContext::getImageTransform(GlyphID glyphID, bool fauxBold, const Stroke* stroke,
                                        Matrix* matrix) const {
  bool color = ftTypeface_->hasColor();
  if (stroke != nullptr && !color) {
    return {};
  }
  if (color) {
    std::lock_guard<std::mutex> lock(ftTypeface_->faceLock());
    if (setupSize(false) != 0) {
      return {};
    }
    FT_Face ftFace = face();
    FT_Int32 flags = (loadGlyphFlags_ & ~FT_LOAD_NO_BITMAP) | FT_LOAD_BITMAP_METRICS_ONLY;
    if (FT_Load_Glyph(ftFace, glyphID, flags) != 0) {
      return {};
    }
    FT_GlyphSlot glyph = ftFace->glyph;
    if (glyph->format != FT_GLYPH_FORMAT_BITMAP ||
        (glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && glyph->bitmap.pixel_mode != FT_PIXEL_MODE_BGRA)) {
      return {};
    }
    auto left = static_cast<float>(glyph->bitmap_left);
    auto top = -static_cast<float>(glyph->bitmap_top);
    if (matrix != nullptr) {
      *matrix = Matrix::MakeTrans(left, top);
      matrix->postScale(extraScale_.x, extraScale_.y);
    }
    return Rect::MakeLTRB(left, top, left + static_cast<float>(glyph->bitmap.width),
                          top + static_cast<float>(glyph->bitmap.rows));
  }
  Rect bounds = getBounds(glyphID, fauxBold, false);
  if (matrix != nullptr) {
    *matrix = Matrix::MakeTrans(bounds.left, bounds.top);
  }
  return bounds;
}

bool FTScalerContext::readPixels(GlyphID glyphID, bool fauxBold, const Stroke*, const ImageInfo& dstInfo,
                                 void* dstPixels) const {
  if (dstPixels == nullptr || dstInfo.width() <= 0) {
    return false;
  }
  const int width = dstInfo.width();
  const int height = dstInfo.height();
  const size_t rowBytes = dstInfo.rowBytes();
  auto* dst = static_cast<uint8_t*>(dstPixels);
  if (ftTypeface_->hasColor()) {
    std::lock_guard<std::mutex> lock(ftTypeface_->faceLock());
    if (setupSize(false) != 0) {
      return false;
    }
    FT_Face ftFace = face();
    FT_Int32 flags = (loadGlyphFlags_ & ~FT_LOAD_NO_BITMAP) | FT_LOAD_RENDER;
    if (FT_Load_Glyph(ftFace, glyphID, flags) != 0) {
      return false;
    }
    const FT_Bitmap& bitmap = ftFace->glyph->bitmap;
    if (ftFace->glyph->format != FT_GLYPH_FORMAT_BITMAP ||
        (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_BGRA)) {
      return false;
    }
    const bool bgraSource = bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
    const ColorType dstType = dstInfo.colorType();
    const int rows = std::min(static_cast<int>(bitmap.rows), height);
    const int columns = std::min(static_cast<int>(bitmap.width), width);
    for (int y = 0; y < rows; ++y) {
      const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
      uint8_t* row = dst + static_cast<size_t>(y) * rowBytes;
      for (int x = 0; x < columns; ++x) {
        // Both sides premultiplied: colour bitmaps of FreeType are premultiplied BGRA.
        uint8_t b = 0, g = 0, r = 0, a = 0;
        if (bgraSource) {
          b = src[4 * x];
          g = src[4 * x + 1];
          r = src[4 * x + 2];
          a = src[4 * x + 3];
        } else {
          a = src[x];
        }
        if (dstType == ColorType::Alpha8) {
          row[x] = a;
        } else if (dstType == ColorType::BGRA8888) {
          row[4 * x] = b;
          row[4 * x + 1] = g;
          row[4 * x + 2] = r;
          row[4 * x + 3] = a;
        } else {
          row[4 * x] = r;
          row[4 * x + 1] = g;
          row[4 * x + 2] = b;
          row[4 * x + 3] = a;
        }
      }
    }
    if (dstType != ColorType::Alpha8 && NeedConvertColorSpace(nullptr, dstInfo.colorSpace())) {
      ColorType converted = dstType == ColorType::BGRA8888 ? ColorType::BGRA8888 : ColorType::RGBA8888;
      ConvertColorSpaceInPlace(columns, rows, converted, AlphaType::Premultiplied, rowBytes, nullptr,
                               dstInfo.colorSpace(), dstPixels);
    }
    return true;
  }
  // Outline coverage is one byte a pixel: other layouts would be written as if they were one.
  if (dstInfo.colorType() != ColorType::Alpha8) {
    return false;
  }
  std::lock_guard<std::mutex> lock(ftTypeface_->faceLock());
  FT_Face ftFace = face();
  if (!FT_IS_SCALABLE(ftFace) || setupSize(false) != 0) {
    return false;
  }
  FT_Int32 flags = (loadGlyphFlags_ & ~FT_LOAD_RENDER) | FT_LOAD_NO_BITMAP;
  if (FT_Load_Glyph(ftFace, glyphID, flags) != 0 || ftFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    return false;
  }
  if (fauxBold) {
    emboldenGlyph(ftFace->glyph, glyphID, flags);
  }
  dstInfo.clearPixels(dst);
  FT_Outline* outline = &ftFace->glyph->outline;
  FT_BBox box;
  FT_Outline_Get_CBox(outline, &box);
  FT_Outline_Translate(outline, -(box.xMin & ~63), -(box.yMin & ~63));
  FT_Bitmap target = MakeCoverageBitmap(dst, width, height, rowBytes);
  FT_Raster_Params params = {};
  params.target = &target;
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_CLIP;
  params.clip_box = {0, 0, width, height};
  FT_Outline_Render(ftFace->glyph->library, outline, &params);
  return true;
}

FontMetrics FTScalerContext::onComputeFontMetrics() const {
  FontMetrics metrics;
  std::lock_guard<std::mutex> lock(ftTypeface_->faceLock());
  if (setupSize(false) != 0) {
    return metrics;
  }
  FT_Face ftFace = face();
  const float upem = static_cast<float>(ftTypeface_->unitsPerEmLocked());
  const float s = textSize_;
  float top = 0, ascent = 0, descent = 0, bottom = 0, leading = 0, xMin = 0, xMax = 0;
  float xHeight = 0, capHeight = 0, underlineThickness = 0, underlinePosition = 0;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_OS2));
  if (os2 != nullptr && upem > 0) {
    xHeight = static_cast<float>(os2->sxHeight) / upem * s;
    if (os2->version >= 2 && os2->version != 0xFFFF) {
      capHeight = static_cast<float>(os2->sCapHeight) / upem * s;
    }
  }
  if (FT_IS_SCALABLE(ftFace)) {
    if (upem <= 0) {
      return metrics;
    }
    top = -static_cast<float>(ftFace->bbox.yMax) / upem;
    ascent = -static_cast<float>(ftFace->ascender) / upem;
    descent = -static_cast<float>(ftFace->descender) / upem;
    bottom = -static_cast<float>(ftFace->bbox.yMin) / upem;
    leading = static_cast<float>(ftFace->height - ftFace->ascender + ftFace->descender) / upem;
    xMin = static_cast<float>(ftFace->bbox.xMin) / upem;
    xMax = static_cast<float>(ftFace->bbox.xMax) / upem;
    underlineThickness = static_cast<float>(ftFace->underline_thickness) / upem;
    underlinePosition = -(underlineThickness / 2 + static_cast<float>(ftFace->underline_position) / upem);
    auto outlineTop = [&](FT_ULong code) -> float {
      FT_UInt index = FT_Get_Char_Index(ftFace, code);
      if (index == 0 || FT_Load_Glyph(ftFace, index, loadGlyphFlags_) != 0 ||
          ftFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return 0;
      }
      FT_BBox box;
      FT_Outline_Get_CBox(&ftFace->glyph->outline, &box);
      return static_cast<float>(box.yMax) / 64.0f;
    };
    if (xHeight == 0) {
      xHeight = outlineTop('x');
    }
    if (capHeight == 0) {
      capHeight = outlineTop('H');
    }
  } else if (strikeIndex_ != -1) {
    const FT_Size_Metrics& sizeMetrics = ftFace->size->metrics;
    const float ppem = static_cast<float>(sizeMetrics.y_ppem) * 64.0f;
    if (ppem <= 0) {
      return metrics;
    }
    ascent = -static_cast<float>(sizeMetrics.ascender) / ppem;
    top = ascent;
    descent = -static_cast<float>(sizeMetrics.descender) / ppem;
    bottom = descent;
    leading = static_cast<float>(sizeMetrics.height) / ppem -
              static_cast<float>(sizeMetrics.ascender) / ppem +
              static_cast<float>(sizeMetrics.descender) / ppem;
    xMin = 0;
    xMax = sizeMetrics.x_ppem > 0 ? static_cast<float>(ftFace->available_sizes[strikeIndex_].width) /
                                        static_cast<float>(sizeMetrics.x_ppem)
                                  : 0;
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_POST));
    if (post != nullptr && upem > 0) {
      underlineThickness = static_cast<float>(post->underlineThickness) / upem;
      underlinePosition = -static_cast<float>(post->underlinePosition) / upem;
    }
  } else {
    return metrics;
  }
  metrics.top = top * s;
  metrics.ascent = ascent * s;
  metrics.descent = descent * s;
  metrics.bottom = bottom * s;
  metrics.leading = std::max(0.0f, leading) * s;
  metrics.xMin = xMin * s;
  metrics.xMax = xMax * s;
  metrics.underlineThickness = underlineThickness * s;
  metrics.underlinePosition = underlinePosition * s;
  metrics.xHeight = xHeight != 0 ? xHeight : -ascent * s;
  metrics.capHeight = capHeight != 0 ? capHeight : -ascent * s;
  return metrics;
}

}  // namespace vexa
