#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/path.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/size.h"
#include "vexa/src/layers/vectors/vector_element.h"

namespace vexa {

class Shape;
class TextBlob;

// Base of the elements that add one cached shape; every setter drops the cache.
class ShapeElement : public VectorElement {
 public:
  void apply(VectorContext* context) override;

 protected:
  template <typename T>
  void updateShape(T* field, const T& value) {
    if (update(field, value)) shape_ = nullptr;
  }
  virtual std::shared_ptr<Shape> makeShape() const = 0;
  // Where the shape is placed in the context; the shapes are built around their position.
  virtual Point shapePosition() const { return Point::Zero(); }

  std::shared_ptr<Shape> shape_;
};

// An axis-aligned rectangle centred on its position, with one radius per corner.
class Rectangle : public ShapeElement {
 public:
  static std::shared_ptr<Rectangle> Make();

  const Point& position() const { return position_; }
  const Size& size() const { return size_; }
  const std::array<float, 4>& roundness() const { return roundness_; }
  bool reversed() const { return reversed_; }
  void setPosition(const Point& position) { updateShape(&position_, position); }
  void setSize(const Size& size) { updateShape(&size_, size); }
  void setRoundness(float radius) { setRoundness({radius, radius, radius, radius}); }
  void setRoundness(const std::array<float, 4>& radii) { updateShape(&roundness_, radii); }
  void setReversed(bool reversed) { updateShape(&reversed_, reversed); }

  int32_t type() const override { return 0; }

 protected:
  std::shared_ptr<Shape> makeShape() const override;

 private:
  Point position_ = {};
  Size size_ = {100, 100};
  std::array<float, 4> roundness_ = {};
  bool reversed_ = false;
};

class Ellipse : public ShapeElement {
 public:
  static std::shared_ptr<Ellipse> Make();

  const Point& position() const { return position_; }
  const Size& size() const { return size_; }
  bool reversed() const { return reversed_; }
  void setPosition(const Point& position) { updateShape(&position_, position); }
  void setSize(const Size& size) { updateShape(&size_, size); }
  void setReversed(bool reversed) { updateShape(&reversed_, reversed); }

  int32_t type() const override { return 1; }

 protected:
  std::shared_ptr<Shape> makeShape() const override;

 private:
  Point position_ = {};
  Size size_ = {100, 100};
  bool reversed_ = false;
};

// A star (type 0) or regular polygon (type 1) centred on its position; the first point lies at
// `rotation` degrees from straight up. A fractional point count draws a partial last point. The
// path is built on demand; the bounds are the square around the outer radius.
class Polystar : public ShapeElement {
 public:
  struct Values {
    Point position = {};
    int32_t polystarType = 0;
    float pointCount = 5;
    float rotation = 0;
    float outerRadius = 100;
    float outerRoundness = 0;
    float innerRadius = 50;
    float innerRoundness = 0;
    bool reversed = false;
  };

  // Point counts above this are drawn with this many points (a count is turned into an integer,
  // and documents may hold any float).
  static constexpr float kMaxPointCount = 10000;

  static std::shared_ptr<Polystar> Make();
  // The outline of the values (radii raised to at least 0.005); none for a count that is not a
  // positive number.
  static Path MakePath(const Values& values);

  const Values& values() const { return values_; }
  void setPosition(const Point& position) { updateShape(&values_.position, position); }
  void setPolystarType(int32_t type) { updateShape(&values_.polystarType, type); }
  void setPointCount(float count) { updateShape(&values_.pointCount, count); }
  void setRotation(float degrees) { updateShape(&values_.rotation, degrees); }
  void setOuterRadius(float radius) { updateShape(&values_.outerRadius, radius); }
  void setOuterRoundness(float roundness) { updateShape(&values_.outerRoundness, roundness); }
  void setInnerRadius(float radius) { updateShape(&values_.innerRadius, radius); }
  void setInnerRoundness(float roundness) { updateShape(&values_.innerRoundness, roundness); }
  void setReversed(bool reversed) { updateShape(&values_.reversed, reversed); }

  int32_t type() const override { return 2; }

 protected:
  std::shared_ptr<Shape> makeShape() const override;

 private:
  Values values_;
};

// One path placed at a position, optionally reversed.
class ShapePath : public ShapeElement {
 public:
  static std::shared_ptr<ShapePath> Make();

  const Point& position() const { return position_; }
  const Path& path() const { return path_; }
  bool reversed() const { return reversed_; }
  // The position is applied when the element runs, so the cached shape stays.
  void setPosition(const Point& position) { update(&position_, position); }
  void setPath(Path path);
  void setReversed(bool reversed) { updateShape(&reversed_, reversed); }

  int32_t type() const override { return 3; }

 protected:
  std::shared_ptr<Shape> makeShape() const override;
  Point shapePosition() const override { return position_; }

 private:
  Point position_ = {};
  Path path_;
  bool reversed_ = false;
};

// One shaped text blob, with an optional anchor offset per glyph for per-glyph modifiers.
class Text : public VectorElement {
 public:
  // Null without a blob. An anchor list that is not empty and does not have one entry per glyph
  // is cut or padded with (0, 0), with a message.
  static std::shared_ptr<Text> Make(std::shared_ptr<TextBlob> textBlob, std::vector<Point> anchors = {});

  const std::shared_ptr<TextBlob>& textBlob() const { return textBlob_; }
  const std::vector<Point>& anchors() const { return anchors_; }
  const Point& position() const { return position_; }
  // A null blob changes nothing.
  void setTextBlob(std::shared_ptr<TextBlob> textBlob, std::vector<Point> anchors = {});
  void setPosition(const Point& position) { update(&position_, position); }

  int32_t type() const override { return 11; }
  void apply(VectorContext* context) override;

 private:
  Text() = default;
  std::shared_ptr<TextBlob> textBlob_;
  std::vector<Point> anchors_;
  Point position_ = {};
};

}  // namespace vexa
