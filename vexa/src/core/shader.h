#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/color.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"

namespace vexa {

class ColorFilter;
class ColorSpace;
enum class BlendMode : int32_t;
class Context;
class FragmentProcessor;
class Matrix;

// What a shader needs to turn itself into a fragment processor.
struct FPArgs {
  // Holds the drawing allocator the processors are placed in.
  Context* context = nullptr;
  uint32_t renderFlags = 0;
  // The area of the render target, in pixels, that will be drawn.
  Rect drawRect = {};
  // The scale at which the result will be drawn.
  float drawScale = 1.0f;
};

// The kind of a gradient shader.
enum class GradientType : int32_t { None = 0, Linear = 1, Radial = 2, Conic = 3, Diamond = 4 };

// A gradient described in drawing space, for exporters: the stops and the geometry of its kind
// (linear: both end points; radial: centre and radius; conic: centre, start and end angle in
// degrees; diamond: centre and half diagonal).
struct GradientInfo {
  std::vector<Color> colors;
  std::vector<float> positions;
  Point points[2] = {};
  float radiuses[2] = {};
};

// Colour source of a paint. Shared and immutable; concrete shaders (gradients, images, ...) derive.
class Shader : public std::enable_shared_from_this<Shader> {
 public:
  virtual ~Shader() = default;
  // Every colour produced has alpha 1.
  virtual bool isOpaque() const { return false; }
  virtual bool isImageShader() const { return false; }
  // Kind code of the concrete shader (image shaders answer 2); 0 when the kind has none.
  virtual int32_t type() const { return 0; }
  // Whether other paints the same colours in the same way; false unless a kind says otherwise.
  virtual bool isEqual(const Shader& other) const {
    (void)other;
    return false;
  }
  // True when the shader paints one constant colour, which it writes to `color`. The caller
  // passes in the starting colour (opaque white from a paint), which a shader may modulate.
  virtual bool asColor(Color* color) const {
    (void)color;
    return false;
  }
  // This shader seen through `matrix`: the shader itself for the identity, otherwise a transformed
  // shader around it (null when the shader is not held by a shared pointer).
  virtual std::shared_ptr<Shader> makeWithMatrix(const Matrix& matrix) const;
  // A fragment processor painting the shader, placed in the context's drawing allocator. uvMatrix
  // (optional) maps the draw's local coordinates into the shader's; colours baked into the
  // processors are converted into dstColorSpace (null for sRGB). Null when the shader has none.
  virtual FragmentProcessor* asFragmentProcessor(const FPArgs& args, const Matrix* uvMatrix,
                                                 const std::shared_ptr<ColorSpace>& dstColorSpace) const {
    (void)args;
    (void)uvMatrix;
    (void)dstColorSpace;
    return nullptr;
  }

  // The gradient kind, with its description written to `info` when given; None for shaders that
  // are not gradients.
  virtual GradientType asGradient(GradientInfo* info) const {
    (void)info;
    return GradientType::None;
  }

  // This shader followed by colorFilter; the shader itself when the filter is null.
  std::shared_ptr<Shader> makeWithColorFilter(std::shared_ptr<ColorFilter> colorFilter) const;

