#include "vexa/src/core/picture_image.h"

#include <cmath>
#include <limits>

#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/src/gpu/render_target_proxy.h"

namespace vexa {
namespace {

constexpr double kMinDeterminant = 1.0 / (1ULL << 36);

bool Invertible(const Matrix& m) {
  double det;
  if (m.hasPerspective()) {
    det = static_cast<double>(m[0]) * (static_cast<double>(m[4]) * m[8] - static_cast<double>(m[5]) * m[7]) -
          static_cast<double>(m[1]) * (static_cast<double>(m[3]) * m[8] - static_cast<double>(m[5]) * m[6]) +
          static_cast<double>(m[2]) * (static_cast<double>(m[3]) * m[7] - static_cast<double>(m[4]) * m[6]);
  } else {
    det = static_cast<double>(m[0]) * m[4] - static_cast<double>(m[1]) * m[3];
  }
  return std::isfinite(det) && std::fabs(det) > kMinDeterminant;
}

int ClampToInt(double value) {
  if (!(value > std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  if (value > std::numeric_limits<int>::max()) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<int>(value);
}

}  // namespace

std::shared_ptr<Image> PictureImage::Make(std::shared_ptr<Picture> picture, int width, int height,
                                          const Matrix* matrix, std::shared_ptr<ColorSpace> colorSpace) {
  if (width <= 0 || height <= 0 || picture == nullptr || (matrix != nullptr && !Invertible(*matrix))) {
    return nullptr;
  }
  if (picture->drawCount() == 1) {
    ISize size = {width, height};
    if (auto image = picture->asImage(nullptr, matrix, &size)) {
      return image;
    }
  }
  return std::make_shared<PictureImage>(std::move(picture), width, height, matrix, false,
                                        std::move(colorSpace));
}

PictureImage::PictureImage(std::shared_ptr<Picture> picture, int width, int height, const Matrix* matrix,
                           bool mipmapped, std::shared_ptr<ColorSpace> colorSpace)
    : picture_(std::move(picture)),
      width_(width),
      height_(height),
      mipmapped_(mipmapped),
      colorSpace_(std::move(colorSpace)) {
  if (matrix != nullptr && !matrix->isIdentity()) {
    matrix_ = *matrix;
  }
}

std::shared_ptr<Image> PictureImage::onMakeMipmapped(bool enabled) const {
  return std::make_shared<PictureImage>(picture_, width_, height_, matrix(), enabled, nullptr);
}

std::shared_ptr<Image> PictureImage::onMakeScaled(int width, int height, const SamplingOptions&) const {
  Matrix scaled = Matrix::MakeScale(static_cast<float>(width) / static_cast<float>(width_),
                                    static_cast<float>(height) / static_cast<float>(height_));
  if (matrix_) {
    scaled.preConcat(*matrix_);
  }
  return std::make_shared<PictureImage>(picture_, width, height, &scaled, mipmapped_, nullptr);
}

bool PictureImage::drawPicture(std::shared_ptr<RenderTargetProxy> renderTarget, uint32_t renderFlags,
                               const Matrix& drawMatrix) const {
  if (renderTarget == nullptr) {
    return false;
  }
  RenderContext backend(std::move(renderTarget), renderFlags, true, nullptr, colorSpace_);
  Matrix view = drawMatrix;
  if (matrix_) {
    view.preConcat(*matrix_);
  }
  picture_->playback(&backend, view, ClipStack());
  backend.flush();
  return true;
}

std::shared_ptr<TextureProxy> PictureImage::lockTextureProxy(const TPArgs& args) const {
  if (args.context == nullptr) {
    return nullptr;
  }
  int width = width_;
  int height = height_;
  if (args.drawScale < 1.0f) {
    width = ClampToInt(std::round(static_cast<double>(width_) * args.drawScale));
    height = ClampToInt(std::round(static_cast<double>(height_) * args.drawScale));
  }
  auto renderTarget =
      RenderTargetProxy::Make(args.context, width, height, false, 1, mipmapped_ && args.mipmapped,
                              ImageOrigin::TopLeft, args.backingFit == BackingFit::Approx);
  if (renderTarget == nullptr) {
    return nullptr;
  }
  Matrix drawMatrix = Matrix::MakeScale(static_cast<float>(width) / static_cast<float>(width_),
                                        static_cast<float>(height) / static_cast<float>(height_));
  if (!drawPicture(renderTarget, args.renderFlags, drawMatrix)) {
    return nullptr;
  }
  return renderTarget->asTextureProxy();
}

FragmentProcessor* PictureImage::asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                                     const Matrix* uvMatrix) const {
  if (args.context == nullptr) {
    return nullptr;
  }
  Rect rect = args.drawRect;
  if (uvMatrix != nullptr) {
    rect = uvMatrix->mapRect(rect);
  }
  if (!rect.intersect(bounds())) {
    return nullptr;
  }
  Rect target;
  float sx = 1;
  float sy = 1;
  Point corner;
  if (std::fabs(args.drawScale - 1) <= 1.0f / 4096) {
    target = Rect::MakeLTRB(std::floor(rect.left), std::floor(rect.top), std::ceil(rect.right),
                            std::ceil(rect.bottom));
    corner = {target.left, target.top};
  } else {
    target =
        Rect::MakeLTRB(std::round(rect.left * args.drawScale), std::round(rect.top * args.drawScale),
                       std::round(rect.right * args.drawScale), std::round(rect.bottom * args.drawScale));
    sx = target.width() / rect.width();
    sy = target.height() / rect.height();
    corner = {rect.left, rect.top};
  }
  const bool mipmapped = samplingArgs.sampling.mipmapMode != MipmapMode::None && hasMipmaps();
  auto renderTarget =
      RenderTargetProxy::Make(args.context, ClampToInt(target.width()), ClampToInt(target.height()), false, 1,
                              mipmapped, ImageOrigin::TopLeft, true);
  if (renderTarget == nullptr) {
    return nullptr;
  }
  Matrix drawMatrix = Matrix::MakeScale(sx, sy);
  drawMatrix.preTranslate(-corner.x, -corner.y);
  if (!drawPicture(renderTarget, args.renderFlags, drawMatrix)) {
    return nullptr;
  }
  SamplingArgs sampling = samplingArgs;
  if (sampling.subset.has_value()) {
    sampling.subset = drawMatrix.mapRect(*sampling.subset);
  }
  Matrix coordMatrix = drawMatrix;
  if (uvMatrix != nullptr) {
    coordMatrix.preConcat(*uvMatrix);
  }
  return MakeTiledTextureProcessor(args.context, renderTarget->asTextureProxy(), sampling, coordMatrix,
                                   isAlphaOnly());
}

}  // namespace vexa
