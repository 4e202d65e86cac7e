#include "vexa/src/gpu/context_3d_compositor.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "vexa/src/core/bitmap.h"
#include "vexa/src/core/image.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/texture_proxy_image.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/src/layers/polygon_split_tree.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {
namespace {

std::unique_ptr<LayerPolygon> Square(const Matrix3D& matrix, int32_t order, int32_t sequence) {
  return std::make_unique<LayerPolygon>(nullptr, Rect::MakeLTRB(-1, -1, 1, 1), matrix, order, sequence, 1.0f,
                                        0);
}

Matrix3D At(float z) {
  Matrix3D matrix;
  matrix.postTranslate(0, 0, z);
  return matrix;
}

float MeanZ(const LayerPolygon* polygon) {
  float sum = 0;
  for (const auto& v : polygon->vertices()) sum += v.z;
  return sum / static_cast<float>(polygon->vertices().size());
}

std::vector<LayerPolygon*> Order(std::vector<std::unique_ptr<LayerPolygon>> polygons) {
  static std::vector<std::unique_ptr<PolygonSplitTree>> trees;  // keep the pieces alive
  PolygonSplitTree::PolygonQueue queue;
  for (auto& polygon : polygons) queue.push_back(std::move(polygon));
  trees.push_back(std::make_unique<PolygonSplitTree>(&queue));
  EXPECT_TRUE(queue.empty());
  return trees.back()->backToFront();
}

TEST(PolygonSplitTreeTest, BackToFront) {
  EXPECT_TRUE(Order({}).empty());
  auto one = Order([] {
    std::vector<std::unique_ptr<LayerPolygon>> v;
    v.push_back(Square(Matrix3D(), 0, 0));
    return v;
  }());
  ASSERT_EQ(one.size(), 1u);

  // Parallel layers: the farther one first, whichever came first.
  for (bool nearFirst : {false, true}) {
    std::vector<std::unique_ptr<LayerPolygon>> v;
    v.push_back(Square(At(nearFirst ? 5.0f : 0.0f), 0, 0));
    v.push_back(Square(At(nearFirst ? 0.0f : 5.0f), 0, 1));
    auto order = Order(std::move(v));
    ASSERT_EQ(order.size(), 2u);
    EXPECT_LT(MeanZ(order[0]), MeanZ(order[1])) << nearFirst;
  }

  // Crossing layers: the second is cut; negative piece, splitter, positive piece.
  for (bool facing : {true, false}) {
    Matrix3D rootMatrix;
    if (!facing) rootMatrix.preRotate(0, 1, 0, 180);
    Matrix3D turned;
    turned.preRotate(1, 0, 0, 90);
    std::vector<std::unique_ptr<LayerPolygon>> v;
    v.push_back(Square(rootMatrix, 0, 0));
    v.push_back(Square(turned, 1, 0));
    auto order = Order(std::move(v));
    ASSERT_EQ(order.size(), 3u) << facing;
    EXPECT_FALSE(order[1]->isSplit());
    EXPECT_TRUE(order[0]->isSplit());
    EXPECT_TRUE(order[2]->isSplit());
    EXPECT_LT(MeanZ(order[0]), 0) << facing;
    EXPECT_GT(MeanZ(order[2]), 0) << facing;
  }

  // Coplanar layers sort by order then sequence around the splitter, reversed when it faces away.
  for (bool facing : {true, false}) {
    Matrix3D matrix;
    if (!facing) matrix.preRotate(0, 1, 0, 180);
    std::vector<std::unique_ptr<LayerPolygon>> v;
    v.push_back(Square(matrix, 0, 0));
    v.push_back(Square(matrix, 0, 1));
    v.push_back(Square(matrix, 1, 0));
    auto order = Order(std::move(v));
    ASSERT_EQ(order.size(), 3u);
    std::vector<std::pair<int, int>> keys;
    for (auto* p : order) keys.emplace_back(p->order(), p->sequence());
    if (facing) {
      EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}}));
    } else {
      EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {0, 0}}));
    }
  }
}

TEST(Context3DCompositorTest, PieceEdgeFlags) {
  const auto rect = Rect::MakeLTRB(0, 0, 10, 10);
  // A piece touching the rectangle only along its left side.
  EXPECT_EQ(PieceEdgeFlags(Quad({0, 2}, {5, 2}, {5, 8}, {0, 8}), rect), 1);
  // The whole rectangle.
  EXPECT_EQ(PieceEdgeFlags(Quad::MakeFrom(rect), rect), 15);
  // Inside, touching nothing.
  EXPECT_EQ(PieceEdgeFlags(Quad({2, 2}, {5, 2}, {5, 8}, {2, 8}), rect), 0);
}

std::shared_ptr<Image> SolidImage(Context* context, int size, uint8_t r, uint8_t g, uint8_t b) {
  Bitmap bitmap(size, size, false, false);
  auto* pixels = static_cast<uint8_t*>(bitmap.lockPixels());
  for (int i = 0; i < size * size; ++i) {
    pixels[i * 4] = r;
    pixels[i * 4 + 1] = g;
    pixels[i * 4 + 2] = b;
    pixels[i * 4 + 3] = 255;
  }
  bitmap.unlockPixels();
  return TextureProxyImage::Make(context->proxyProvider()->createTextureProxy(bitmap.makeBuffer()), nullptr);
}

