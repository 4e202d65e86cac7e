#include "vexa/src/core/bitmap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "vexa/src/codec/image_codec.h"
#include "vexa/src/codec/png_codec.h"
#include "vexa/src/core/data.h"
#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/core/pixmap.h"

namespace vexa {
namespace {

uint8_t firstByte(const std::shared_ptr<ImageBuffer>& buffer) {
  auto pixel = std::static_pointer_cast<PixelBuffer>(buffer);
  const uint8_t value = *static_cast<uint8_t*>(pixel->lockPixels());
  pixel->unlockPixels();
  return value;
}

TEST(BitmapTest, EmptyBitmap) {
  Bitmap bitmap(0, 10);
  EXPECT_TRUE(bitmap.isEmpty());
  EXPECT_EQ(bitmap.lockPixels(), nullptr);
  EXPECT_EQ(bitmap.encode(EncodedFormat::PNG), nullptr);
  EXPECT_EQ(bitmap.makeBuffer(), nullptr);
  Pixmap read(static_cast<const Bitmap&>(bitmap));
  EXPECT_TRUE(read.isEmpty());
}

TEST(BitmapTest, AllocPixelsFormats) {
  Bitmap bitmap;
  ASSERT_TRUE(bitmap.allocPixels(10, 10, true));
  EXPECT_EQ(bitmap.colorType(), ColorType::Alpha8);
  EXPECT_EQ(bitmap.rowBytes(), 10u);
  ASSERT_TRUE(bitmap.allocPixels(10, 10));
  EXPECT_EQ(bitmap.colorType(), ColorType::RGBA8888);
  EXPECT_EQ(bitmap.rowBytes(), 40u);
  EXPECT_FALSE(bitmap.allocPixels(-1, 10));
  EXPECT_TRUE(bitmap.isEmpty());
  EXPECT_EQ(bitmap.width(), 10);  // the info keeps its previous value
}

// Copies share their pixels; a buffer taken for an image keeps the pixels of that moment.
TEST(BitmapTest, SharingAndCopyOnWrite) {
  Bitmap first(2, 2);
  std::memset(first.lockPixels(), 1, 16);
  first.unlockPixels();
  Bitmap copy = first;
  std::memset(copy.lockPixels(), 2, 16);
  copy.unlockPixels();
  EXPECT_EQ(firstByte(first.makeBuffer()), 2);

  auto snapshot = first.makeBuffer();
  std::memset(first.lockPixels(), 3, 16);
  first.unlockPixels();
  EXPECT_EQ(firstByte(snapshot), 2);
  EXPECT_EQ(firstByte(first.makeBuffer()), 3);

  Bitmap moved = std::move(copy);
  EXPECT_TRUE(copy.isEmpty());
  EXPECT_FALSE(moved.isEmpty());
}

TEST(BitmapTest, WritePixmapCopiesSharedPixelsAndUsesTheLockedInfo) {
  Bitmap bitmap(3, 2);
  std::memset(bitmap.lockPixels(), 5, 24);
  bitmap.unlockPixels();
  auto held = bitmap.makeBuffer();
  {
    Pixmap pixmap(bitmap);
    ASSERT_FALSE(pixmap.isEmpty());
    ASSERT_NE(pixmap.writablePixels(), nullptr);
    EXPECT_EQ(pixmap.rowBytes(), 12u);
    EXPECT_NE(pixmap.pixels(), std::static_pointer_cast<PixelBuffer>(held)->lockPixels());
    std::static_pointer_cast<PixelBuffer>(held)->unlockPixels();
    std::memset(pixmap.writablePixels(), 6, 24);
  }
  EXPECT_EQ(firstByte(held), 5);
  EXPECT_EQ(firstByte(bitmap.makeBuffer()), 6);
}

TEST(BitmapTest, SecondPixmapWaitsForTheFirst) {
  Bitmap bitmap(2, 2);
  auto first = std::make_unique<Pixmap>(static_cast<const Bitmap&>(bitmap));
  std::atomic<bool> made{false};
  std::thread other([&] {
    Pixmap second(static_cast<const Bitmap&>(bitmap));
    made = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(made.load());
  first.reset();
  other.join();
  EXPECT_TRUE(made.load());
}

TEST(BitmapTest, Encode) {
  Bitmap bitmap(4, 4);
  std::memset(bitmap.lockPixels(), 0xFF, 64);
  bitmap.unlockPixels();
  auto png = bitmap.encode(EncodedFormat::PNG, 150);
  ASSERT_NE(png, nullptr);
  EXPECT_TRUE(PngCodec::IsPng(png));
  EXPECT_EQ(bitmap.encode(static_cast<EncodedFormat>(3), 90), nullptr);
}

}  // namespace
}  // namespace vexa
