#include "vexa/src/core/pixel_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "vexa/src/codec/pixel_buffer_codec.h"

namespace vexa {
namespace {

TEST(PixelBufferTest, MakeSizesAndKinds) {
  EXPECT_EQ(PixelBuffer::Make(0, 10), nullptr);
  EXPECT_EQ(PixelBuffer::Make(10, -1), nullptr);
  auto alpha = PixelBuffer::Make(10, 10, true);
  ASSERT_NE(alpha, nullptr);
  EXPECT_TRUE(alpha->isAlphaOnly());
  EXPECT_EQ(alpha->info().rowBytes(), 10u);
  EXPECT_EQ(alpha->info().alphaType(), AlphaType::Premultiplied);
  EXPECT_FALSE(alpha->isHardwareBacked());  // no platform hardware buffers here
  auto rgba = PixelBuffer::Make(10, 10, false, true);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(rgba->info().colorType(), ColorType::RGBA8888);
  EXPECT_EQ(rgba->info().rowBytes(), 40u);
  EXPECT_TRUE(rgba->isPixelBuffer());
  EXPECT_EQ(rgba->onMakeTexture(nullptr, false), nullptr);
}

// The lock is held from lockPixels to unlockPixels; another thread waits, and the unlock may
// come from a thread other than the one that locked.
TEST(PixelBufferTest, LockIsExclusiveAcrossThreads) {
  auto buffer = PixelBuffer::Make(4, 4);
  ASSERT_NE(buffer->lockPixels(), nullptr);
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    buffer->lockPixels();
    acquired = true;
    buffer->unlockPixels();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(acquired.load());
  std::thread([&] { buffer->unlockPixels(); }).join();
  other.join();
  EXPECT_TRUE(acquired.load());
}

TEST(PixelRefTest, CopyOnWriteOnlyWhenShared) {
  auto ref = PixelRef::Make(2, 2);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(PixelRef::Wrap(nullptr), nullptr);
  auto* pixels = static_cast<uint8_t*>(ref->lockWritablePixels());
  ASSERT_NE(pixels, nullptr);
  std::memset(pixels, 7, 16);
  ref->unlockPixels();
  const auto original = ref->pixelBuffer();
  // Held elsewhere: the writable lock first copies.
  auto* copy = static_cast<uint8_t*>(ref->lockWritablePixels());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(ref->pixelBuffer(), original);
  EXPECT_EQ(copy[15], 7);
  std::memset(copy, 9, 16);
  ref->unlockPixels();
  auto* old = static_cast<uint8_t*>(original->lockPixels());
  EXPECT_EQ(old[0], 7);
  original->unlockPixels();
}

TEST(PixelLockTest, LocksAndUnlocksWithTheLastHolder) {
  void* pixels = reinterpret_cast<void*>(1);
  EXPECT_EQ(LockPixelBuffer(nullptr, &pixels), nullptr);
  EXPECT_EQ(pixels, nullptr);
  auto ref = PixelRef::Make(2, 2);
  auto lock = LockPixelBuffer(ref, &pixels);
  ASSERT_NE(lock, nullptr);
  ASSERT_NE(pixels, nullptr);
  auto second = lock;
  lock.reset();
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    ref->pixelBuffer()->lockPixels();
    acquired = true;
    ref->pixelBuffer()->unlockPixels();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(acquired.load());
  second.reset();
  other.join();
  EXPECT_TRUE(acquired.load());
}

TEST(PixelBufferCodecTest, ReadsTheBufferWithConversion) {
  EXPECT_EQ(PixelBufferCodec::Make(nullptr), nullptr);
  auto buffer = PixelBuffer::Make(2, 1);
  auto* pixels = static_cast<uint8_t*>(buffer->lockPixels());
  const uint8_t rgba[8] = {10, 20, 30, 255, 40, 50, 60, 255};
  std::memcpy(pixels, rgba, 8);
  buffer->unlockPixels();
  auto codec = PixelBufferCodec::Make(buffer);
  ASSERT_NE(codec, nullptr);
  EXPECT_EQ(codec->width(), 2);
  EXPECT_EQ(codec->orientation(), Orientation::TopLeft);
  uint8_t bgra[8] = {};
  const auto info = ImageInfo::Make(2, 1, ColorType::BGRA8888, AlphaType::Premultiplied);
  ASSERT_TRUE(codec->readPixels(info, bgra));
  EXPECT_EQ(bgra[0], 30);
  EXPECT_EQ(bgra[2], 10);
  EXPECT_EQ(bgra[4], 60);
}

}  // namespace
}  // namespace vexa
