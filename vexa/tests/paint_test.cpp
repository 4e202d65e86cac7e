#include "vexa/src/core/paint.h"

#include <gtest/gtest.h>

#include "vexa/src/core/image_shader.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/core/transformed_shader.h"

namespace vexa {
namespace {

class TestShader : public Shader {
 public:
  explicit TestShader(bool opaque, bool image = false) : opaque_(opaque), image_(image) {}
  bool isOpaque() const override { return opaque_; }
  bool isImageShader() const override { return image_; }
  std::shared_ptr<Shader> makeWithMatrix(const Matrix&) const override {
    return std::make_shared<TestShader>(opaque_, image_);
  }

 private:
  bool opaque_;
  bool image_;
};

class ConstantShader : public Shader {
 public:
  bool asColor(Color* color) const override {
    *color = {1, 0, 0, 0.5f};
    return true;
  }
  std::shared_ptr<Shader> makeWithMatrix(const Matrix&) const override { return nullptr; }
};

// Answers with the colour it is handed, its alpha scaled: what a colour shader under an opacity
// wrapper does.
class AlphaScalingShader : public Shader {
 public:
  explicit AlphaScalingShader(float scale) : scale_(scale) {}
  bool asColor(Color* color) const override {
    color->alpha *= scale_;
    return true;
  }
  std::shared_ptr<Shader> makeWithMatrix(const Matrix&) const override { return nullptr; }

