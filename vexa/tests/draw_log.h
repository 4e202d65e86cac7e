#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/draw_context.h"
#include "vexa/src/core/glyph_run_list.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/stroke.h"

namespace vexa {

// A solid image of a given size for tests that need an image object but no pixels. Subsets
// remember where in the root image they start.
class TestImage : public Image {
 public:
  static std::shared_ptr<TestImage> Make(int32_t width, int32_t height, bool alphaOnly = false) {
    return std::make_shared<TestImage>(width, height, alphaOnly, Point{0, 0});
  }
  TestImage(int32_t width, int32_t height, bool alphaOnly, Point origin)
      : width_(width), height_(height), alphaOnly_(alphaOnly), origin_(origin) {}

  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  bool isAlphaOnly() const override { return alphaOnly_; }
  const std::shared_ptr<ColorSpace>& colorSpace() const override { return colorSpace_; }
  int32_t type() const override { return 0; }
  Point origin() const { return origin_; }
  std::shared_ptr<TextureProxy> lockTextureProxy(const TPArgs&) const override { return nullptr; }
  FragmentProcessor* asFragmentProcessor(const FPArgs&, const SamplingArgs&, const Matrix*) const override {
    return nullptr;
  }
  std::shared_ptr<Image> onMakeMipmapped(bool) const override { return nullptr; }

 protected:
  std::shared_ptr<Image> onMakeSubset(const Rect& rect) const override {
    return std::make_shared<TestImage>(static_cast<int32_t>(rect.width()),
                                       static_cast<int32_t>(rect.height()), alphaOnly_,
                                       Point{origin_.x + rect.left, origin_.y + rect.top});
  }

 private:
  int32_t width_;
  int32_t height_;
  bool alphaOnly_;
  Point origin_;
  std::shared_ptr<ColorSpace> colorSpace_;
};

// An image filter whose output grows the input by fixed margins on each side (the reverse
// direction shrinks it back); it has no pixel work of its own.
class OutsetFilter final : public ImageFilter {
 public:
  OutsetFilter(float left, float top, float right, float bottom)
      : left_(left), top_(top), right_(right), bottom_(bottom) {}
  Type type() const override { return Type::Color; }

 protected:
  Rect onFilterBounds(const Rect& rect, MapDirection direction) const override {
    if (direction == MapDirection::Forward) {
      return Rect::MakeLTRB(rect.left - left_, rect.top - top_, rect.right + right_, rect.bottom + bottom_);
    }
    return Rect::MakeLTRB(rect.left + left_, rect.top + top_, rect.right - right_, rect.bottom - bottom_);
  }

 private:
  float left_, top_, right_, bottom_;
};

// One call that reached a DrawLog, reduced to the values a test compares.
struct DrawCall {
  std::string op;
  Rect geometry;  // rect, rounded rect's rect, path or shape bounds, image bounds or destination
  Matrix matrix;
  ClipState clipState = ClipState::WideOpen;
  Rect clipBounds;
  Color color;
  BlendMode blendMode = BlendMode::SrcOver;
  bool antiAlias = true;
  const void* shader = nullptr;
  const void* colorFilter = nullptr;
  bool stroked = false;
  Stroke stroke;
  const void* object = nullptr;  // the image, shape, picture or glyph list drawn

  friend bool operator==(const DrawCall& a, const DrawCall& b) {
    return a.op == b.op && a.geometry == b.geometry && a.matrix == b.matrix && a.clipState == b.clipState &&
           a.clipBounds == b.clipBounds && a.color == b.color && a.blendMode == b.blendMode &&
           a.antiAlias == b.antiAlias && a.shader == b.shader && a.colorFilter == b.colorFilter &&
           a.stroked == b.stroked && (!a.stroked || a.stroke == b.stroke) && a.object == b.object;
  }
  friend std::ostream& operator<<(std::ostream& out, const DrawCall& c) {
    out << c.op << " geom(" << c.geometry.left << "," << c.geometry.top << "," << c.geometry.right << ","
        << c.geometry.bottom << ") m(";
    for (int i = 0; i < 9; ++i) out << c.matrix.get(i) << (i < 8 ? "," : ")");
    out << " clip" << static_cast<int>(c.clipState) << "(" << c.clipBounds.left << "," << c.clipBounds.top
        << "," << c.clipBounds.right << "," << c.clipBounds.bottom << ") rgba(" << c.color.red << ","
        << c.color.green << "," << c.color.blue << "," << c.color.alpha << ") mode"
        << static_cast<int>(c.blendMode) << (c.stroked ? " stroke" + std::to_string(c.stroke.width) : "");
    return out;
  }
};

// A draw context that writes down every call it gets.
class DrawLog : public DrawContext {
 public:
  std::vector<DrawCall> calls;
  // Every image drawn, kept alive so that tests can look at images made during the draw.
  std::vector<std::shared_ptr<Image>> images;

