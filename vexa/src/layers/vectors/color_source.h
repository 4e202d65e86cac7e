#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/layers/vectors/vector_element.h"

namespace vexa {

class Shader;

// The paint of a fill or stroke style: a shader, and whether that shader is laid out in the unit
// square of each geometry's bounds. A change invalidates every layer the owning style is on.
class ColorSource : public ContentProperty {
 public:
  static constexpr int32_t kGradientKind = 0;
  static constexpr int32_t kImageKind = 1;
  static constexpr int32_t kSolidKind = 2;

  // Null when nothing can be drawn.
  virtual std::shared_ptr<Shader> getShader() const = 0;
  virtual bool fitsToGeometry() const = 0;
  // Places the unit square (or, for images, the image) on bounds.
  virtual Matrix getMatrix(const Rect& bounds) const = 0;
  virtual int32_t kind() const = 0;
};

// One solid colour.
class SolidColorSource : public ColorSource {
 public:
  static std::shared_ptr<SolidColorSource> Make(const Color& color);

  const Color& color() const { return color_; }
  void setColor(const Color& color) { update(&color_, color); }

  std::shared_ptr<Shader> getShader() const override;
  bool fitsToGeometry() const override { return false; }
  Matrix getMatrix(const Rect&) const override { return Matrix::I(); }
  int32_t kind() const override { return kSolidKind; }

 private:
  explicit SolidColorSource(const Color& color) : color_(color) {}
  Color color_;
};

// Colours at positions along a gradient geometry, under a matrix. Fitted to each geometry's
// bounds unless told otherwise.
class Gradient : public ColorSource {
 public:
  const std::vector<Color>& colors() const { return colors_; }
  const std::vector<float>& positions() const { return positions_; }
  const Matrix& matrix() const { return matrix_; }
  void setColors(std::vector<Color> colors);
  void setPositions(std::vector<float> positions);
  void setMatrix(const Matrix& matrix) { update(&matrix_, matrix); }
  void setFitsToGeometry(bool value) { update(&fitsToGeometry_, value); }

  std::shared_ptr<Shader> getShader() const override;
  bool fitsToGeometry() const override { return fitsToGeometry_; }
  // The unit square scaled onto bounds, neither side below 1/16.
  Matrix getMatrix(const Rect& bounds) const override;
  int32_t kind() const override { return kGradientKind; }
  virtual int32_t gradientType() const = 0;

 protected:
  Gradient(std::vector<Color> colors, std::vector<float> positions)
      : colors_(std::move(colors)), positions_(std::move(positions)) {}
  // The shader without the matrix.
  virtual std::shared_ptr<Shader> onMakeShader() const = 0;

  std::vector<Color> colors_;
  std::vector<float> positions_;
  Matrix matrix_;
  bool fitsToGeometry_ = true;
};

class LinearGradient : public Gradient {
 public:
  static std::shared_ptr<LinearGradient> Make(const Point& startPoint, const Point& endPoint,
                                              std::vector<Color> colors, std::vector<float> positions);
  const Point& startPoint() const { return startPoint_; }
  const Point& endPoint() const { return endPoint_; }
  void setStartPoint(const Point& point) { update(&startPoint_, point); }
  void setEndPoint(const Point& point) { update(&endPoint_, point); }
  int32_t gradientType() const override { return 1; }

 protected:
  std::shared_ptr<Shader> onMakeShader() const override;

 private:
  using Gradient::Gradient;
  Point startPoint_;
  Point endPoint_;
};

// A gradient about a centre, out to a radius.
class CenteredGradient : public Gradient {
 public:
  const Point& center() const { return center_; }
  float radius() const { return radius_; }
  void setCenter(const Point& center) { update(&center_, center); }
  void setRadius(float radius) { update(&radius_, radius); }

 protected:
  CenteredGradient(const Point& center, float radius, std::vector<Color> colors, std::vector<float> positions)
      : Gradient(std::move(colors), std::move(positions)), center_(center), radius_(radius) {}

  Point center_;
  float radius_ = 0;
};

// Circles about the centre.
class RadialGradient : public CenteredGradient {
 public:
  static std::shared_ptr<RadialGradient> Make(const Point& center, float radius, std::vector<Color> colors,
                                              std::vector<float> positions);
  int32_t gradientType() const override { return 2; }

 protected:
  std::shared_ptr<Shader> onMakeShader() const override;

 private:
  using CenteredGradient::CenteredGradient;
};

// Angles in degrees.
class ConicGradient : public Gradient {
 public:
  static std::shared_ptr<ConicGradient> Make(const Point& center, float startAngle, float endAngle,
                                             std::vector<Color> colors, std::vector<float> positions);
  const Point& center() const { return center_; }
  float startAngle() const { return startAngle_; }
  float endAngle() const { return endAngle_; }
  void setCenter(const Point& center) { update(&center_, center); }
  void setStartAngle(float angle) { update(&startAngle_, angle); }
  void setEndAngle(float angle) { update(&endAngle_, angle); }
  int32_t gradientType() const override { return 3; }

 protected:
  std::shared_ptr<Shader> onMakeShader() const override;

 private:
  using Gradient::Gradient;
  Point center_;
  float startAngle_ = 0;
  float endAngle_ = 0;
};

// Squares turned by 45 degrees about the centre, their corners `radius` away.
class DiamondGradient : public CenteredGradient {
 public:
  static std::shared_ptr<DiamondGradient> Make(const Point& center, float radius, std::vector<Color> colors,
                                               std::vector<float> positions);
  int32_t gradientType() const override { return 4; }

 protected:
  std::shared_ptr<Shader> onMakeShader() const override;

 private:
  using CenteredGradient::CenteredGradient;
};

}  // namespace vexa
