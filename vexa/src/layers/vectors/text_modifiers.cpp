#include "vexa/src/layers/vectors/text_modifiers.h"

#include <algorithm>
#include <cmath>

#include "vexa/src/core/path_measure.h"
#include "vexa/src/layers/vectors/text_selector.h"
#include "vexa/src/layers/vectors/vector_group.h"

namespace vexa {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// 1 for values at or above 0, -1 below (and for NaN).
float Sign(float value) {
  return value >= 0 ? 1.0f : -1.0f;
}

// Lays `color` over `target` with coverage t; the override alpha grows to (1 - v) t + v.
void BlendOverride(Color* target, const Color& color, float t) {
  if (!(t > 0)) return;
  const float v = target->alpha;
  const float w = (1 - v) * t + v;
  if (t >= 1) {
    *target = {color.red, color.green, color.blue, w};
    return;
  }
  target->red = (target->red * v * (1 - t) + color.red * t) / w;
  target->green = (target->green * v * (1 - t) + color.green * t) / w;
  target->blue = (target->blue * v * (1 - t) + color.blue * t) / w;
  target->alpha = w;
}

}  // namespace

std::shared_ptr<TextModifier> TextModifier::Make() {
  return std::shared_ptr<TextModifier>(new TextModifier());
}

void TextModifier::setSelectors(std::vector<std::shared_ptr<TextSelector>> selectors) {
  for (Layer* owner : owners_) {
    for (const auto& selector : selectors_) {
      if (selector != nullptr) selector->detachFromLayer(owner);
    }
    for (const auto& selector : selectors) {
      if (selector != nullptr) selector->attachToLayer(owner);
    }
  }
  selectors_ = std::move(selectors);
  invalidateContent();
}

void TextModifier::attachToLayer(Layer* layer) {
  VectorElement::attachToLayer(layer);
  for (const auto& selector : selectors_) {
    if (selector != nullptr) selector->attachToLayer(layer);
  }
}

void TextModifier::detachFromLayer(Layer* layer) {
  for (const auto& selector : selectors_) {
    if (selector != nullptr) selector->detachFromLayer(layer);
  }
  VectorElement::detachFromLayer(layer);
}

float TextModifier::factor(size_t index, size_t count) const {
  if (selectors_.empty()) return 1;
  float f = 0;
  bool first = true;
  for (const auto& selector : selectors_) {
    if (selector == nullptr) continue;
    const float d = selector->value(index, count);
    if (first) {
      f = selector->mode() == SelectorMode::Subtract ? Sign(d) - d : d;
      first = false;
      continue;
    }
    switch (selector->mode()) {
      case SelectorMode::Add:
        f += d;
        break;
      case SelectorMode::Subtract:
        f *= Sign(d) - d;
        break;
      case SelectorMode::Intersect:
        f *= d;
        break;
      case SelectorMode::Min:
        f = std::min(d, f);
        break;
      case SelectorMode::Max:
        f = std::max(d, f);
        break;
      case SelectorMode::Difference:
        f = std::fabs(f - d);
        break;
    }
  }
  if (first) return 1;
  return std::clamp(f, -1.0f, 1.0f);
}

void TextModifier::modify(StyledGlyph* glyph, float f) const {
  const Point center = {anchor_.x * f + glyph->anchor.x, anchor_.y * f + glyph->anchor.y};
  Matrix matrix = Matrix::MakeTrans(-center.x, -center.y);
  matrix.postScale((scale_.x - 1) * f + 1, (scale_.y - 1) * f + 1);
  if (skew_ != 0) {
    const float k = -skew_ * f * kDegreesToRadians;
    const float a = skewAxis_ * kDegreesToRadians;
    if (k != 0 || a != 0) PostSkewAboutAxis(&matrix, k, a);
  }
  matrix.postRotate(rotation_ * f);
  matrix.postTranslate(center.x, center.y);
  matrix.postTranslate(position_.x * f, position_.y * f);
  glyph->matrix.preConcat(matrix);

  const float m = std::fabs(f);
  glyph->alpha *= std::max((alpha_ - 1) * m + 1, 0.0f);
  if (fillColor_) BlendOverride(&glyph->fillColor, *fillColor_, fillColor_->alpha * m);
  if (strokeColor_) BlendOverride(&glyph->strokeColor, *strokeColor_, strokeColor_->alpha * m);
  if (strokeWidth_) {
    const float w0 = glyph->strokeWidthFactor;
    const float w = (1 - w0) * m + w0;
    if (w > 0) {
      glyph->strokeWidth += m * (*strokeWidth_ - glyph->strokeWidth) / w;
      glyph->strokeWidthFactor = w;
    }
  }
}

