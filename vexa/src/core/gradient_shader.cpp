#include "vexa/src/core/gradient_shader.h"

#include <algorithm>
#include <cmath>

#include "vexa/src/core/color_space.h"
#include "vexa/src/core/color_space_xform_steps.h"
#include "vexa/src/gpu/clamped_gradient_effect.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/global_cache.h"
#include "vexa/src/gpu/gradient_colorizer.h"
#include "vexa/src/gpu/gradient_layout.h"
#include "vexa/src/gpu/unrolled_binary_gradient_colorizer.h"

namespace vexa {
namespace {

constexpr float kDegenerateTolerance = 1.0f / 32768.0f;
constexpr float kSqrt2 = 1.41421356f;

bool IsFinite(const Point& p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

// Whether the stops can make a gradient: colours present, positions empty or one per colour, and
// every value finite.
bool ValidStops(const std::vector<Color>& colors, const std::vector<float>& positions) {
  if (colors.empty()) return false;
  if (!positions.empty() && positions.size() != colors.size()) return false;
  for (const auto& c : colors) {
    if (!std::isfinite(c.red) || !std::isfinite(c.green) || !std::isfinite(c.blue) ||
        !std::isfinite(c.alpha)) {
      return false;
    }
  }
  return std::all_of(positions.begin(), positions.end(), [](float p) { return std::isfinite(p); });
}

bool NearlyEqual(float a, float b) {
  return std::fabs(a - b) <= GradientShader::kHardStopTolerance;
}

}  // namespace

GradientShader::GradientShader(const std::vector<Color>& colors, const std::vector<float>& positions,
                               const Matrix& matrix)
    : matrix_(matrix) {
  const size_t count = colors.size();
  const bool dummyFirst = !positions.empty() && positions.front() != 0.0f;
  const bool dummyLast = !positions.empty() && positions.back() != 1.0f;
  colors_.reserve(count + 2);
  if (dummyFirst) colors_.push_back(colors.front());
  colors_.insert(colors_.end(), colors.begin(), colors.end());
  if (dummyLast) colors_.push_back(colors.back());
  if (positions.empty()) {
    for (size_t i = 0; i < count; ++i) {
      positions_.push_back(count == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(count - 1));
    }
  } else {
    if (dummyFirst) positions_.push_back(0.0f);
    float previous = 0.0f;
    for (float p : positions) {
      previous = std::clamp(p, previous, 1.0f);
      positions_.push_back(previous);
    }
    if (dummyLast) positions_.push_back(1.0f);
  }
  colorsAreOpaque_ =
      std::all_of(colors_.begin(), colors_.end(), [](const Color& c) { return c.alpha == 1.0f; });
}

void GradientShader::fillInfo(GradientInfo* info) const {
  info->colors = colors_;
  info->positions = positions_;
}

FragmentProcessor* GradientShader::asFragmentProcessor(
    const FPArgs& args, const Matrix* uvMatrix, const std::shared_ptr<ColorSpace>& dstColorSpace) const {
  if (args.context == nullptr) return nullptr;
  auto* allocator = args.context->drawingAllocator();
  Matrix m = matrix_;
  if (uvMatrix != nullptr) m.preConcat(*uvMatrix);
  auto* layout = makeLayout(allocator, m);
  if (layout == nullptr) return nullptr;
  std::vector<Color> colors = colors_;
  if (NeedConvertColorSpace(ColorSpace::MakeSRGB(), dstColorSpace)) {
    ColorSpaceXformSteps steps(nullptr, AlphaType::Unpremultiplied, dstColorSpace.get(),
                               AlphaType::Unpremultiplied);
    for (auto& c : colors) {
      float rgba[4] = {c.red, c.green, c.blue, c.alpha};
      steps.apply(rgba);
      c = {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
  }
  const int n = static_cast<int>(colors.size());
  const float* positions = positions_.data();
  int offset = 0;
  int k = n;
  if (n > 2 && NearlyEqual(positions[0], positions[1])) {
    offset = 1;
    --k;
  }
  if (n > 2 && k > 2 && NearlyEqual(positions[n - 2], positions[n - 1])) --k;
  const Color* c = colors.data() + offset;
  const float* p = positions + offset;
  FragmentProcessor* colorizer = nullptr;
  if (k == 2) {
    colorizer = SingleIntervalGradientColorizer::Make(allocator, c[0], c[1]);
  } else if (k == 3) {
    colorizer = DualIntervalGradientColorizer::Make(allocator, c[0], c[1], c[1], c[2], p[1]);
  } else if (k == 4 && NearlyEqual(p[1], p[2])) {
    colorizer = DualIntervalGradientColorizer::Make(allocator, c[0], c[1], c[2], c[3], p[1]);
  } else if (k <= UnrolledBinaryGradientColorizer::kMaxColorCount) {
    colorizer = UnrolledBinaryGradientColorizer::Make(allocator, c, p, k);
  }
  if (colorizer == nullptr) {
    auto table = args.context->globalCache()->getGradient(c, p, k);
    colorizer = TextureGradientColorizer::Make(allocator, std::move(table));
  }
  if (colorizer == nullptr) {
    layout->~FragmentProcessor();
    return nullptr;
  }
  return ClampedGradientEffect::Make(allocator, colorizer, layout, colors.front(), colors.back());
}

FragmentProcessor* LinearGradientShader::makeLayout(BlockAllocator* allocator, const Matrix& m) const {
  return LinearGradientLayout::Make(allocator, m);
}

FragmentProcessor* RadialGradientShader::makeLayout(BlockAllocator* allocator, const Matrix& m) const {
  return RadialGradientLayout::Make(allocator, m);
}

FragmentProcessor* ConicGradientShader::makeLayout(BlockAllocator* allocator, const Matrix& m) const {
  return ConicGradientLayout::Make(allocator, m, bias_, scale_);
}

FragmentProcessor* DiamondGradientShader::makeLayout(BlockAllocator* allocator, const Matrix& m) const {
  return DiamondGradientLayout::Make(allocator, m);
}

GradientType LinearGradientShader::asGradient(GradientInfo* info) const {
  if (info == nullptr) return GradientType::Linear;
  fillInfo(info);
  Matrix inverse = Matrix::I();
  if (!matrix_.invert(&inverse)) inverse = Matrix::I();
  info->points[0] = inverse.mapXY(0, 0);
  info->points[1] = inverse.mapXY(1, 0);
  return GradientType::Linear;
}

GradientType RadialGradientShader::asGradient(GradientInfo* info) const {
  if (info == nullptr) return GradientType::Radial;
  fillInfo(info);
  Matrix inverse = Matrix::I();
  if (!matrix_.invert(&inverse)) inverse = Matrix::I();
  const Point center = inverse.mapXY(0, 0);
  const Point edge = inverse.mapXY(1, 0);
  info->points[0] = center;
  info->radiuses[0] = std::hypot(edge.x - center.x, edge.y - center.y);
  return GradientType::Radial;
}

GradientType ConicGradientShader::asGradient(GradientInfo* info) const {
  if (info == nullptr) return GradientType::Conic;
  fillInfo(info);
  const Point image = matrix_.mapXY(0, 0);
  info->points[0] = {-image.x, -image.y};
  info->radiuses[0] = -bias_ * 360.0f;
  info->radiuses[1] = (1.0f / scale_ - bias_) * 360.0f;
  return GradientType::Conic;
}

GradientType DiamondGradientShader::asGradient(GradientInfo* info) const {
  if (info == nullptr) return GradientType::Diamond;
  fillInfo(info);
  Matrix inverse = matrix_;
  inverse.postRotate(-45.0f);
  if (!inverse.invert(&inverse)) inverse = matrix_;
  const Point a = inverse.mapXY(0, 0);
  const Point b = inverse.mapXY(2, 0);
  info->points[0] = a;
  info->radiuses[0] = std::hypot(b.x - a.x, b.y - a.y) / kSqrt2;
  return GradientType::Diamond;
}

std::shared_ptr<Shader> Shader::MakeLinearGradient(const Point& start, const Point& end,
                                                   const std::vector<Color>& colors,
                                                   const std::vector<float>& positions) {
  if (!ValidStops(colors, positions) || !IsFinite(start) || !IsFinite(end)) return nullptr;
  if (colors.size() == 1) return MakeColorShader(colors.front());
  const float dx = end.x - start.x;
  const float dy = end.y - start.y;
  const float length = std::hypot(dx, dy);
  if (!std::isfinite(length)) return nullptr;
  if (length <= kDegenerateTolerance) return MakeColorShader(colors.front());
  Matrix matrix;
  matrix.setSinCos(-dy / length, dx / length, start.x, start.y);
  matrix.postTranslate(-start.x, -start.y);
  matrix.postScale(1.0f / length, 1.0f / length);
  return std::make_shared<LinearGradientShader>(colors, positions, matrix);
}

std::shared_ptr<Shader> Shader::MakeRadialGradient(const Point& center, float radius,
                                                   const std::vector<Color>& colors,
                                                   const std::vector<float>& positions) {
  if (!ValidStops(colors, positions) || !IsFinite(center) || !std::isfinite(radius) || radius < 0) {
    return nullptr;
  }
  if (colors.size() == 1) return MakeColorShader(colors.front());
  if (radius <= kDegenerateTolerance) return MakeColorShader(colors.back());
  Matrix matrix = Matrix::MakeTrans(-center.x, -center.y);
  matrix.postScale(1.0f / radius, 1.0f / radius);
  return std::make_shared<RadialGradientShader>(colors, positions, matrix);
}

std::shared_ptr<Shader> Shader::MakeConicGradient(const Point& center, float startAngle, float endAngle,
                                                  const std::vector<Color>& colors,
                                                  const std::vector<float>& positions) {
  if (!ValidStops(colors, positions) || !IsFinite(center) || !std::isfinite(startAngle) ||
      !std::isfinite(endAngle)) {
    return nullptr;
  }
  if (colors.size() == 1) return MakeColorShader(colors.front());
  if (std::fabs(startAngle - endAngle) <= kDegenerateTolerance) return MakeColorShader(colors.front());
  const Matrix matrix = Matrix::MakeTrans(-center.x, -center.y);
  const float bias = -startAngle / 360.0f;
  const float scale = 1.0f / (endAngle / 360.0f - startAngle / 360.0f);
  // Angles far apart in magnitude can still round to one turn fraction.
  if (!std::isfinite(scale)) return MakeColorShader(colors.front());
  return std::make_shared<ConicGradientShader>(colors, positions, matrix, bias, scale);
}

std::shared_ptr<Shader> Shader::MakeDiamondGradient(const Point& center, float halfDiagonal,
                                                    const std::vector<Color>& colors,
                                                    const std::vector<float>& positions) {
  if (!ValidStops(colors, positions) || !IsFinite(center) || !std::isfinite(halfDiagonal) ||
      halfDiagonal < 0) {
    return nullptr;
  }
  if (colors.size() == 1) return MakeColorShader(colors.front());
  if (halfDiagonal <= kDegenerateTolerance) return MakeColorShader(colors.back());
  Matrix matrix = Matrix::MakeTrans(-center.x, -center.y);
  matrix.postScale(kSqrt2 / halfDiagonal, kSqrt2 / halfDiagonal);
  matrix.postRotate(45.0f);
  return std::make_shared<DiamondGradientShader>(colors, positions, matrix);
}

}  // namespace vexa
