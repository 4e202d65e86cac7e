#include "vexa/src/layers/vectors/shape_elements.h"

#include <algorithm>
#include <cmath>

#include "vexa/src/core/print_error.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/text_blob.h"
#include "vexa/src/text/custom_typeface.h"

namespace vexa {
namespace {

constexpr float kMinExtent = 0.005f;
constexpr float kPi = 3.14159265358979323846f;

Rect CenteredRect(const Point& center, const Size& size) {
  const float width = std::max(size.width, kMinExtent);
  const float height = std::max(size.height, kMinExtent);
  return Rect::MakeXYWH(center.x - width / 2, center.y - height / 2, width, height);
}

// The radius vector at `angle` turned by +90 degrees.
Point Turned(float angle, float radius) {
  return {-std::sin(angle) * radius, std::cos(angle) * radius};
}

Point PointAt(const Point& center, float angle, float radius) {
  return {center.x + std::cos(angle) * radius, center.y + std::sin(angle) * radius};
}

// Appends the segment from the point at (fromAngle, fromRadius) to the one at (toAngle,
// toRadius): a line, or a cubic whose handles follow the circle by the roundness at each end.
void AddSegment(Path* path, const Point& center, float fromAngle, float fromRadius, float fromRoundness,
                float toAngle, float toRadius, float toRoundness, float handleScale) {
  const Point to = PointAt(center, toAngle, toRadius);
  if (fromRoundness == 0 && toRoundness == 0) {
    path->lineTo(to);
    return;
  }
  const Point from = PointAt(center, fromAngle, fromRadius);
  const Point c1 = from + Turned(fromAngle, fromRadius) * (fromRoundness * handleScale);
  const Point c2 = to - Turned(toAngle, toRadius) * (toRoundness * handleScale);
  path->cubicTo(c1, c2, to);
}

class PolystarPathProvider final : public PathProvider {
 public:
  explicit PolystarPathProvider(const Polystar::Values& values) : values_(values) {}
  Path getPath() const override { return Polystar::MakePath(values_); }
  Rect getBounds() const override {
    const float r = std::max(values_.outerRadius, kMinExtent);
    return Rect::MakeLTRB(values_.position.x - r, values_.position.y - r, values_.position.x + r,
                          values_.position.y + r);
  }