  // One constant colour.
  static std::shared_ptr<Shader> MakeColorShader(const Color& color);
  // src blended over dst by mode: Dst gives dst, Src gives src, Clear transparent black; other
  // modes need both shaders (null otherwise).
  static std::shared_ptr<Shader> MakeBlend(BlendMode mode, std::shared_ptr<Shader> dst,
                                           std::shared_ptr<Shader> src);
  // Gradients over colours (unpremultiplied) at positions (empty for even spacing, else one per
  // colour, non-decreasing in 0..1), clamped past their ends. Null for no colours, positions of
  // another count, or any value that is not finite; one colour, or a degenerate geometry, gives
  // a colour shader.
  static std::shared_ptr<Shader> MakeLinearGradient(const Point& start, const Point& end,
                                                    const std::vector<Color>& colors,
                                                    const std::vector<float>& positions);
  static std::shared_ptr<Shader> MakeRadialGradient(const Point& center, float radius,
                                                    const std::vector<Color>& colors,
                                                    const std::vector<float>& positions);
  // Angles in degrees, measured from the positive x axis towards the positive y axis.
  static std::shared_ptr<Shader> MakeConicGradient(const Point& center, float startAngle, float endAngle,
                                                   const std::vector<Color>& colors,
                                                   const std::vector<float>& positions);
  // A square turned by 45 degrees whose corners lie halfDiagonal from the centre.
  static std::shared_ptr<Shader> MakeDiamondGradient(const Point& center, float halfDiagonal,
                                                     const std::vector<Color>& colors,
                                                     const std::vector<float>& positions);
  // The feTurbulence patterns (PerlinNoiseShader): null for a non-finite or non-positive
  // frequency, a non-finite seed or no octave; octaves are capped at 255, and a tile size
  // (width, height) with both sides above 0 makes the pattern repeat over it.
  static std::shared_ptr<Shader> MakeFractalNoise(float baseFrequencyX, float baseFrequencyY, int numOctaves,
                                                  float seed, const int32_t* tileSize = nullptr);
  static std::shared_ptr<Shader> MakeTurbulence(float baseFrequencyX, float baseFrequencyY, int numOctaves,
                                                float seed, const int32_t* tileSize = nullptr);
};

// Coverage modifier of a paint: limits where the paint shows.
class MaskFilter : public std::enable_shared_from_this<MaskFilter> {
 public:
  virtual ~MaskFilter() = default;
  virtual std::shared_ptr<MaskFilter> makeWithMatrix(const Matrix& matrix) const = 0;
  // Kind code of the concrete filter (0: a shader's alpha); -1 when the kind has none.
  virtual int32_t type() const { return -1; }
  // Whether other limits coverage the same way; false unless a kind says otherwise.
  virtual bool isEqual(const MaskFilter& other) const {
    (void)other;
    return false;
  }
  // A fragment processor giving the coverage as its output's alpha times the input, placed in the
  // context's drawing allocator. uvMatrix (optional) maps the draw's local coordinates into the
  // filter's. Null when the filter has none.
  virtual FragmentProcessor* asFragmentProcessor(const FPArgs& args, const Matrix* uvMatrix) const {
    (void)args;
    (void)uvMatrix;
    return nullptr;
  }

  // Coverage from the shader's alpha (one minus it when inverted); null for a null shader.
  static std::shared_ptr<MaskFilter> MakeShader(std::shared_ptr<Shader> shader, bool inverted = false);
};

// Colour transform applied to the source colour.
class ColorFilter : public std::enable_shared_from_this<ColorFilter> {
 public:
  virtual ~ColorFilter() = default;
  virtual bool isAlphaUnchanged() const { return false; }
  virtual Color filterColor(const Color& color) const { return color; }
  // True when the filter turns transparent black into something else.
  virtual bool affectsTransparentBlack() const { return false; }
  // Kind code of the concrete filter (3: a composition); 0 when the kind has none.
  virtual int32_t type() const { return 0; }
  // True for a constant colour blended with the input, whose colour and mode are written to the
  // outputs given.
  virtual bool asColorMode(Color* color, BlendMode* mode) const {
    (void)color;
    (void)mode;
    return false;
  }
  // Whether other filters colours the same way; false unless a kind says otherwise.
  virtual bool isEqual(const ColorFilter& other) const {
    (void)other;
    return false;
  }
  // A fragment processor applying the filter, placed in the context's drawing allocator; null
  // when the filter has none.
  virtual FragmentProcessor* asFragmentProcessor(Context* context,
                                                 const std::shared_ptr<ColorSpace>& dstColorSpace) const {
    (void)context;
    (void)dstColorSpace;
    return nullptr;
  }

  // Un-premultiplies and sets alpha to 1 where it reaches threshold, else 0 (a negative
  // threshold counts as 0).
  static std::shared_ptr<ColorFilter> MakeAlphaStep(float threshold);
  // A 4 x 5 row-major matrix over unpremultiplied colours (rows make red, green, blue and alpha;
  // column 4 is an offset in 0..1 units).
  static std::shared_ptr<ColorFilter> Matrix(const float matrix[20]);
  // The colour's luma in all four channels (LumaColorFilter, kind code 4).
  static std::shared_ptr<ColorFilter> Luma();
  // The colour blended, as source, over the input, as destination, by mode.
  static std::shared_ptr<ColorFilter> Blend(const Color& color, BlendMode mode);
  // inner first, then outer; one of them when the other is null; null when both are.
  static std::shared_ptr<ColorFilter> Compose(std::shared_ptr<ColorFilter> inner,
                                              std::shared_ptr<ColorFilter> outer);
};

}  // namespace vexa
