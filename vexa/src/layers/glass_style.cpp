#include "vexa/src/layers/glass_style.h"

#include <algorithm>
#include <cmath>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/glass_refraction_image_filter.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/image_shader.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/print_error.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/layers/layer.h"
#include "vexa/src/layers/layer_draw_params.h"
#include "vexa/src/layers/layer_style_source.h"

namespace vexa {

namespace {

constexpr float kMinScale = 1.0f / 4096;
constexpr double kMaxRefractedPixels = 1048576;
constexpr int kTextureCap = 2048;
// Distance fields keep this many texels below the texture cap.
constexpr int kFieldCapMargin = 196;
// Texels the refraction field aims at across the edge band, and on the pane's shorter side.
constexpr float kFieldTexelsAcrossEdge = 64;
constexpr float kFieldMinShortSide = 256;
// Edge-light fields start on tiles of this many pixels, so that a moving clip keeps their grid.
constexpr float kEdgeLightTile = 1024;
const SamplingOptions kSampling = {FilterMode::Linear, MipmapMode::Linear, false};

float ClampPercent(float value) {
  return std::clamp(value, 0.0f, 100.0f);
}

// 0..1 from a percentage; NaN counts as 0.
float Fraction(float percent) {
  return percent >= 0 ? std::min(percent / 100, 1.0f) : 0.0f;
}

// The image scaled by f on both axes (each side at least one pixel); null when that fails.
std::shared_ptr<Image> ScaleImage(const std::shared_ptr<Image>& image, float fx, float fy) {
  const int width = std::max(1, static_cast<int>(std::lround(image->width() * fx)));
  const int height = std::max(1, static_cast<int>(std::lround(image->height() * fy)));
  return image->makeScaled(width, height, kSampling);
}

// A distance field of the contour at `width` x `height` texels covering `rect` (texels), blurred
// by the radii of its mode (0: refraction, 1: edge light).
GlassUDFParams DescribeField(const std::shared_ptr<Image>& contour, float width, float height,
                             const Rect& rect, float radiusX, float radiusY, int32_t mode) {
  GlassUDFParams field;
  field.mask = contour;
  field.maskWidth = static_cast<int32_t>(width);
  field.maskHeight = static_cast<int32_t>(height);
  field.left = rect.left;
  field.top = rect.top;
  field.right = rect.right;
  field.bottom = rect.bottom;
  (mode == 0 ? field.radiusA0 : field.radiusB0) = radiusX;
  (mode == 0 ? field.radiusA1 : field.radiusB1) = radiusY;
  field.mode = mode;
  return field;
}

}  // namespace

std::shared_ptr<GlassStyle> GlassStyle::Make(float refraction, float depth, float frost, float dispersion,
                                             float splay, float lightAngle, float lightIntensity) {
  return std::shared_ptr<GlassStyle>(
      new GlassStyle(refraction, depth, frost, dispersion, splay, lightAngle, lightIntensity));
}

GlassStyle::GlassStyle(float refraction, float depth, float frost, float dispersion, float splay,
                       float lightAngle, float lightIntensity)
    : refraction_(refraction),
      depth_(depth),
      frost_(frost),
      dispersion_(ClampPercent(dispersion)),
      splay_(splay),
      lightAngle_(lightAngle),
      lightIntensity_(lightIntensity) {}

void GlassStyle::setFrost(float frost) {
  if (!(frost != frost_)) return;
  frost_ = frost;
  frostFilter_ = nullptr;
  invalidateTransform();
}

void GlassStyle::setDispersion(float dispersion) {
  dispersion = ClampPercent(dispersion);
  if (!(dispersion != dispersion_)) return;
  dispersion_ = dispersion;
  invalidateTransform();
}

void GlassStyle::setSplay(float splay) {
  if (!(splay != splay_)) return;
  splay_ = splay;
  invalidateTransform();
}

void GlassStyle::setLightAngle(float angle) {
  if (!(angle != lightAngle_)) return;
  lightAngle_ = angle;
  invalidateTransform();
}

void GlassStyle::setLightIntensity(float intensity) {
  if (!(intensity != lightIntensity_)) return;
  lightIntensity_ = intensity;
  invalidateTransform();
}

float GlassStyle::frostRadius(float scale) const {
  return std::max(frost_ / 100 * 50, 0.5f) * scale;
}

float GlassStyle::bevel(float halfMinSize) const {
  if (!std::isfinite(halfMinSize) || std::isnan(depth_)) return 0;
  return std::clamp(halfMinSize, 0.0f, std::max(depth_, 0.0f));
}

float GlassStyle::refractionAmount() const {
  return Fraction(refraction_);
}

float GlassStyle::light() const {
  return Fraction(lightIntensity_);
}

std::shared_ptr<ImageFilter> GlassStyle::frostFilter(float scale) const {
  if (frostFilter_ != nullptr && std::fabs(frostScale_ - scale) <= kMinScale) return frostFilter_;
  const float radius = frostRadius(scale);
  frostFilter_ = ImageFilter::Blur(radius, radius, TileMode::Mirror);
  frostScale_ = scale;
  return frostFilter_;
}

Rect GlassStyle::backgroundFilterBounds(const Rect& area, float scale) const {
  auto blur = ImageFilter::Blur(frostRadius(scale), frostRadius(scale), TileMode::Mirror);
  Rect bounds = area;
  if (blur != nullptr) bounds = blur->filterBounds(area);
  bounds.outset(1, 1);
  return bounds;
}

Rect GlassStyle::backgroundSampleBounds(const Rect& area, float scale) const {
  Rect bounds = area;
  if (refraction_ <= 0 && lightIntensity_ <= 0) {
    bounds.outset(1, 1);
    return bounds;
  }
  float width = area.width();
  float height = area.height();
  if (std::fabs(scale) > kMinScale) {
    width /= scale;
    height /= scale;
  }
  for (Layer* owner : owners_) {
    const Rect own = owner->getBounds(nullptr, false);
    width = std::max(width, own.width());
    height = std::max(height, own.height());
  }
  const float reach = (dispersionFactor() + 1) * refractionAmount() * bevel(std::min(width, height) / 2);
  const float outset = (2 * frostRadius(scale) + 1 + std::max(reach, 1.0f)) * scale + 1;
  bounds.outset(outset, outset);
  return bounds;
}

bool GlassStyle::layoutDistanceFields(const std::shared_ptr<Image>& contour, float contentScale,
                                      const std::optional<Rect>& clip, int textureCap,
                                      GlassDistanceFields* fields) const {
  if (contour == nullptr || fields == nullptr || !(std::fabs(contentScale) > kMinScale)) return false;
  const float fieldCap = static_cast<float>(textureCap - kFieldCapMargin);
  if (!(fieldCap >= 1)) return false;
  const float width = static_cast<float>(contour->width());
  const float height = static_cast<float>(contour->height());
  const float layerWidth = width / contentScale;
  const float layerHeight = height / contentScale;
  if (!(layerWidth > 0) || !(layerHeight > 0)) return false;
  const float halfMin = std::min(layerWidth, layerHeight) / 2;
  const float paneBevel = bevel(halfMin);
  const Rect contentRect = Rect::MakeWH(width, height);
  Rect visible = contentRect;
  if (clip.has_value() && !visible.intersect(*clip)) return false;

  // The refraction field: 64 texels across the edge band, within the cap, at least 256 on the
  // shorter side where the cap allows.
  const float edgeBand = std::min(halfMin, 0.3f * paneBevel);
  const float fit =
      GlassMaskScale(std::max(width, height), std::min(width, height), fieldCap, kFieldMinShortSide);
  const float scale = std::min(kFieldTexelsAcrossEdge / std::max(edgeBand, 0.0001f) / contentScale, fit);
  if (!std::isnormal(scale) || !(scale > 0)) return false;
  const float fieldWidth = std::max(1.0f, std::round(width * scale));
  const float fieldHeight = std::max(1.0f, std::round(height * scale));
  const Point texel = {layerWidth / fieldWidth, layerHeight / fieldHeight};
  const float feather = std::max({texel.x, texel.y, halfMin / 128, 0.05f * paneBevel});
  const float marginX = std::ceil(feather / texel.x) + 1;
  const float marginY = std::ceil(feather / texel.y) + 1;
  Rect area = Rect::MakeLTRB(visible.left * fieldWidth / width, visible.top * fieldHeight / height,
                             visible.right * fieldWidth / width, visible.bottom * fieldHeight / height);
  area.roundOut();
  area.outset(marginX, marginY);
  Rect whole = Rect::MakeWH(fieldWidth, fieldHeight);
  whole.outset(marginX, marginY);
  if (!area.intersect(whole)) return false;
  if (static_cast<double>(area.width()) * area.height() >=
      0.7 * static_cast<double>(whole.width()) * whole.height()) {
    area = whole;
  }
  area.roundOut();
  const float reach = std::min(
      halfMin, std::max(2 / std::min(fieldWidth / layerWidth, fieldHeight / layerHeight), 0.3f * paneBevel));
  GlassUDFParams refraction =
      DescribeField(contour, fieldWidth, fieldHeight, area, std::min(kFieldTexelsAcrossEdge, reach / texel.x),
                    std::min(kFieldTexelsAcrossEdge, reach / texel.y), 0);
  if (!refraction.isValid()) {
    PrintError("GlassStyle: Failed to create refraction UDF.");
    return false;
  }

  // The edge-light field: coarser, on a grid of 1024-pixel tiles of the visible part.
  GlassUDFParams edgeLight;
  Point edgeTexel;
  Point edgeSpan;
  if (lightIntensity_ > 0 && contentScale > 0.5f) {
    const float k = std::max(1 / contentScale, 0.5f);
    const float reachTexels = std::clamp(4 * contentScale * k, 4.0f, 64.0f);
    Rect tiles = clip.has_value() ? *clip : contentRect;
    tiles = Rect::MakeLTRB(std::floor(tiles.left / kEdgeLightTile) * kEdgeLightTile,
                           std::floor(tiles.top / kEdgeLightTile) * kEdgeLightTile,
                           std::ceil(tiles.right / kEdgeLightTile) * kEdgeLightTile,
                           std::ceil(tiles.bottom / kEdgeLightTile) * kEdgeLightTile);
    if (!tiles.intersect(contentRect)) tiles = visible;
    tiles.scale(k, k);
    const float grow = std::ceil(reachTexels / 2) + 1;
    tiles.outset(grow, grow);
    tiles.roundOut();
    const float edgeWidth = std::max(1.0f, std::round(width * k));
    const float edgeHeight = std::max(1.0f, std::round(height * k));
    edgeLight = DescribeField(contour, edgeWidth, edgeHeight, tiles, reachTexels, reachTexels, 1);
    if (!edgeLight.isValid()) {
      PrintError("GlassStyle: Failed to create edge light UDF.");
      return false;
    }
    edgeTexel = {layerWidth / edgeWidth, layerHeight / edgeHeight};
    edgeSpan = {reachTexels * edgeTexel.x, reachTexels * edgeTexel.y};
  }

  GlassUDFGeometryParams& geometry = fields->geometry;
  geometry.halfWidth = layerWidth / 2;
  geometry.halfHeight = layerHeight / 2;
  geometry.offsetScale = refractionAmount();
  geometry.splay = Fraction(splay_);
  geometry.refractionDistance = paneBevel;
  geometry.lightAngle = lightAngle_;
  geometry.edgeBand = contentScale > 0 ? std::max(1 / contentScale, 1.5f) : 1.5f;
  geometry.gradientRadius = feather;
  geometry.fineTexelSize = texel;
  geometry.edgeSpan = edgeSpan;
  geometry.fineMaskOrigin = {area.left, area.top};
  geometry.edgeMaskOrigin = {edgeLight.left, edgeLight.top};
  geometry.edgeTexelSize = edgeTexel;
  fields->refraction = std::move(refraction);
  fields->edgeLight = std::move(edgeLight);
  return true;
}

void GlassStyle::draw(Canvas* canvas, const StyleDrawSource& source, float alpha, BlendMode blendMode) {
  if (canvas == nullptr) return;
  // 1. The background, and the content that gives the pane its size and shape.
  const StyleSourceImage* background = nullptr;
  for (const auto& extra : source.extraSources) {
    if (extra != nullptr && extra->kind == StyleSourceImage::Content && extra->image != nullptr) {
      background = extra.get();
      break;
    }
  }
  if (background == nullptr || source.content == nullptr || source.content->image == nullptr) return;
  const float contentScale = source.contentScale;
  if (!(std::fabs(contentScale) > kMinScale)) return;
  std::shared_ptr<Image> image = background->image;
  Point offset = background->offset;

  // 2. Sizes and the texture cap.
  const auto& content = source.content->image;
  const float contentWidth = static_cast<float>(content->width());
  const float contentHeight = static_cast<float>(content->height());
  const float layerWidth = contentWidth / contentScale;
  const float layerHeight = contentHeight / contentScale;
  if (!(layerWidth > 0) || !(layerHeight > 0)) return;
  Context* context = canvas->getSurface() != nullptr ? canvas->getSurface()->getContext() : nullptr;
  const int maxTexture = context != nullptr ? context->gpu()->limits()->maxTextureDimension2D : 0;
  const int cap = context != nullptr ? std::min(kTextureCap, maxTexture) : kTextureCap;

  // 3. The shape: an analytic rounded rectangle or ellipse when the contour is one.
  GlassShapeKind kind = GlassShapeKind::UDF;
  RRect rRect;
  float cornerRadius = 0;
  Path path;
  bool hasPath = false;
  if (source.content->kind == StyleSourceImage::ContourContent && source.content->shape.has_value() &&
      source.content->shape->shape != nullptr && source.content->shape->style == 0) {
    path = source.content->shape->shape->getPath();
    hasPath = true;
    Rect rect;
    if (path.isRRect(&rRect)) {
      const Point* radii = rRect.radii;
      const bool uniform = radii[0].x == radii[0].y && radii[1].x == radii[0].x && radii[1].y == radii[0].y &&
                           radii[2].x == radii[0].x && radii[2].y == radii[0].y && radii[3].x == radii[0].x &&
                           radii[3].y == radii[0].y;
      if (rRect.isOval()) {
        kind = GlassShapeKind::Ellipse;
      } else if (uniform) {
        kind = GlassShapeKind::RoundRect;
        cornerRadius = radii[0].x;
      }
    } else if (path.isOval(&rect)) {
      kind = GlassShapeKind::Ellipse;
      rRect.setOval(rect);
    } else if (path.isRect(&rect)) {
      kind = GlassShapeKind::RoundRect;
      rRect.setRect(rect);
    }
  }
  const bool refracts = refraction_ > 0 || lightIntensity_ > 0;

  const float halfWidth = layerWidth / 2;
  const float halfHeight = layerHeight / 2;
  const float paneBevel = bevel(std::min(halfWidth, halfHeight));
  const float refractionDistance = refractionAmount() * paneBevel;

  // 4. The part of the background the visible part of the pane reads.
  const Rect contentRect = Rect::MakeWH(contentWidth, contentHeight);
  const auto clip = GetLocalClipBounds(canvas);
  const bool hasClip = clip.has_value() && !clip->isEmpty();
  if (hasClip && !clip->intersects(contentRect)) return;
  // Arbitrary shapes refract through distance fields of their contour.
  GlassDistanceFields fields;
  if (kind == GlassShapeKind::UDF && refracts) {
    if (maxTexture <= 0 ||
        !layoutDistanceFields(content, contentScale, hasClip ? clip : std::nullopt, cap, &fields)) {
      return;
    }
  }
  float scaleX = 1;
  float scaleY = 1;
  bool cut = false;
  if (hasClip) {
    Rect region = *clip;
    region.intersect(contentRect);
    region.roundOut();
    float f = 1;
    if (refracts) {
      const float reach = (dispersionFactor() + 1) * refractionDistance;
      const float margin = std::ceil(std::max(1.0f, reach) * contentScale + 1);
      const double pixels = (contentWidth + 2.0 * margin) * (contentHeight + 2.0 * margin);
      if (pixels > kMaxRefractedPixels) {
        f = static_cast<float>(std::sqrt(kMaxRefractedPixels / pixels));
        if (f < 1) {
          if (auto scaled = ScaleImage(image, f, f)) {
            image = std::move(scaled);
            offset = {offset.x * f, offset.y * f};
          } else {
            f = 1;
          }
        } else {
          f = 1;
        }
      }
      region.outset(margin, margin);
      region.intersect(contentRect);
      region.roundOut();
    }
    region.scale(f, f);
    if (auto frost = frostFilter(contentScale * f)) {
      region = frost->filterBounds(region);
      region.roundOut();
      region.outset(1, 1);
    }
    region.roundOut();
    const Rect imageRect =
        Rect::MakeWH(static_cast<float>(image->width()), static_cast<float>(image->height()));
    Rect placed = imageRect;
    placed.offset(offset.x, offset.y);
    if (region.intersect(placed)) {
      region.offset(-offset.x, -offset.y);
      region.roundOut();
      if (region.intersect(imageRect) && !region.isEmpty() && region.width() <= static_cast<float>(cap) &&
          region.height() <= static_cast<float>(cap)) {
        if (auto subset = image->makeSubset(region)) {
          image = std::move(subset);
          offset = {offset.x + region.left, offset.y + region.top};
          scaleX = scaleY = f;
          cut = true;
        }
      }
    }
    if (!cut) {
      scaleX = scaleY = f;
    }
  }
  if (!cut) {
    // The whole background, its larger side at most the cap.
    const float larger = static_cast<float>(std::max(image->width(), image->height()));
    const float fit = std::min(static_cast<float>(cap), larger) / larger;
    if (fit < 1) {
      const int width = std::max(1, static_cast<int>(std::lround(image->width() * fit)));
      const int height = std::max(1, static_cast<int>(std::lround(image->height() * fit)));
      const float fx = static_cast<float>(width) / static_cast<float>(image->width());
      const float fy = static_cast<float>(height) / static_cast<float>(image->height());
      image = image->makeScaled(width, height, kSampling);
      if (image == nullptr) return;
      offset = {offset.x * fx, offset.y * fy};
      scaleX *= fx;
      scaleY *= fy;
    }
  }

  // 5. Frost.
  if (auto frost = frostFilter(contentScale * scaleX)) {
    Point moved;
    if (auto frosted = image->makeWithFilter(frost, &moved)) {
      image = std::move(frosted);
      offset = {offset.x + moved.x, offset.y + moved.y};
    }
  }

  // 6-7. Refraction, and the shader mapping the background back onto the content image.
  if (refracts) {
    GlassOpticsParams optics;
    optics.chromaticAberration = dispersionFactor();
    const float lightOn = kind == GlassShapeKind::UDF ? 0.5f : 0.0f;
    optics.lightIntensity = contentScale > lightOn ? light() : 0;
    optics.glassSize = {2 * halfWidth, 2 * halfHeight};
    optics.maxOffset = refractionDistance;
    optics.glassUVScale = {1 / (scaleX * contentWidth), 1 / (scaleY * contentHeight)};
    optics.glassUVOffset = {offset.x / (scaleX * contentWidth), offset.y / (scaleY * contentHeight)};
    optics.displacementScale = {scaleX * contentScale, scaleY * contentScale};
    optics.auxiliaryPercent = frost_;
    optics.shapeKind = kind;
    GlassShapeParams shape;
    shape.halfWidth = halfWidth;
    shape.halfHeight = halfHeight;
    shape.offsetScale = refractionAmount();
    shape.splay = Fraction(splay_);
    shape.refractionDistance = paneBevel;
    shape.lightAngle = lightAngle_;
    shape.edgeBand = contentScale > 0 ? std::max(1 / contentScale, 1.5f) : 1.5f;
    shape.cornerRadius = kind == GlassShapeKind::RoundRect ? cornerRadius : 0;
    shape.lightEnabled = optics.lightIntensity > 0;
    std::shared_ptr<GlassRefractionImageFilter> refraction;
    if (kind == GlassShapeKind::UDF) {
      refraction = std::make_shared<GlassRefractionImageFilter>(
          optics, shape, fields.geometry, std::move(fields.refraction), std::move(fields.edgeLight));
    } else {
      refraction = std::make_shared<GlassRefractionImageFilter>(optics, shape, GlassUDFGeometryParams(),
                                                                GlassUDFParams(), GlassUDFParams());
    }
    Point moved;
    if (auto refracted = image->makeWithFilter(refraction, &moved)) {
      image = std::move(refracted);
      offset = {offset.x + moved.x, offset.y + moved.y};
    }
  }
  Matrix placement = Matrix::MakeScale(1 / scaleX, 1 / scaleY);
  placement.preTranslate(offset.x, offset.y);
  auto shader = ImageShader::Make(std::move(image), TileMode::Decal, TileMode::Decal, kSampling);
  if (shader == nullptr) return;
  shader = shader->makeWithMatrix(placement);

  // 8-9. The pane in the layer's shape.
  CanvasPaint paint;
  paint.paint.setColor({1, 1, 1, alpha});
  paint.paint.setBlendMode(blendMode);
  paint.paint.setAntiAlias(true);
  paint.paint.setShader(std::move(shader));
  const Point contentOffset = source.content->offset;
  if (kind != GlassShapeKind::UDF) {
    rRect.scale(contentScale, contentScale);
    rRect.offset(-contentOffset.x, -contentOffset.y);
    canvas->drawRRect(rRect, paint);
  } else if (hasPath) {
    Matrix toContent = Matrix::MakeTrans(-contentOffset.x, -contentOffset.y);
    toContent.preScale(contentScale, contentScale);
    path.transform(toContent);
    canvas->drawPath(path, paint);
  } else {
    auto mask = content;
    const float larger = static_cast<float>(std::max(mask->width(), mask->height()));
    if (maxTexture > 0 && larger > static_cast<float>(maxTexture)) {
      mask = ScaleImage(mask, maxTexture / larger, maxTexture / larger);
      if (mask == nullptr) return;
    }
    auto maskShader = ImageShader::Make(mask, TileMode::Decal, TileMode::Decal, kSampling);
    if (maskShader == nullptr) return;
    maskShader =
        maskShader->makeWithMatrix(Matrix::MakeScale(contentWidth / static_cast<float>(mask->width()),
                                                     contentHeight / static_cast<float>(mask->height())));
    paint.paint.setMaskFilter(MaskFilter::MakeShader(std::move(maskShader), false));
    canvas->drawRect(contentRect, paint);
  }
}

}  // namespace vexa
