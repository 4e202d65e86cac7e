#include "vexa/tests/svg_oracles.h"

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace vexa {
namespace {

std::string ResvgModule() {
  return std::string(TOVRA_SOURCE_DIR) + "/tools/node/node_modules/@resvg/resvg-js";
}

// A scratch name unique to this process and call.
std::string ScratchBase() {
  static std::atomic<int> counter{0};
  return "/tmp/vexa_svg_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

// A PNG decoded by cairo, which premultiplies it, as RGBA rows.
std::vector<uint8_t> ReadPNG(const std::string& path, int width, int height) {
  auto* surface = cairo_image_surface_create_from_png(path.c_str());
  std::vector<uint8_t> rgba;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_width(surface) == width && cairo_image_surface_get_height(surface) == height) {
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    rgba.reserve(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
      for (int x = 0; x < width; ++x) {
        rgba.push_back(static_cast<uint8_t>(row[x] >> 16));
        rgba.push_back(static_cast<uint8_t>(row[x] >> 8));
        rgba.push_back(static_cast<uint8_t>(row[x]));
        rgba.push_back(static_cast<uint8_t>(row[x] >> 24));
      }
    }
  }
  cairo_surface_destroy(surface);
  return rgba;
}

std::vector<uint8_t> RenderWith(const std::string& svg, int width, int height, bool resvg) {
  const std::string base = ScratchBase();
  const std::string svgPath = base + ".svg";
  const std::string pngPath = base + ".png";
  {
    std::ofstream out(svgPath);
    out << svg;
  }
  std::string command;
  if (resvg) {
    command = "node -e \"const {Resvg} = require('" + ResvgModule() +
              "'); const fs = require('fs'); fs.writeFileSync(process.argv[2], new "
              "Resvg(fs.readFileSync(process.argv[1])).render().asPng());\" " +
              svgPath + " " + pngPath;
  } else {
    command = "rsvg-convert " + svgPath + " -o " + pngPath;
  }
  std::vector<uint8_t> rgba;
  if (std::system(command.c_str()) == 0) rgba = ReadPNG(pngPath, width, height);
  std::remove(svgPath.c_str());
  std::remove(pngPath.c_str());
  return rgba;
}

}  // namespace

std::vector<uint8_t> RenderSvgWithRsvg(const std::string& svg, int width, int height) {
  return RenderWith(svg, width, height, false);
}

std::vector<uint8_t> RenderSvgWithResvg(const std::string& svg, int width, int height) {
  return RenderWith(svg, width, height, true);
}

bool ResvgAvailable() {
  struct stat info;
  return ::stat((ResvgModule() + "/index.js").c_str(), &info) == 0;
}

OracleDifference CompareWithOracle(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& oracle,
                                   int width, int height) {
  OracleDifference result;
  if (pixels.size() != oracle.size() || pixels.size() != static_cast<size_t>(width) * height * 4) {
    result.worstFlat = result.worstEdge = 255;
    result.mean = 255;
    return result;
  }
  auto flat = [&](const std::vector<uint8_t>& image, int x, int y) {
    const uint8_t* centre = &image[(static_cast<size_t>(y) * width + x) * 4];
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = std::clamp(x + dx, 0, width - 1);
        const int ny = std::clamp(y + dy, 0, height - 1);
        if (std::memcmp(centre, &image[(static_cast<size_t>(ny) * width + nx) * 4], 4) != 0) return false;
      }
    }
    return true;
  };
  double total = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool isFlat = flat(pixels, x, y) && flat(oracle, x, y);
      for (int c = 0; c < 4; ++c) {
        const size_t i = (static_cast<size_t>(y) * width + x) * 4 + c;
        const int delta = std::abs(int{pixels[i]} - int{oracle[i]});
        total += delta;
        int& worst = isFlat ? result.worstFlat : result.worstEdge;
        worst = std::max(worst, delta);
      }
    }
  }
  result.mean = total / static_cast<double>(pixels.size());
  return result;
}

}  // namespace vexa
