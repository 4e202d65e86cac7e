#include "vexa/src/layers/vectors/color_source.h"

#include <algorithm>

#include "vexa/src/core/shader.h"

namespace vexa {

std::shared_ptr<SolidColorSource> SolidColorSource::Make(const Color& color) {
  return std::shared_ptr<SolidColorSource>(new SolidColorSource(color));
}

std::shared_ptr<Shader> SolidColorSource::getShader() const {
  return Shader::MakeColorShader(color_);
}

void Gradient::setColors(std::vector<Color> colors) {
  if (colors == colors_) return;
  colors_ = std::move(colors);
  invalidateContent();
}

void Gradient::setPositions(std::vector<float> positions) {
  if (positions == positions_) return;
  positions_ = std::move(positions);
  invalidateContent();
}

std::shared_ptr<Shader> Gradient::getShader() const {
  auto shader = onMakeShader();
  if (shader == nullptr || matrix_.isIdentity()) return shader;
  return shader->makeWithMatrix(matrix_);
}

Matrix Gradient::getMatrix(const Rect& bounds) const {
  Matrix matrix = Matrix::MakeScale(std::max(bounds.width(), 0.0625f), std::max(bounds.height(), 0.0625f));
  matrix.postTranslate(bounds.left, bounds.top);
  return matrix;
}

std::shared_ptr<LinearGradient> LinearGradient::Make(const Point& startPoint, const Point& endPoint,
                                                     std::vector<Color> colors,
                                                     std::vector<float> positions) {
  std::shared_ptr<LinearGradient> gradient(new LinearGradient(std::move(colors), std::move(positions)));
  gradient->startPoint_ = startPoint;
  gradient->endPoint_ = endPoint;
  return gradient;
}

std::shared_ptr<Shader> LinearGradient::onMakeShader() const {
  return Shader::MakeLinearGradient(startPoint_, endPoint_, colors_, positions_);
}

std::shared_ptr<RadialGradient> RadialGradient::Make(const Point& center, float radius,
                                                     std::vector<Color> colors,
                                                     std::vector<float> positions) {
  return std::shared_ptr<RadialGradient>(
      new RadialGradient(center, radius, std::move(colors), std::move(positions)));
}

std::shared_ptr<Shader> RadialGradient::onMakeShader() const {
  return Shader::MakeRadialGradient(center_, radius_, colors_, positions_);
}

std::shared_ptr<ConicGradient> ConicGradient::Make(const Point& center, float startAngle, float endAngle,
                                                   std::vector<Color> colors, std::vector<float> positions) {
  std::shared_ptr<ConicGradient> gradient(new ConicGradient(std::move(colors), std::move(positions)));
  gradient->center_ = center;
  gradient->startAngle_ = startAngle;
  gradient->endAngle_ = endAngle;
  return gradient;
}

std::shared_ptr<Shader> ConicGradient::onMakeShader() const {
  return Shader::MakeConicGradient(center_, startAngle_, endAngle_, colors_, positions_);
}

std::shared_ptr<DiamondGradient> DiamondGradient::Make(const Point& center, float radius,
                                                       std::vector<Color> colors,
                                                       std::vector<float> positions) {
  return std::shared_ptr<DiamondGradient>(
      new DiamondGradient(center, radius, std::move(colors), std::move(positions)));
}

std::shared_ptr<Shader> DiamondGradient::onMakeShader() const {
  return Shader::MakeDiamondGradient(center_, radius_, colors_, positions_);
}

}  // namespace vexa
