#include "png_frame_sink.h"

#include <gtest/gtest.h>
#include <png.h>

#include "windows_test_support.h"

namespace tovra {
namespace {

// Reads an 8-bit RGBA PNG back.
bool readRgbaPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  rgba.resize(PNG_IMAGE_SIZE(image));
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
}

TEST(PngFrameSinkTest, WatchedWindowFramesBecomeNumberedPngs) {
  test::ScopedAppData appData;
  WNDCLASS windowClass;
  windowClass.lpfnWndProc = DefWindowProc;
  windowClass.lpszClassName = "PngSinkTest";
  RegisterClass(&windowClass);
  HWND watched = CreateWindowEx(0, "PngSinkTest", "", WS_POPUP, 0, 0, 3, 2, nullptr, nullptr);
  HWND other = CreateWindowEx(0, "PngSinkTest", "", WS_POPUP, 0, 0, 3, 2, nullptr, nullptr);
  PngFrameSink sink(appData.dir());
  sink.watch(watched);
  std::vector<int> counts;
  sink.setOnFrame([&](int count) { counts.push_back(count); });
  // Premultiplied BGRA, stride with padding: opaque red, half-transparent green, clear.
  const uint8_t pixels[] = {0,   0, 255, 255, 0,   128, 0,   128, 0, 0, 0, 0, 9, 9, 9, 9,
                            255, 0, 0,   255, 255, 255, 255, 255, 0, 0, 0, 0, 9, 9, 9, 9};
  EXPECT_TRUE(sink.present(watched, pixels, 3, 2, 16));
  EXPECT_TRUE(sink.present(watched, pixels, 3, 2, 16));
  EXPECT_TRUE(sink.present(other, pixels, 3, 2, 16));
  EXPECT_FALSE(sink.present(watched, pixels, 3, 2, 4));
  EXPECT_EQ(counts, (std::vector<int>{1, 2}));
  EXPECT_EQ(sink.framesWritten(), 2);
  EXPECT_TRUE(platform::recordedFrames().lastFrame(other).has_value());
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(readRgbaPng(appData.dir() + "/frame-00001.png", width, height, rgba));
  EXPECT_FALSE(std::filesystem::exists(appData.dir() + "/frame-00002.png"));
  ASSERT_EQ(width, 3);
  ASSERT_EQ(height, 2);
  const std::vector<uint8_t> expected = {255, 0, 0,   255, 0,   255, 0,   128, 0, 0, 0, 0,
                                         0,   0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0};
  EXPECT_EQ(rgba, expected);
}

}  // namespace
}  // namespace tovra