  void drawFill(const Paint& paint) override { add("fill", {}, Matrix::I(), ClipStack(), paint, nullptr); }
  void drawRect(const Rect& rect, const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                const Stroke* stroke) override {
    add("rect", rect, matrix, clip, paint, stroke);
  }
  void drawRRect(const RRect& rRect, const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                 const Stroke* stroke) override {
    add("rrect", rRect.rect, matrix, clip, paint, stroke);
  }
  void drawPath(const Path& path, const Matrix& matrix, const ClipStack& clip, const Paint& paint) override {
    add(path.isInverseFillType() ? "inverse-path" : "path", path.getBounds(), matrix, clip, paint, nullptr);
  }
  void drawShape(std::shared_ptr<Shape> shape, const Matrix& matrix, const ClipStack& clip,
                 const Paint& paint, const Stroke* stroke) override {
    add("shape", shape->getBounds(), matrix, clip, paint, stroke, shape.get());
  }
  void drawMesh(std::shared_ptr<Mesh> mesh, const Matrix& matrix, const ClipStack& clip,
                const Paint& paint) override {
    add("mesh", {}, matrix, clip, paint, nullptr, mesh.get());
  }
  void drawImage(std::shared_ptr<Image> image, const SamplingOptions&, const Matrix& matrix,
                 const ClipStack& clip, const Paint& paint) override {
    add("image", image->bounds(), matrix, clip, paint, nullptr, image.get());
    images.push_back(std::move(image));
  }
  void drawImageRect(std::shared_ptr<Image> image, const Rect& src, const Rect& dst, const SamplingOptions&,
                     const Matrix& matrix, const ClipStack& clip, const Paint& paint, SrcRectConstraint,
                     const Rect*) override {
    add("image-rect", dst, matrix, clip, paint, nullptr, image.get());
    calls.back().op += src == dst ? "" : "-scaled";
  }
  void drawGlyphRunList(std::shared_ptr<GlyphRunList> glyphs, const Matrix& matrix, const ClipStack& clip,
                        const Paint& paint, const Stroke* stroke) override {
    add("glyphs", {}, matrix, clip, paint, stroke, glyphs.get());
  }
  void drawLayer(std::shared_ptr<Picture> picture, std::shared_ptr<ImageFilter>, const Matrix& matrix,
                 const ClipStack& clip, const Paint& paint) override {
    add("layer", picture->getBounds(), matrix, clip, paint, nullptr, picture.get());
  }

 private:
  void add(const std::string& op, const Rect& geometry, const Matrix& matrix, const ClipStack& clip,
           const Paint& paint, const Stroke* stroke, const void* object = nullptr) {
    DrawCall call;
    call.op = op;
    call.geometry = geometry;
    call.matrix = matrix;
    call.clipState = clip.state();
    call.clipBounds = clip.state() == ClipState::WideOpen ? Rect() : clip.bounds();
    call.color = paint.getColor();
    call.blendMode = paint.getBlendMode();
    call.antiAlias = paint.isAntiAlias();
    call.shader = paint.getShader().get();
    call.colorFilter = paint.getColorFilter().get();
    call.stroked = stroke != nullptr;
    if (stroke != nullptr) call.stroke = *stroke;
    call.object = object;
    calls.push_back(call);
  }
};

}  // namespace vexa