void TextModifier::apply(VectorContext* context) {
  auto geometries = context->getGlyphGeometries();
  size_t count = 0;
  for (Geometry* geometry : geometries) count += geometry->glyphs.size();
  if (count == 0) return;
  size_t index = 0;
  for (Geometry* geometry : geometries) {
    for (auto& glyph : geometry->glyphs) {
      const float f = factor(index++, count);
      if (f != 0) modify(&glyph, f);
    }
    geometry->glyphRuns.clear();
  }
}

std::shared_ptr<TextPath> TextPath::Make() {
  return std::shared_ptr<TextPath>(new TextPath());
}

void TextPath::setPath(Path path) {
  if (path == path_) return;
  path_ = std::move(path);
  invalidateContent();
}

void TextPath::apply(VectorContext* context) {
  if (path_.isEmpty()) return;
  auto measure = PathMeasure::MakeFrom(path_);
  if (measure == nullptr) return;
  const float length = measure->getLength();
  if (!(length > 0)) return;
  const bool closed = measure->isClosed();

  // The point and unit tangent at distance d, continued along the end tangents past the ends of
  // an open contour.
  auto positionAt = [&](float d, Point* position, Point* tangent) {
    if (reversed_) d = length - d;
    if (closed && (d < 0 || d > length)) d = std::fmod(std::fmod(d, length) + length, length);
    if (d >= 0 && d <= length) return measure->getPosTan(d, position, tangent);
    if (d < 0) {
      if (!measure->getPosTan(0, position, tangent)) return false;
      *position += *tangent * d;
      return true;
    }
    if (d > length) {
      if (!measure->getPosTan(length, position, tangent)) return false;
      *position += *tangent * (d - length);
      return true;
    }
    return false;
  };

  // Moves the glyph so that, drawn under its geometry's matrix, its anchor lands on target.
  auto place = [&](StyledGlyph* glyph, const Point& target, const Point& tangent, float c, float s,
                   const Matrix& geometryInverse) {
    Matrix linear = glyph->matrix;
    linear.setTranslateX(0);
    linear.setTranslateY(0);
    const Point a = linear.mapXY(glyph->anchor.x, glyph->anchor.y);
    Point offset = target - a;
    if (perpendicular_) {
      const Point t = reversed_ ? -tangent : tangent;
      Matrix rotation;
      rotation.setSinCos(t.y * c - t.x * s, t.x * c + t.y * s);
      linear.postConcat(rotation);
      offset = target - rotation.mapXY(a.x, a.y);
    }
    linear.postTranslate(offset.x, offset.y);
    linear.postConcat(geometryInverse);
    glyph->matrix = linear;
  };

  auto geometries = context->getGlyphGeometries();
  std::vector<Matrix> inverses;
  inverses.reserve(geometries.size());
  for (Geometry* geometry : geometries) {
    Matrix inverse = Matrix::I();
    if (!geometry->matrix.isIdentity() && !geometry->matrix.invert(&inverse)) inverse = Matrix::I();
    inverses.push_back(inverse);
  }

  if (!forceAlignment_) {
    const float theta = baselineAngle_ * 3.14159265358979323846f / 180;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    for (size_t g = 0; g < geometries.size(); ++g) {
      Geometry* geometry = geometries[g];
      for (auto& glyph : geometry->glyphs) {
        Point p = glyph.matrix.mapXY(glyph.anchor.x, glyph.anchor.y);
        p = geometry->matrix.mapXY(p.x, p.y);
        const Point d = p - baselineOrigin_;
        const float distance = d.x * c + d.y * s + firstMargin_;
        const float height = d.y * c - d.x * s;
        Point position;
        Point tangent;
        if (!positionAt(distance, &position, &tangent)) continue;
        const Point target = position + Point{-tangent.y, tangent.x} * height;
        place(&glyph, target, tangent, c, s, inverses[g]);
      }
      geometry->glyphRuns.clear();
    }
    return;
  }

  float advances = 0;
  size_t count = 0;
  for (Geometry* geometry : geometries) {
    for (const auto& glyph : geometry->glyphs) advances += glyph.font.getAdvance(glyph.glyphID);
    count += geometry->glyphs.size();
  }
  if (count == 0) return;
  const float spacing = count > 1 && advances > 0
                            ? (length + lastMargin_ - firstMargin_ - advances) / static_cast<float>(count - 1)
                            : 0.0f;
  float accumulated = 0;
  size_t k = 0;
  for (size_t g = 0; g < geometries.size(); ++g) {
    Geometry* geometry = geometries[g];
    for (auto& glyph : geometry->glyphs) {
      const float advance = glyph.font.getAdvance(glyph.glyphID);
      const float distance = advance / 2 + firstMargin_ + accumulated + spacing * static_cast<float>(k);
      Point position;
      Point tangent;
      if (positionAt(distance, &position, &tangent)) place(&glyph, position, tangent, 1, 0, inverses[g]);
      accumulated += advance;
      ++k;
    }
    geometry->glyphRuns.clear();
  }
}

}  // namespace vexa
