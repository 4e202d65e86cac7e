#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "vexa/src/core/draw_context.h"
#include "vexa/src/core/image_shader.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/orientation.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/gpu/backend_objects.h"
#include "vexa/src/gpu/pixel_format.h"

namespace vexa {

class Bitmap;
class ColorSpace;
class Context;
class FragmentProcessor;
class ImageBuffer;
class ImageFilter;
class ImageGenerator;
class TextureProxy;
struct Point;
enum class BackingFit : uint32_t;

// What an image needs to lock a texture of its pixels.
struct TPArgs {
  // The context, render flags and draw scale of a processor's arguments.
  static TPArgs Make(const FPArgs& args, bool mipmapped, BackingFit backingFit) {
    return {args.context, args.renderFlags, mipmapped, backingFit, args.drawScale};
  }

  Context* context = nullptr;
  uint32_t renderFlags = 0;
  bool mipmapped = false;
  BackingFit backingFit = static_cast<BackingFit>(0);
  float drawScale = 1.0f;
};

// How an image is sampled when it becomes a fragment processor.
struct SamplingArgs {
  TileMode tileModeX = TileMode::Clamp;
  TileMode tileModeY = TileMode::Clamp;
  SamplingOptions sampling = {};
  SrcRectConstraint constraint = SrcRectConstraint::Fast;
  std::optional<Rect> subset;
};

// An immutable, shareable picture of pixels. Images are made inside shared pointers and never
// change afterwards; derived images (subsets and the like) refer back to their source, so a chain
// keeps everything below it alive. Texture operations run with the context's device locked.
class Image : public std::enable_shared_from_this<Image> {
 public:
  // Type codes of the image kinds.
  enum Kind : int32_t {
    kBuffer = 0,
    kCodec = 1,
    kDecoded = 2,
    kFilter = 3,
    kGenerator = 4,
    kOrient = 5,
    kRasterized = 8,
    kTextureProxy = 10,
    kSubset = 11,
    kScaled = 12,
  };

  // The image decoded from a file, shared with every other live image of the same path.
  static std::shared_ptr<Image> MakeFromFile(const std::string& filePath);
  // A codec becomes a codec image of its full size, cached as a texture and turned upright by
  // its orientation; any other generator a generator image cached as a texture. Null for null.
  static std::shared_ptr<Image> MakeFrom(std::shared_ptr<ImageGenerator> generator);
  // A buffer image cached as a texture; null for null.
  static std::shared_ptr<Image> MakeFrom(std::shared_ptr<ImageBuffer> imageBuffer);
  // An image over the bitmap's pixels; null for a bitmap without pixels.
  static std::shared_ptr<Image> MakeFrom(const Bitmap& bitmap);
  // An image over a texture made outside the library (not adopted); null without a context or
  // when the texture cannot be wrapped.
  static std::shared_ptr<Image> MakeFrom(Context* context, const BackendTexture& backendTexture,
                                         ImageOrigin origin = ImageOrigin::TopLeft,
                                         std::shared_ptr<ColorSpace> colorSpace = nullptr);

  virtual ~Image() = default;

  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  virtual bool isAlphaOnly() const = 0;
  // Null means sRGB.
  virtual const std::shared_ptr<ColorSpace>& colorSpace() const = 0;
  // Textures of the image are made with mipmaps.
  virtual bool hasMipmaps() const { return false; }
  // The pixels are available without decoding.
  virtual bool isFullyDecoded() const { return true; }
  virtual bool isTextureBacked() const { return false; }
  // A texture-backed copy on the context; null without a context or texture.
  virtual std::shared_ptr<Image> makeTextureImage(Context* context) const;
  // The texture of a texture-backed image (flushed first); empty for other images.
  virtual BackendTexture getBackendTexture(Context* context, ImageOrigin* origin = nullptr) const;
  // The image behind a texture cache of its own, with a new key.
  virtual std::shared_ptr<Image> makeRasterized() const;
  // The image in a form that stays valid past the frame that made it: drawn once into a texture
  // kept in the resource cache; a texture-backed or already rasterized image is itself.
  std::shared_ptr<Image> makeStable() const { return makeRasterized(); }
  virtual int32_t type() const = 0;

