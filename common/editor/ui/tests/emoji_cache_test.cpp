// The emoji image cache: images by emoji text, refused additions logged.
#include "ui/src/utils/emoji_cache.h"

#include <gtest/gtest.h>

#include "foundation/tests/log_capture.h"

namespace {

// A 1x1 red PNG.
constexpr unsigned char kRedPixel[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d,
                                       0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                                       0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
                                       0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0,
                                       0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00,
                                       0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

TEST(EmojiCacheTest, StoresImagesAndRefusesMissingParts) {
  ui::EmojiCache cache;
  EXPECT_EQ(cache.find("\xF0\x9F\x98\x80"), nullptr);

  auto data = vexa::Data::MakeWithCopy(kRedPixel, sizeof kRedPixel);
  auto codec = vexa::ImageCodec::MakeFrom(data);
  ASSERT_NE(codec, nullptr);
  {
    foundation::testing::LogCapture log;
    cache.addEmojiImage("a", nullptr, codec);
    cache.addEmojiImage("a", data, nullptr);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"addEmojiImage failed, emoji data is null",
                                                     "addEmojiImage failed, emoji codec is null"}));
  }
  EXPECT_EQ(cache.find("a"), nullptr);
  cache.addEmojiImage("\xF0\x9F\x98\x80", data, codec);
  EXPECT_EQ(cache.find("\xF0\x9F\x98\x80"), codec);
  EXPECT_EQ(ui::EmojiCache::instance(), ui::EmojiCache::instance());
}

}  // namespace