 private:
  Polystar::Values values_;
};

size_t CountGlyphs(const TextBlob& blob) {
  size_t count = 0;
  for (GlyphRunIterator it(&blob); !it.done(); it.next()) count += it.run().glyphCount;
  return count;
}

void CheckAnchors(const TextBlob& blob, std::vector<Point>* anchors, const char* caller) {
  if (anchors->empty()) return;
  const size_t glyphs = CountGlyphs(blob);
  if (anchors->size() == glyphs) return;
  PrintError("%s: anchors size (%zu) does not match glyph count (%zu)", caller, anchors->size(), glyphs);
  anchors->resize(glyphs, Point::Zero());
}

}  // namespace

void ShapeElement::apply(VectorContext* context) {
  if (shape_ == nullptr) shape_ = makeShape();
  if (shape_ == nullptr) return;
  const Point position = shapePosition();
  if (position.isZero()) {
    context->addShape(shape_);
  } else {
    context->addShape(shape_, position);
  }
}

std::shared_ptr<Rectangle> Rectangle::Make() {
  return std::shared_ptr<Rectangle>(new Rectangle());
}

std::shared_ptr<Shape> Rectangle::makeShape() const {
  const Point radii[4] = {{roundness_[0], roundness_[0]},
                          {roundness_[1], roundness_[1]},
                          {roundness_[2], roundness_[2]},
                          {roundness_[3], roundness_[3]}};
  Path path;
  path.addRoundRect(CenteredRect(position_, size_), radii, reversed_, 2);
  return Shape::MakeFrom(std::move(path));
}

std::shared_ptr<Ellipse> Ellipse::Make() {
  return std::shared_ptr<Ellipse>(new Ellipse());
}

std::shared_ptr<Shape> Ellipse::makeShape() const {
  Path path;
  path.addOval(CenteredRect(position_, size_), reversed_, 0);
  return Shape::MakeFrom(std::move(path));
}

std::shared_ptr<Polystar> Polystar::Make() {
  return std::shared_ptr<Polystar>(new Polystar());
}

std::shared_ptr<Shape> Polystar::makeShape() const {
  return Shape::MakeFrom(std::make_shared<PolystarPathProvider>(values_));
}

Path Polystar::MakePath(const Values& values) {
  Path path;
  if (!(values.pointCount > 0)) return path;
  const float count = std::min(values.pointCount, kMaxPointCount);
  const Point& center = values.position;
  const float outer = std::max(values.outerRadius, kMinExtent);
  const float inner = std::max(values.innerRadius, kMinExtent);
  float angle = (values.rotation - 90) * kPi / 180;
  if (values.polystarType == 1) {
    const int n = static_cast<int>(std::floor(count));
    path.moveTo(PointAt(center, angle, outer));
    if (n < 1) return path;
    float step = 2 * kPi / static_cast<float>(n);
    if (values.reversed) step = -step;
    for (int i = 1; i <= n; ++i) {
      const float next = angle + step;
      AddSegment(&path, center, angle, outer, values.outerRoundness, next, outer, values.outerRoundness,
                 step / 4);
      angle = next;
    }
    path.close();
    return path;
  }
  const float fraction = count - std::floor(count);
  const int points = static_cast<int>(std::ceil(count));
  const int segments = 2 * points;
  float halfStep = kPi / count;
  if (values.reversed) halfStep = -halfStep;
  int partial = -1;
  if (fraction != 0) {
    angle -= 2 * fraction * kPi / count;
    partial = values.reversed ? segments - 3 : 1;
  }
  const float startAngle = angle;
  float radius = outer;
  float roundness = values.outerRoundness;
  path.moveTo(PointAt(center, angle, radius));
  for (int k = 0; k < segments; ++k) {
    const bool toOuter = k % 2 == 1;
    float step = halfStep;
    float nextRadius = toOuter ? outer : inner;
    if (partial >= 0 && (k == partial || k == partial + 1)) {
      step = fraction * halfStep;
      if (toOuter) nextRadius = inner + (outer - inner) * fraction;
    }
    const float nextRoundness = toOuter ? values.outerRoundness : values.innerRoundness;
    float next = angle + step;
    if (k == segments - 1) {
      next = startAngle;
      nextRadius = outer;
    }
    AddSegment(&path, center, angle, radius, roundness, next, nextRadius, nextRoundness, step / 2);
    angle = angle + step;
    radius = nextRadius;
    roundness = nextRoundness;
  }
  path.close();
  return path;
}

std::shared_ptr<ShapePath> ShapePath::Make() {
  return std::shared_ptr<ShapePath>(new ShapePath());
}

void ShapePath::setPath(Path path) {
  if (path == path_) return;
  path_ = std::move(path);
  shape_ = nullptr;
  invalidateContent();
}

std::shared_ptr<Shape> ShapePath::makeShape() const {
  auto shape = Shape::MakeFrom(path_);
  return reversed_ ? Shape::ApplyReverse(std::move(shape)) : shape;
}

std::shared_ptr<Text> Text::Make(std::shared_ptr<TextBlob> textBlob, std::vector<Point> anchors) {
  if (textBlob == nullptr) return nullptr;
  CheckAnchors(*textBlob, &anchors, "Text::Make");
  std::shared_ptr<Text> text(new Text());
  text->textBlob_ = std::move(textBlob);
  text->anchors_ = std::move(anchors);
  return text;
}

void Text::setTextBlob(std::shared_ptr<TextBlob> textBlob, std::vector<Point> anchors) {
  if (textBlob == nullptr) return;
  CheckAnchors(*textBlob, &anchors, "Text::setTextBlob");
  textBlob_ = std::move(textBlob);
  anchors_ = std::move(anchors);
  invalidateContent();
}

void Text::apply(VectorContext* context) {
  if (textBlob_ != nullptr) context->addTextBlob(textBlob_, position_, anchors_);
}

}  // namespace vexa
