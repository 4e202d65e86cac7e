#include "vexa/src/gpu/glyph_shape.h"

#include <cmath>
#include <cstring>

#include "vexa/src/text/typeface.h"

namespace vexa {
namespace {

constexpr float kNearlyZero = 1.0f / 4096.0f;

}  // namespace

std::shared_ptr<Shape> GlyphShape::Make(Font font, uint16_t glyphID) {
  if (glyphID == 0) return nullptr;
  const auto& typeface = font.getTypeface();
  if (typeface == nullptr || !typeface->hasOutlines()) return nullptr;
  return std::make_shared<GlyphShape>(std::move(font), glyphID);
}

UniqueKey GlyphShape::getUniqueKey() const {
  static const UniqueKey kDomain = UniqueKey::Make();
  static const uint32_t kGlyphTag = UniqueID::Next();
  const auto& typeface = font_.getTypeface();
  if (typeface == nullptr) return {};
  const float size = font_.getSize();
  uint32_t sizeBits = 0;
  std::memcpy(&sizeBits, &size, sizeof(sizeBits));
  const uint32_t words[5] = {
      kGlyphTag, typeface->uniqueID(), sizeBits,
      static_cast<uint32_t>(font_.isFauxBold()) * 2 + static_cast<uint32_t>(font_.isFauxItalic()), glyphID_};
  return UniqueKey::Append(kDomain, words, 5);
}

Path GlyphShape::getPath(float resolutionScale) const {
  Path path;
  if (std::fabs(resolutionScale) <= kNearlyZero) return path;
  if (std::fabs(resolutionScale - 1) <= kNearlyZero) {
    if (!font_.getPath(glyphID_, &path)) return {};
    return path;
  }
  if (!font_.makeWithSize(font_.getSize() * resolutionScale).getPath(glyphID_, &path)) return {};
  path.transform(Matrix::MakeScale(1 / resolutionScale, 1 / resolutionScale));
  return path;
}

}  // namespace vexa
