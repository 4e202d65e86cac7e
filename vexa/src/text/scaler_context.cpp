#include "vexa/src/text/scaler_context.h"

#include "vexa/src/core/path.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/text/typeface.h"

namespace vexa {

float FauxBoldScale(float textSize) {
  constexpr float kStdFakeBoldInterpKeys[] = {9.f, 36.f};
  constexpr float kStdFakeBoldInterpValues[] = {1.f / 24.f, 1.f / 32.f};
  if (textSize <= kStdFakeBoldInterpKeys[0]) {
    return kStdFakeBoldInterpValues[0];
  }
  if (textSize > kStdFakeBoldInterpKeys[1]) {
    return kStdFakeBoldInterpValues[1];
  }
  float t = (textSize - kStdFakeBoldInterpKeys[0]) / (kStdFakeBoldInterpKeys[1] - kStdFakeBoldInterpKeys[0]);
  return kStdFakeBoldInterpValues[0] + t * (kStdFakeBoldInterpValues[1] - kStdFakeBoldInterpValues[0]);
}

std::shared_ptr<ScalerContext> ScalerContext::Make(const std::shared_ptr<Typeface>& typeface, float size) {
  if (typeface == nullptr) {
    return MakeEmpty(size);
  }
  return typeface->getScalerContext(size);
}

std::shared_ptr<ScalerContext> ScalerContext::MakeEmpty(float size) {
  if (size < 0) {
    size = 0;
  }
  if (size == 0) {
    static const auto zero = std::make_shared<ScalerContext>(nullptr, 0.0f);
    return zero;
  }
  return std::make_shared<ScalerContext>(nullptr, size);
}

ScalerContext::ScalerContext(std::shared_ptr<Typeface> typeface, float size)
    : typeface_(std::move(typeface)), size_(size) {}

ScalerContext::~ScalerContext() = default;

Rect ScalerContext::getBounds(GlyphID, bool, bool) const {
  return {};
}

float ScalerContext::getAdvance(GlyphID, bool) const {
  return 0;
}

Point ScalerContext::getVerticalOffset(GlyphID) const {
  return {};
}

bool ScalerContext::generatePath(GlyphID, bool, bool, Path*) const {
  return false;
}

Rect ScalerContext::getImageTransform(GlyphID, bool, const Stroke*, Matrix*) const {
  return {};
}

bool ScalerContext::readPixels(GlyphID, bool, const Stroke*, const ImageInfo&, void*) const {
  return false;
}

const FontMetrics& ScalerContext::getFontMetrics() const {
  std::call_once(metricsOnce_, [this] { metrics_ = onComputeFontMetrics(); });
  return metrics_;
}

}  // namespace vexa