 private:
  float scale_;
};

class AlphaChangingFilter : public ColorFilter {};
class AlphaKeepingFilter : public ColorFilter {
 public:
  bool isAlphaUnchanged() const override { return true; }
};

class TestMaskFilter : public MaskFilter {
 public:
  std::shared_ptr<MaskFilter> makeWithMatrix(const Matrix&) const override { return nullptr; }
};

TEST(PaintTest, IsOpaque) {
  Paint white;
  white.setColor(Color::White());
  EXPECT_TRUE(white.isOpaque());
  Paint half = white;
  half.setAlpha(0.5f);
  EXPECT_FALSE(half.isOpaque());
  Paint src = white;
  src.setBlendMode(BlendMode::Src);
  src.setAlpha(0);
  EXPECT_TRUE(src.isOpaque());
  Paint clear = white;
  clear.setBlendMode(BlendMode::Clear);
  EXPECT_FALSE(clear.isOpaque());
  Paint masked = white;
  masked.setMaskFilter(std::make_shared<TestMaskFilter>());
  EXPECT_FALSE(masked.isOpaque());
  Paint image = white;
  image.setShader(std::make_shared<TestShader>(false, true));
  EXPECT_FALSE(image.isOpaque());
  Paint opaqueShader = white;
  opaqueShader.setShader(std::make_shared<TestShader>(true));
  EXPECT_TRUE(opaqueShader.isOpaque());
  Paint filtered = white;
  filtered.setColorFilter(std::make_shared<AlphaChangingFilter>());
  EXPECT_FALSE(filtered.isOpaque());
  Paint overlay = white;
  overlay.setBlendMode(BlendMode::Overlay);
  EXPECT_FALSE(overlay.isOpaque());
}

TEST(PaintTest, NothingToDrawAndShaderFolding) {
  Paint dst;
  dst.setBlendMode(BlendMode::Dst);
  EXPECT_TRUE(dst.nothingToDraw());
  Paint clear;
  clear.setAlpha(0);
  EXPECT_TRUE(clear.nothingToDraw());
  clear.setColorFilter(std::make_shared<AlphaChangingFilter>());
  EXPECT_FALSE(clear.nothingToDraw());
  clear.setColorFilter(std::make_shared<AlphaKeepingFilter>());
  EXPECT_TRUE(clear.nothingToDraw());
  Paint src;
  src.setBlendMode(BlendMode::Src);
  src.setAlpha(0);
  EXPECT_FALSE(src.nothingToDraw());

  Paint folded;
  folded.setAlpha(0.5f);
  folded.setShader(std::make_shared<ConstantShader>());
  EXPECT_EQ(folded.getShader(), nullptr);
  EXPECT_EQ(folded.getColor(), (Color{1, 0, 0, 0.25f}));

  // The single-colour query starts from opaque white, so a shader that only scales alpha folds
  // into white with both alphas multiplied.
  Paint scaled;
  scaled.setColor({0.2f, 0.3f, 0.4f, 0.8f});
  scaled.setShader(std::make_shared<AlphaScalingShader>(0.5f));
  EXPECT_EQ(scaled.getShader(), nullptr);
  EXPECT_EQ(scaled.getColor(), (Color{1, 1, 1, 0.4f}));

  // A shader with no single colour stays; a later folding shader releases it.
  Paint kept;
  kept.setColor({0.1f, 0.2f, 0.3f, 0.5f});
  auto plain = std::make_shared<TestShader>(false);
  kept.setShader(plain);
  EXPECT_EQ(kept.getShader(), plain);
  EXPECT_EQ(kept.getColor(), (Color{0.1f, 0.2f, 0.3f, 0.5f}));
  kept.setShader(std::make_shared<ConstantShader>());
  EXPECT_EQ(kept.getShader(), nullptr);
  EXPECT_EQ(plain.use_count(), 1);

  Paint withShader;
  withShader.setShader(std::make_shared<TestShader>(true));
  auto moved = withShader.makeWithMatrix(Matrix::MakeScale(2, 2));
  ASSERT_NE(moved.getShader(), nullptr);
  EXPECT_NE(moved.getShader(), withShader.getShader());
}

TEST(StrokeTest, BoundsHairlinesAndLines) {
  struct Case {
    LineCap cap;
    LineJoin join;
    bool applyMiter;
    float expectedReach;
  };
  const Case cases[] = {
      {LineCap::Butt, LineJoin::Bevel, true, 2},
      {LineCap::Square, LineJoin::Bevel, true, 3},
      {LineCap::Butt, LineJoin::Miter, true, 6},
      {LineCap::Butt, LineJoin::Miter, false, 2},
  };
  for (const auto& c : cases) {
    Stroke stroke(3, c.cap, c.join, 4);
    Rect r = Rect::MakeLTRB(0, 0, 10, 10);
    stroke.applyToBounds(&r, &Matrix::I(), c.applyMiter);
    EXPECT_EQ(r,
              Rect::MakeLTRB(-c.expectedReach, -c.expectedReach, 10 + c.expectedReach, 10 + c.expectedReach));
  }
  Stroke thin(0.5f, LineCap::Butt, LineJoin::Bevel);
  Rect r = Rect::MakeLTRB(0, 0, 10, 10);
  thin.applyToBounds(&r, &Matrix::I());
  EXPECT_EQ(r.left, -1);
  EXPECT_TRUE(thin.isHairlineUnder(Matrix::I()));
  EXPECT_FALSE(thin.isHairlineUnder(Matrix::MakeScale(4, 4)));
  EXPECT_EQ(thin.hairlineCoverage(Matrix::I()), 0.5f);
  EXPECT_EQ(Stroke(0).hairlineCoverage(Matrix::I()), 1.0f);
  thin.applyToBounds(nullptr, &Matrix::I());

  const Point horizontal[2] = {{0, 5}, {10, 5}};
  Rect out;
  EXPECT_TRUE(Stroke(2, LineCap::Butt).lineToRect(horizontal, &out));
  EXPECT_EQ(out, Rect::MakeLTRB(0, 4, 10, 6));
  EXPECT_TRUE(Stroke(2, LineCap::Square).lineToRect(horizontal, &out));
  EXPECT_EQ(out, Rect::MakeLTRB(-1, 4, 11, 6));
  EXPECT_FALSE(Stroke(2, LineCap::Round).lineToRect(horizontal, &out));
  const Point diagonal[2] = {{0, 0}, {10, 10}};
  EXPECT_FALSE(Stroke(2, LineCap::Butt).lineToRect(diagonal, &out));
  const Point vertical[2] = {{5, 0}, {5, 10}};
  RRect rr;
  EXPECT_TRUE(Stroke(2, LineCap::Round).lineToRRect(vertical, &rr));
  EXPECT_EQ(rr.rect, Rect::MakeLTRB(4, -1, 6, 11));
  EXPECT_EQ(rr.radii[0], (Point{1, 1}));
}

TEST(StrokeTest, DashIntervalsAndOutline) {
  Stroke square(4, LineCap::Square);
  EXPECT_TRUE(AdjustDashIntervals({10, 2, 10, 2}, square).empty());
  EXPECT_EQ(AdjustDashIntervals({10, 10, 5, 2}, square), (std::vector<float>{10, 10}));
  EXPECT_EQ(AdjustDashIntervals({10, 5}, square), (std::vector<float>{10, 5}));
  EXPECT_EQ(AdjustDashIntervals({10, 2}, Stroke(4, LineCap::Butt)), (std::vector<float>{10, 2}));

  Path line;
  line.moveTo(0, 0);
  line.lineTo(10, 0);
  Path outline = line;
  Stroke(2).applyToPath(&outline);
  EXPECT_EQ(outline.getBounds(), Rect::MakeLTRB(0, -1, 10, 1));
  EXPECT_TRUE(line.isLine());
  Path hairline = line;
  Stroke(0).applyToPath(&hairline);
  EXPECT_TRUE(hairline.sharesRecordWith(line));
}

TEST(StrokeTest, ApplyToPathResultAndOutOfRangeValues) {
  Path line;
  line.moveTo(0, 0);
  line.lineTo(10, 0);
  EXPECT_FALSE(Stroke(2).applyToPath(nullptr));
  for (float width : {0.0f, 1.0f / 8192, -2.0f}) {
    Path hairline = line;
    EXPECT_TRUE(Stroke(width).applyToPath(&hairline)) << width;
    EXPECT_TRUE(hairline.sharesRecordWith(line)) << width;
  }
  // An unknown cap strokes as butt: the outline ends at the line's ends.
  Path odd = line;
  EXPECT_TRUE(Stroke(2, static_cast<LineCap>(7)).applyToPath(&odd));
  EXPECT_EQ(odd.getBounds(), Rect::MakeLTRB(0, -1, 10, 1));
  // A negative miter limit strokes with limit 4: a 45-degree corner (miter ratio 2.6) keeps its
  // miter point, which a limit of 1 bevels off.
  Path corner;
  corner.moveTo(0, 0);
  corner.lineTo(10, 0);
  corner.lineTo(0, 10);
  Path withDefault = corner;
  Path withNegative = corner;
  Path beveled = corner;
  EXPECT_TRUE(Stroke(2, LineCap::Butt, LineJoin::Miter, 4).applyToPath(&withDefault));
  EXPECT_TRUE(Stroke(2, LineCap::Butt, LineJoin::Miter, -1).applyToPath(&withNegative));
  EXPECT_TRUE(Stroke(2, LineCap::Butt, LineJoin::Miter, 1).applyToPath(&beveled));
  EXPECT_EQ(withNegative.getBounds(), withDefault.getBounds());
  EXPECT_GT(withDefault.getBounds().right, beveled.getBounds().right + 1);
  // Stroking detached the handle: the source keeps its geometry.
  EXPECT_EQ(corner.getBounds(), Rect::MakeLTRB(0, 0, 10, 10));
}

TEST(ShapeTest, MakeFromPath) {
  EXPECT_EQ(Shape::MakeFrom(Path()), nullptr);
  Path inverse;
  inverse.setFillType(PathFillType::InverseWinding);
  auto everything = Shape::MakeFrom(inverse);
  ASSERT_NE(everything, nullptr);
  EXPECT_EQ(everything->fillType(), PathFillType::InverseWinding);
  EXPECT_EQ(everything->type(), Shape::Type::Path);
  EXPECT_TRUE(everything->isInverseFillType());
  Path moveOnly;
  moveOnly.moveTo(1, 1);
  EXPECT_NE(Shape::MakeFrom(moveOnly), nullptr);

  Path rect;
  rect.addRect(Rect::MakeLTRB(0, 0, 4, 5));
  auto a = Shape::MakeFrom(rect);
  auto b = Shape::MakeFrom(rect);
  EXPECT_EQ(a->getUniqueKey(), b->getUniqueKey());
  EXPECT_TRUE(a->getPath().sharesRecordWith(rect));
  EXPECT_TRUE(a->getPath(3.0f).sharesRecordWith(rect));
  EXPECT_EQ(a->getBounds(), Rect::MakeLTRB(0, 0, 4, 5));
  rect.lineTo(9, 9);
  auto c = Shape::MakeFrom(rect);
  EXPECT_NE(c->getUniqueKey(), a->getUniqueKey());
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

std::shared_ptr<Shape> rectShape(float l, float t, float r, float b, bool inverse = false) {
  Path p;
  p.addRect(Rect::MakeLTRB(l, t, r, b));
  if (inverse) p.setFillType(PathFillType::InverseWinding);
  return Shape::MakeFrom(p);
}

TEST(MergeShapeTest, FillTypesBoundsAndPath) {
  auto a = rectShape(0, 0, 10, 10);
  auto b = rectShape(20, 20, 30, 30);
  EXPECT_EQ(Shape::Merge(a, nullptr, PathOp::Union), a);
  EXPECT_EQ(Shape::Merge(nullptr, b, PathOp::Union), b);
  EXPECT_EQ(Shape::Merge(nullptr, nullptr, PathOp::Union), nullptr);

  auto disjoint = Shape::Merge(a, b, PathOp::Intersect);
  EXPECT_TRUE(disjoint->getBounds().isEmpty());
  EXPECT_EQ(disjoint->fillType(), PathFillType::EvenOdd);
  EXPECT_EQ(disjoint->type(), Shape::Type::Merge);

  auto inverseB = rectShape(5, 5, 15, 15, true);
  EXPECT_EQ(Shape::Merge(a, inverseB, PathOp::XOR)->fillType(), PathFillType::InverseEvenOdd);
  EXPECT_EQ(Shape::Merge(inverseB, a, PathOp::Extend)->fillType(), PathFillType::EvenOdd);
  auto appended = Shape::Merge(a, b, PathOp::Append);
  EXPECT_EQ(appended->type(), Shape::Type::Append);
  EXPECT_EQ(appended->getBounds(), Rect::MakeLTRB(0, 0, 30, 30));
  EXPECT_EQ(Shape::Merge(a, inverseB, PathOp::Intersect)->getBounds(), Rect::MakeLTRB(0, 0, 10, 10));

  auto overlap = rectShape(5, 5, 15, 15);
  auto both = Shape::Merge(a, overlap, PathOp::Intersect);
  EXPECT_EQ(both->getBounds(), Rect::MakeLTRB(5, 5, 10, 10));
  Path path = both->getPath();
  EXPECT_TRUE(path.contains(7, 7));
  EXPECT_FALSE(path.contains(2, 2));
  EXPECT_EQ(Shape::Merge(a, overlap, PathOp::Union)->getBounds(), Rect::MakeLTRB(0, 0, 15, 15));
  EXPECT_FALSE(both->getUniqueKey().empty());
  EXPECT_EQ(both->getUniqueKey(), both->getUniqueKey());
}

TEST(PaintTest, ImageShader) {
  EXPECT_EQ(ImageShader::Make(nullptr), nullptr);
  // Only the image's identity matters to the shader, so any object stands in for it.
  auto owner = std::make_shared<int>(0);
  std::shared_ptr<Image> image(owner, reinterpret_cast<Image*>(owner.get()));
  SamplingOptions sampling{FilterMode::Nearest, MipmapMode::Linear, false};
  auto shader = ImageShader::Make(image, TileMode::Repeat, TileMode::Decal, sampling);
  ASSERT_NE(shader, nullptr);
  EXPECT_TRUE(shader->isImageShader());
  EXPECT_EQ(shader->type(), 2);
  auto* imageShader = static_cast<ImageShader*>(shader.get());
  EXPECT_EQ(imageShader->image(), image);
  EXPECT_EQ(imageShader->tileModeX(), TileMode::Repeat);
  EXPECT_EQ(imageShader->tileModeY(), TileMode::Decal);
  EXPECT_TRUE(imageShader->sampling() == sampling);
  auto same = ImageShader::Make(image, TileMode::Repeat, TileMode::Decal, sampling);
  EXPECT_TRUE(shader->isEqual(*same));
  EXPECT_FALSE(shader->isEqual(*ImageShader::Make(image, TileMode::Clamp, TileMode::Decal, sampling)));

  // Image shaders never claim opacity, so an opaque white paint with one is not opaque.
  Paint paint;
  paint.setColor(Color::White());
  paint.setShader(shader);
  EXPECT_FALSE(paint.isOpaque());
  auto moved = paint.makeWithMatrix(Matrix::MakeTrans(5, 0));
  ASSERT_NE(moved.getShader(), nullptr);
  EXPECT_NE(moved.getShader(), shader);
  // A moved image shader still paints an image.
  EXPECT_TRUE(moved.getShader()->isImageShader());
  EXPECT_EQ(static_cast<TransformedShader*>(moved.getShader().get())->source(), shader);
}

}  // namespace
}  // namespace vexa
