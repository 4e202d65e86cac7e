#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/color.h"
#include "vexa/src/core/draw_context.h"
#include "vexa/src/core/image_shader.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/rect.h"

namespace vexa {

class ColorFilter;
class FragmentProcessor;
class Image;
class TextureProxy;
struct FPArgs;
struct TPArgs;

enum class MapDirection : int32_t { Forward = 0, Reverse = 1 };

// Turns a source image into a filtered result. Filters are immutable and shared.
class ImageFilter {
 public:
  // Fixed codes: exporters switch on them.
  enum class Type : int32_t {
    Blur = 0,
    DropShadow = 1,
    InnerShadow = 2,
    Color = 3,
    Compose = 4,
    Runtime = 5,
    Blend = 6
  };

  // A Gaussian blur (BlurImageFilter); null for a negative sigma or two zero sigmas.
  static std::shared_ptr<ImageFilter> Blur(float blurrinessX, float blurrinessY,
                                           TileMode tileMode = TileMode::Decal);
  // The colour filter applied to each pixel of the source (ColorImageFilter); a null colour filter
  // passes the source through.
  static std::shared_ptr<ImageFilter> ColorFilter(std::shared_ptr<vexa::ColorFilter> colorFilter);
  // The colour where the source, moved by (dx, dy) and blurred, does not reach, inside the
  // source's shape and over it (InnerShadowImageFilter); null for a colour alpha not above 0.
  static std::shared_ptr<ImageFilter> InnerShadow(float dx, float dy, float blurrinessX, float blurrinessY,
                                                  const Color& color);
  // The same shadow without the source; made whatever the colour's alpha.
  static std::shared_ptr<ImageFilter> InnerShadowOnly(float dx, float dy, float blurrinessX,
                                                      float blurrinessY, const Color& color);

  virtual ~ImageFilter() = default;
  virtual Type type() const = 0;

  // onFilterBounds rounded outwards to whole pixels.
  Rect filterBounds(const Rect& rect, MapDirection direction = MapDirection::Forward) const;
  // `dstRect` = the forward bounds of `srcRect`; with `clipBounds`, limited to them and rounded
  // outwards. False (dstRect as computed) when they do not meet.
  bool applyCropRect(const Rect& srcRect, Rect* dstRect, const Rect* clipBounds = nullptr) const;

  // A texture of the filtered source inside clipBounds (source coordinates), scaled down by a
  // draw scale below 1. By default the filter's own processor drawn into a new render target.
  virtual std::shared_ptr<TextureProxy> lockTextureProxy(std::shared_ptr<Image> source,
                                                         const Rect& clipBounds, const TPArgs& args) const;
  // A processor sampling the filtered source; uvMatrix (optional) maps the draw's coordinates into
  // the source's. By default the filtered texture of the needed area. Null when none can be made.
  virtual FragmentProcessor* asFragmentProcessor(std::shared_ptr<Image> source, const FPArgs& args,
                                                 const SamplingOptions& sampling,
                                                 SrcRectConstraint constraint, const Matrix* uvMatrix) const;

 protected:
  // Forward: what the output covers for an input rectangle. Reverse: the input needed for an
  // output rectangle.
  virtual Rect onFilterBounds(const Rect& rect, MapDirection direction) const = 0;

  // The default processor: the filtered texture of the part of the output the draw needs.
  FragmentProcessor* makeFPFromTextureProxy(std::shared_ptr<Image> source, const FPArgs& args,
                                            const SamplingOptions& sampling, SrcRectConstraint constraint,
                                            const Matrix* uvMatrix) const;
};

}  // namespace vexa
