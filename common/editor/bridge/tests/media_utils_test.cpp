#include "bridge/include/bridge/base/media_utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bridge/include/bridge/base/bridge_adapter.h"
#include "resource/src/hash_hex.h"
#include "ui/src/cache/image_cache.h"

namespace bridge {
namespace {

namespace fs = std::filesystem;

const std::string kHash(40, 'a');

uint32_t bufferOf(const std::string& bytes) {
  return BridgeAdapter::instance()->copyToBuffer(bytes.data(), bytes.size());
}

bool live(uint32_t handle) {
  return BridgeAdapter::instance()->bufferTable()->get(handle) != nullptr;
}

TEST(MediaUtilsTest, LooksLikeSvgTable) {
  const std::pair<std::string, bool> cases[] = {
      {"<svg/>", true},
      {"<svg xmlns='x'/>", true},
      {"<svg width='2'><rect/></svg>", true},
      {"<svg width='2'><rect/>", false},
      {"<svgx></svgx>", false},
      {"\xEF\xBB\xBF<svg></svg>", true},
      {"  <?xml version='1.0'?>\n<!DOCTYPE svg PUBLIC 'a' 'b'>\n<!-- c --><svg></svg>", true},
      {"<?xml?><!--a--><!--b--><!--c--><svg></svg>", false},
      {"<?xml version='1.0'", false},
      {"<!-- unterminated <svg></svg>", false},
      {"<html><svg></svg></html>", false},
      {"", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(looksLikeSvg(text), expected) << text;
}

TEST(MediaUtilsTest, SvgEntriesKeepTheirTextUpToTheRootEnd) {
  const uint32_t plain = bufferOf("<svg viewBox='0 0 1 1'></svg>trailing");
  const uint32_t named = bufferOf("<svg/>");
  std::vector<std::shared_ptr<ImageRecord>> images;
  std::vector<SvgText> svgs;
  std::vector<std::string> kinds;
  splitMediaEntries({{std::nullopt, kHash, plain, std::nullopt},
                     {"Logo", std::nullopt, named, std::nullopt},
                     {"no buffer", kHash, std::nullopt, std::nullopt}},
                    images, svgs, kinds);
  ASSERT_EQ(svgs.size(), 2u);
  EXPECT_EQ(svgs[0].text, "<svg viewBox='0 0 1 1'></svg>");
  EXPECT_EQ(svgs[0].name, "Frame");
  EXPECT_EQ(svgs[1].name, "Logo");
  EXPECT_EQ(kinds, (std::vector<std::string>{"svg", "svg"}));
  EXPECT_TRUE(images.empty());
  EXPECT_FALSE(live(plain));
  EXPECT_FALSE(live(named));
}

// Raster files made by ImageMagick and cwebp: recognised by signature, decoded when the codecs
// know the format, and their buffers consumed.
TEST(MediaUtilsTest, RasterFilesFromRealEncoders) {
  if (std::system("command -v convert >/dev/null 2>&1 && command -v cwebp >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "ImageMagick or cwebp missing";
  }
  const fs::path dir = fs::temp_directory_path() / ("bridge_media_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string png = (dir / "a.png").string();
  ASSERT_EQ(std::system(("convert -size 3x2 xc:red " + png).c_str()), 0);
  for (const char* ext : {"jpg", "gif", "bmp"}) {
    ASSERT_EQ(std::system(("convert " + png + " " + (dir / "a.").string() + ext).c_str()), 0);
  }
  ASSERT_EQ(std::system(("cwebp -quiet -lossless " + png + " -o " + (dir / "a.webp").string()).c_str()), 0);

  struct Case {
    const char* ext;
    bool decodes;
  };
  for (const Case& c :
       {Case{"png", true}, Case{"jpg", true}, Case{"webp", true}, Case{"gif", false}, Case{"bmp", false}}) {
    std::ifstream in(dir / (std::string("a.") + c.ext), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(hasRasterSignature(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << c.ext;
    const uint32_t handle = bufferOf(bytes);
    std::vector<std::shared_ptr<ImageRecord>> images;
    std::vector<SvgText> svgs;
    std::vector<std::string> kinds;
    splitMediaEntries({{"img", kHash, handle, std::nullopt}}, images, svgs, kinds);
    EXPECT_EQ(kinds, std::vector<std::string>{"bmp"}) << c.ext;
    EXPECT_FALSE(live(handle)) << c.ext;
    if (c.decodes) {
      ASSERT_EQ(images.size(), 1u) << c.ext;
      EXPECT_EQ(images[0]->width, 3);
      EXPECT_EQ(images[0]->height, 2);
      EXPECT_EQ(images[0]->hashBytes.size(), 20u);
      EXPECT_EQ(images[0]->name, "img");
    }
  }
  fs::remove_all(dir);
}

TEST(MediaUtilsTest, EntriesWithoutAFortyDigitHashAreSkippedAndKeepTheirBuffer) {
  for (const std::string& hash : {std::string(39, 'a'), std::string(41, 'a')}) {
    const uint32_t handle = bufferOf("\x89PNG\r\n\x1a\n");
    EXPECT_TRUE(resolveImageEntries({{"x", hash, handle, std::nullopt}}, true).empty());
    EXPECT_TRUE(live(handle));
    BridgeAdapter::instance()->bufferTable()->free(handle);
  }
}

TEST(MediaUtilsTest, ImageCacheServesKnownImagesAndTakesNewOnes) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick missing";
  const fs::path file = fs::temp_directory_path() / ("bridge_cache_" + std::to_string(::getpid()) + ".png");
  ASSERT_EQ(std::system(("convert -size 4x3 xc:blue " + file.string()).c_str()), 0);
  std::ifstream in(file, std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(file);
  auto cache = ui::ImageCache::instance();
  cache->clear();
  const std::string hash = "00112233445566778899aabbccddeeff00112233";

  // Not cached: decoded from the buffer, which is consumed, and cached under level 1.
  uint32_t handle = bufferOf(png);
  auto records = resolveImageEntries({{"a", hash, handle, std::nullopt}}, false);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_FALSE(live(handle));
  EXPECT_EQ(cache->size(), 1u);

  // Cached: the record comes from the cache and the buffer is left alone, also for garbage bytes.
  handle = bufferOf("not an image");
  records = resolveImageEntries({{"b", hash, handle, uint8_t{1}}}, false);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->width, 4);
  EXPECT_EQ(records[0]->height, 3);
  EXPECT_EQ(records[0]->name, "b");
  EXPECT_TRUE(live(handle));
  // Forced: the buffer is decoded (and here fails), so no record, and it is consumed.
  EXPECT_TRUE(resolveImageEntries({{"b", hash, handle, uint8_t{1}}}, true).empty());
  EXPECT_FALSE(live(handle));

  // Preloading: another level is decoded and cached; a cached one leaves its buffer.
  handle = bufferOf(png);
  preloadImages({{"c", hash, handle, uint8_t{2}}});
  EXPECT_FALSE(live(handle));
  EXPECT_TRUE(cache->contains(resource::hash_from_hex(hash), 2));
  handle = bufferOf(png);
  preloadImages({{"c", hash, handle, uint8_t{2}}, {"d", std::nullopt, handle, std::nullopt}});
  EXPECT_TRUE(live(handle));
  BridgeAdapter::instance()->bufferTable()->free(handle);
  EXPECT_EQ(cache->size(), 2u);
  cache->clear();
}

}  // namespace
}  // namespace bridge
