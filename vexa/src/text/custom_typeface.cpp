#include "vexa/src/text/custom_typeface.h"

#include "vexa/src/codec/image_codec.h"
#include "vexa/src/core/stream.h"
#include "vexa/src/core/unique_id.h"
#include "vexa/src/text/custom_scaler_context.h"

namespace vexa {

CustomTypefaceBuilder::CustomTypefaceBuilder(int unitsPerEm)
    : unitsPerEm_(unitsPerEm < 2 ? 1 : unitsPerEm), builderID_(UniqueID::Next()) {}

uint16_t PathTypefaceBuilder::addGlyph(const Path& path, float advance) {
  return addGlyph(std::make_shared<StaticPathProvider>(path), advance);
}

uint16_t PathTypefaceBuilder::addGlyph(std::shared_ptr<PathProvider> provider, float advance) {
  if (glyphRecords_.size() >= kMaxGlyphs) {
    return 0;
  }
  if (provider != nullptr) {
    fontBounds_.join(provider->getBounds());
  }
  glyphRecords_.push_back({std::move(provider), advance});
  return static_cast<uint16_t>(glyphRecords_.size());
}

std::shared_ptr<Typeface> PathTypefaceBuilder::detach() const {
  if (glyphRecords_.empty()) {
    return nullptr;
  }
  return std::shared_ptr<Typeface>(new PathTypeface(*this, glyphRecords_));
}

uint16_t ImageTypefaceBuilder::addGlyph(std::shared_ptr<ImageCodec> image, const Point& offset,
                                        float advance) {
  if (glyphRecords_.size() >= kMaxGlyphs) {
    return 0;
  }
  if (image != nullptr) {
    fontBounds_.join(Rect::MakeXYWH(offset.x, offset.y, static_cast<float>(image->width()),
                                    static_cast<float>(image->height())));
  }
  auto record = std::make_shared<ImageGlyphRecord>();
  record->image = std::move(image);
  record->offset = offset;
  record->advance = advance;
  glyphRecords_.push_back(std::move(record));
  return static_cast<uint16_t>(glyphRecords_.size());
}

std::shared_ptr<Typeface> ImageTypefaceBuilder::detach() const {
  if (glyphRecords_.empty()) {
    return nullptr;
  }
  return std::shared_ptr<Typeface>(new ImageTypeface(*this, glyphRecords_));
}

CustomTypeface::CustomTypeface(const CustomTypefaceBuilder& builder)
    : builderID_(builder.builderID()),
      uniqueID_(UniqueID::Next()),
      fontFamily_(builder.fontFamily()),
      fontStyle_(builder.fontStyle()),
      fontMetrics_(builder.fontMetrics()),
      fontBounds_(builder.fontBounds()),
      unitsPerEm_(builder.unitsPerEm()) {}

std::unique_ptr<Stream> CustomTypeface::openStream() const {
  return nullptr;
}

bool CustomTypeface::onComputeBounds(Rect* bounds) const {
  auto upem = static_cast<float>(unitsPerEm_);
  *bounds = Rect::MakeLTRB(fontBounds_.left / upem, fontBounds_.top / upem, fontBounds_.right / upem,
                           fontBounds_.bottom / upem);
  return true;
}

const PathGlyphRecord* PathTypeface::getGlyphRecord(uint16_t glyphID) const {
  if (glyphID == 0 || glyphID > glyphRecords_.size()) {
    return nullptr;
  }
  return &glyphRecords_[glyphID - 1];
}

std::shared_ptr<ScalerContext> PathTypeface::onCreateScalerContext(float size) const {
  auto self = std::static_pointer_cast<PathTypeface>(sharedThis());
  return self ? std::make_shared<PathScalerContext>(std::move(self), size) : nullptr;
}

const ImageGlyphRecord* ImageTypeface::getGlyphRecord(uint16_t glyphID) const {
  if (glyphID == 0 || glyphID > glyphRecords_.size()) {
    return nullptr;
  }
  return glyphRecords_[glyphID - 1].get();
}

std::shared_ptr<ScalerContext> ImageTypeface::onCreateScalerContext(float size) const {
  auto self = std::static_pointer_cast<ImageTypeface>(sharedThis());
  return self ? std::make_shared<ImageScalerContext>(std::move(self), size) : nullptr;
}

}  // namespace vexa