std::vector<uint8_t> ReadImage(ScopedTestContext& scope, const std::shared_ptr<Image>& image) {
  EXPECT_TRUE(scope.context()->flushAndSubmit(true));
  auto* proxyImage = static_cast<TextureProxyImage*>(image.get());
  return ReadPixelsDirect(scope, proxyImage->textureProxy()->getTextureView()->getTexture().get());
}

TEST(Context3DCompositorTest, FinishWithoutPolygonsIsTransparent) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  Context3DCompositor compositor(scope.context(), 8, 8, nullptr);
  EXPECT_TRUE(compositor.buildDrawOrder().empty());
  auto image = compositor.finish();
  ASSERT_NE(image, nullptr);
  for (uint8_t value : ReadImage(scope, image)) ASSERT_EQ(value, 0);
  EXPECT_EQ(compositor.renderTarget(), nullptr);
}

// An affine layer against cairo's rendering of the same rectangle.
TEST(Context3DCompositorTest, AffineLayerMatchesCairo) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  constexpr int kSize = 64;
  Context3DCompositor compositor(scope.context(), kSize, kSize, nullptr);
  compositor.drawBackdrop(SolidImage(scope.context(), 4, 0, 0, 255));
  Matrix3D matrix;
  matrix.postScale(2, 1.5f, 1);
  matrix.postTranslate(10.5f, 7.25f, 0);
  compositor.addPolygon(nullptr, Rect::MakeWH(16, 16), matrix, {0, 1.0f, 1});
  const auto& order = compositor.buildDrawOrder();
  ASSERT_EQ(order.size(), 1u);
  compositor.drawPolygon(order[0], SolidImage(scope.context(), 16, 255, 0, 0));
  auto pixels = ReadImage(scope, compositor.finish());
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize * 4));

  auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  auto* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 10.5, 7.25, 32, 24);
  cairo_fill(cr);
  cairo_surface_flush(surface);
  const auto* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Fully covered pixels match closely; edge pixels (cairo covers them in part) within the
  // difference between exact area and per-edge coverage ramps, which meet at the corners.
  int worstInside = 0;
  int worstEdge = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const uint32_t argb = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
      const int expected[4] = {static_cast<int>((argb >> 16) & 255), static_cast<int>((argb >> 8) & 255),
                               static_cast<int>(argb & 255), static_cast<int>(argb >> 24)};
      const bool edge = expected[0] != 0 && expected[0] != 255;
      for (int c = 0; c < 4; ++c) {
        const int diff = std::abs(pixels[(y * kSize + x) * 4 + c] - expected[c]);
        (edge ? worstEdge : worstInside) = std::max(edge ? worstEdge : worstInside, diff);
      }
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  EXPECT_LE(worstInside, 2);
  EXPECT_LE(worstEdge, 48);
}

// Two layers crossing each other: each shows in front where it is nearer.
TEST(Context3DCompositorTest, IntersectingLayersAreSplitAndOrdered) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  constexpr int kSize = 64;
  Context3DCompositor compositor(scope.context(), kSize, kSize, nullptr);
  // Both layers 40 x 40 centred at (32, 32), one tilted by +30 and one by -30 degrees about the
  // vertical axis through the centre: on the left one is nearer, on the right the other.
  auto tilted = [](float degrees) {
    Matrix3D matrix;
    matrix.postTranslate(-20, -20, 0);
    Matrix3D rotation;
    rotation.preRotate(0, 1, 0, degrees);
    matrix.postConcat(rotation);
    matrix.postTranslate(32, 32, 0);
    return matrix;
  };
  compositor.addPolygon(nullptr, Rect::MakeWH(40, 40), tilted(30), {0, 1.0f, 0});
  compositor.addPolygon(nullptr, Rect::MakeWH(40, 40), tilted(-30), {1, 1.0f, 0});
  auto red = SolidImage(scope.context(), 8, 255, 0, 0);
  auto green = SolidImage(scope.context(), 8, 0, 255, 0);
  const auto& order = compositor.buildDrawOrder();
  ASSERT_EQ(order.size(), 3u);
  for (auto* polygon : order) compositor.drawPolygon(polygon, polygon->order() == 0 ? red : green);
  auto pixels = ReadImage(scope, compositor.finish());
  auto at = [&](int x, int y) { return &pixels[(y * kSize + x) * 4]; };
  // The nearer layer (larger z) wins on each side of the crossing line x = 32.
  const LayerPolygon probe(nullptr, Rect::MakeWH(40, 40), tilted(30), 0, 0, 1, 0);
  const bool redNearerOnLeft = probe.vertices()[0].z > 0;  // the top-left corner
  const uint8_t* left = at(20, 32);
  const uint8_t* right = at(44, 32);
  EXPECT_EQ(left[0] == 255, redNearerOnLeft);
  EXPECT_EQ(left[1] == 255, !redNearerOnLeft);
  EXPECT_EQ(right[0] == 255, !redNearerOnLeft);
  EXPECT_EQ(right[1] == 255, redNearerOnLeft);
  EXPECT_EQ(at(2, 2)[3], 0);
}

}  // namespace
}  // namespace vexa
