#include "png_frame_sink.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace tovra {

bool writeBgraPng(const std::string& path, const uint8_t* pixels, int width, int height, int stride) {
  if (!platform::validFrame(pixels, width, height, stride)) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    std::fclose(file);
    std::remove(path.c_str());
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      uint8_t b = in[4 * x], g = in[4 * x + 1], r = in[4 * x + 2], a = in[4 * x + 3];
      auto unpremultiply = [a](uint8_t c) -> uint8_t {
        if (a == 0) return 0;
        unsigned v = (static_cast<unsigned>(c) * 255 + a / 2) / a;
        return static_cast<uint8_t>(v > 255 ? 255 : v);
      };
      row[4 * x] = unpremultiply(r);
      row[4 * x + 1] = unpremultiply(g);
      row[4 * x + 2] = unpremultiply(b);
      row[4 * x + 3] = a;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

bool PngFrameSink::present(HWND window, const uint8_t* pixels, int width, int height, int stride) {
  if (window != window_.load())
    return platform::recordedFrames().present(window, pixels, width, height, stride);
  if (!platform::validFrame(pixels, width, height, stride)) return false;
  char name[32];
  std::snprintf(name, sizeof(name), "/frame-%05d.png", written_.load());
  if (!writeBgraPng(folder_ + name, pixels, width, height, stride)) return false;
  int count = ++written_;
  if (onFrame_) onFrame_(count);
  return true;
}

}  // namespace tovra
