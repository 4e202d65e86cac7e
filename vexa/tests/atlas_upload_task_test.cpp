#include "vexa/src/gpu/atlas_upload_task.h"

#include <gtest/gtest.h>

#include <cstring>

#include "vexa/src/codec/image_codec.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {
namespace {

// An image of one value in every byte.
class SolidCodec final : public ImageCodec {
 public:
  SolidCodec(int width, int height, bool alphaOnly, uint8_t value)
      : ImageCodec(width, height, Orientation::TopLeft, nullptr), alphaOnly_(alphaOnly), value_(value) {}
  bool isAlphaOnly() const override { return alphaOnly_; }
  bool onReadPixels(ColorType, AlphaType, size_t, std::shared_ptr<ColorSpace>, void*) const override {
    return false;
  }
  bool readPixels(const ImageInfo& info, void* pixels) const override {
    for (int row = 0; row < info.height(); ++row) {
      std::memset(static_cast<uint8_t*>(pixels) + row * info.rowBytes(), value_,
                  static_cast<size_t>(info.width()) * info.bytesPerPixel());
    }
    return true;
  }

 private:
  bool alphaOnly_;
  uint8_t value_;
};

TEST(AtlasUploadTaskTest, CellsGoToTheirPlaceWithATransparentBorder) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  context->flushAndSubmit(true);
  auto atlas = context->proxyProvider()->createTextureProxy({}, 64, 64, PixelFormat::ALPHA_8);
  ASSERT_NE(atlas->getTextureView(), nullptr);
  // Fill the atlas so that the border shows.
  std::vector<uint8_t> full(64 * 64, 7);
  context->gpu()->queue()->writeTexture(atlas->getTextureView()->getTexture(), Rect::MakeWH(64, 64),
                                        full.data(), 64);
  auto* manager = context->drawingManager();
  manager->addAtlasCell(atlas, Point{20, 30}, std::make_shared<SolidCodec>(10, 12, true, 200));
  manager->addAtlasCell(atlas, Point{40.7f, 2}, std::make_shared<SolidCodec>(3, 3, true, 90));
  manager->addAtlasCell(nullptr, Point{0, 0}, std::make_shared<SolidCodec>(3, 3, true, 90));
  context->flushAndSubmit(true);
  auto pixels = ReadPixelsDirect(scope, atlas->getTextureView()->getTexture().get());
  ASSERT_EQ(pixels.size(), 64u * 64);
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 64 + x]; };
  // The 10 x 12 glyph at (20, 30): cell (19, 29) to (31, 43), its border zero.
  EXPECT_EQ(at(20, 30), 200);
  EXPECT_EQ(at(29, 41), 200);
  EXPECT_EQ(at(19, 29), 0);
  EXPECT_EQ(at(30, 41), 0);
  EXPECT_EQ(at(29, 42), 0);
  EXPECT_EQ(at(18, 29), 7);
  EXPECT_EQ(at(31, 43), 7);
  // The second cell: offset truncated to (40, 2).
  EXPECT_EQ(at(40, 2), 90);
  EXPECT_EQ(at(42, 4), 90);
  EXPECT_EQ(at(39, 1), 0);
  EXPECT_EQ(at(43, 5), 0);
}

TEST(AtlasUploadTaskTest, RGBACellsAndAResetBeforeSubmission) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  context->flushAndSubmit(true);
  auto atlas = context->proxyProvider()->createTextureProxy({}, 16, 16, PixelFormat::RGBA_8888);
  auto* manager = context->drawingManager();
  manager->addAtlasCell(atlas, Point{1, 1}, std::make_shared<SolidCodec>(5, 5, false, 255));
  context->flushAndSubmit(true);
  auto pixels = ReadPixelsDirect(scope, atlas->getTextureView()->getTexture().get());
  ASSERT_EQ(pixels.size(), 16u * 16 * 4);
  EXPECT_EQ(pixels[(1 * 16 + 1) * 4], 255);
  EXPECT_EQ(pixels[(5 * 16 + 5) * 4 + 3], 255);
  EXPECT_EQ(pixels[(6 * 16 + 6) * 4 + 3], 0);
  // Cells of a flush that never happens are finished or cancelled before their memory goes.
  for (int i = 0; i < 8; ++i)
    manager->addAtlasCell(atlas, Point{1, 1}, std::make_shared<SolidCodec>(5, 5, false, 1));
  auto* buffer = manager->getDrawingBuffer();
  buffer->reset();
  EXPECT_TRUE(buffer->isEmpty());
  EXPECT_EQ(manager->flush(), nullptr);
}

}  // namespace
}  // namespace vexa
