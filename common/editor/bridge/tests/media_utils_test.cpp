#include "bridge/include/bridge/base/media_utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bridge/include/bridge/base/bridge_adapter.h"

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

}  // namespace
}  // namespace bridge