  // The scale at which a texture of the image is made for a draw at drawScale.
  virtual float getRasterizedScale(float drawScale) const {
    (void)drawScale;
    return 1.0f;
  }
  // A texture holding the image's pixels; null when none can be made.
  virtual std::shared_ptr<TextureProxy> lockTextureProxy(const TPArgs& args) const = 0;
  // A processor sampling the image, placed in the context's drawing allocator. uvMatrix (optional)
  // maps the draw's coordinates into the image's. Null when none can be made.
  virtual FragmentProcessor* asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                                 const Matrix* uvMatrix) const = 0;

  Rect bounds() const { return Rect::MakeWH(static_cast<float>(width()), static_cast<float>(height())); }

  // The image itself when it already has (or lacks) mipmaps as asked.
  std::shared_ptr<Image> makeMipmapped(bool enabled) const;
  // The part of the image inside `rect`, whose edges are rounded to the nearest whole pixels
  // first. The image itself for its own bounds; null when the rounded rectangle is empty,
  // reaches outside the image or has an edge that is not a finite number in the 32-bit range.
  std::shared_ptr<Image> makeSubset(const Rect& rect) const;
  // The image turned by an EXIF orientation; the image itself for TopLeft.
  std::shared_ptr<Image> makeOriented(Orientation orientation) const;
  // The image filtered; offset (optional) receives where the result's origin lies relative to
  // this image's. clipRect (optional) limits the result.
  std::shared_ptr<Image> makeWithFilter(std::shared_ptr<ImageFilter> filter, Point* offset = nullptr,
                                        const Rect* clipRect = nullptr) const;
  // Null for a size not above 0; the image itself for its own size.
  std::shared_ptr<Image> makeScaled(int width, int height, const SamplingOptions& sampling = {}) const;
  // A version whose pixels are decoded ahead of drawing; the image itself when there is nothing
  // to decode.
  std::shared_ptr<Image> makeDecoded(Context* context = nullptr) const;

  // This image as a processor with the tile modes, sampling and constraint given.
  FragmentProcessor* makeFragmentProcessor(const FPArgs& args, TileMode tileModeX, TileMode tileModeY,
                                           const SamplingOptions& sampling, SrcRectConstraint constraint,
                                           const Matrix* uvMatrix) const;

  // Internal hooks of the derived-image operations, called by the public forms above with their
  // arguments already checked. Public so that image kinds can reach them on other images.

  // A decoded version, or null when decoding is not needed.
  virtual std::shared_ptr<Image> onMakeDecoded(Context* context, bool tryHardware = true) const {
    (void)context;
    (void)tryHardware;
    return nullptr;
  }
  virtual std::shared_ptr<Image> onMakeMipmapped(bool enabled) const = 0;
  // `rect` is whole, non-empty and inside the image.
  virtual std::shared_ptr<Image> onMakeSubset(const Rect& rect) const;
  virtual std::shared_ptr<Image> onMakeOriented(Orientation orientation) const;
  virtual std::shared_ptr<Image> onMakeWithFilter(std::shared_ptr<ImageFilter> filter, Point* offset,
                                                  const Rect* clipRect) const;
  // width and height are positive and not the image's own size.
  virtual std::shared_ptr<Image> onMakeScaled(int width, int height, const SamplingOptions& sampling) const;

  std::shared_ptr<Image> self() const { return std::const_pointer_cast<Image>(shared_from_this()); }

 protected:
  Image() = default;

  // The processor of an image whose pixels sit in one texture of its own size or a scaled-down
  // one: the texture locked at the draw's scale, sampled through image-to-texture coordinates.
  FragmentProcessor* makeTextureSamplingProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                                  const Matrix* uvMatrix) const;
  // Locks a texture with lockArgs and samples it, mapping image coordinates onto the texture's
  // size (a subset included).
  FragmentProcessor* sampleLockedTexture(const TPArgs& lockArgs, const SamplingArgs& samplingArgs,
                                         const Matrix* uvMatrix) const;
};

// Converts the image shader's tile modes and sampling into what a texture effect takes; the
// texture effect placed in the context's drawing allocator. Null without a proxy.
FragmentProcessor* MakeTiledTextureProcessor(Context* context, std::shared_ptr<TextureProxy> proxy,
                                             const SamplingArgs& samplingArgs, const Matrix& uvMatrix,
                                             bool alphaOnly);

}  // namespace vexa
