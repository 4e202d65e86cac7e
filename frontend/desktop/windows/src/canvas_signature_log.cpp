#include "canvas_signature_log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "perf/perf_trace.h"

namespace tovra {

GreyImage makeGreyImage(const uint8_t* pixels, size_t rowPitch, int32_t x, int32_t y, int32_t width,
                        int32_t height, int32_t cellSize, int32_t step) {
  GreyImage grid;
  if (width <= 0 || height <= 0 || !pixels) return grid;
  const int64_t cell = cellSize < 2 ? 1 : cellSize;
  int64_t sampleStep = std::min<int64_t>(step, cell);
  if (sampleStep < 2) sampleStep = 1;
  grid.width = static_cast<int32_t>((width + cell - 1) / cell);
  grid.height = static_cast<int32_t>((height + cell - 1) / cell);
  grid.cells.assign(static_cast<size_t>(grid.width) * grid.height, 0);
  for (int64_t gy = 0; gy < grid.height; ++gy) {
    for (int64_t gx = 0; gx < grid.width; ++gx) {
      uint64_t sum = 0;
      uint64_t count = 0;
      int64_t yEnd = std::min<int64_t>(cell * (gy + 1), height);
      int64_t xEnd = std::min<int64_t>(cell * (gx + 1), width);
      for (int64_t py = cell * gy; py < yEnd; py += sampleStep) {
        const uint8_t* row = pixels + rowPitch * static_cast<size_t>(y + py);
        for (int64_t px = cell * gx; px < xEnd; px += sampleStep) {
          const uint8_t* p = row + 4 * static_cast<size_t>(x + px);
          sum += (static_cast<unsigned>(p[0]) + 2u * p[1] + p[2]) >> 2;
          ++count;
        }
      }
      grid.cells[static_cast<size_t>(gy * grid.width + gx)] = count ? static_cast<uint8_t>(sum / count) : 0;
    }
  }
  return grid;
}

double CanvasSignatureLog::changeFraction(const GreyImage& grid) const {
  if (previous_.cells.empty() || grid.cells.empty() || previous_.width != grid.width ||
      previous_.height != grid.height)
    return 1.0;
  size_t changed = 0;
  for (size_t i = 0; i < grid.cells.size(); ++i)
    if (std::abs(static_cast<int>(grid.cells[i]) - static_cast<int>(previous_.cells[i])) > 2) ++changed;
  return static_cast<double>(changed) / static_cast<double>(grid.cells.size());
}

std::vector<uint8_t> CanvasSignatureLog::thumbnail(const GreyImage& grid) {
  std::vector<uint8_t> thumb(kThumbWidth * kThumbHeight, 0);
  const int32_t H = grid.height;
  const int32_t W = grid.width;
  if (grid.cells.empty()) return thumb;
  for (int32_t r = 0; r < kThumbHeight; ++r) {
    int32_t y0 = H * r / kThumbHeight;
    int32_t y1 = std::min(std::max(H * (r + 1) / kThumbHeight, y0 + 1), H);
    for (int32_t c = 0; c < kThumbWidth; ++c) {
      int32_t x0 = W * c / kThumbWidth;
      int32_t x1 = std::min(std::max(W * (c + 1) / kThumbWidth, x0 + 1), W);
      uint64_t sum = 0;
      uint64_t count = 0;
      for (int32_t yy = y0; yy < y1; ++yy)
        for (int32_t xx = x0; xx < x1; ++xx) {
          sum += grid.cells[static_cast<size_t>(yy) * W + xx];
          ++count;
        }
      thumb[static_cast<size_t>(r) * kThumbWidth + c] = count ? static_cast<uint8_t>(sum / count) : 0;
    }
  }
  return thumb;
}

std::string base64Encode(const uint8_t* data, size_t size) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    uint32_t block = static_cast<uint32_t>(data[i]) << 16;
    if (i + 1 < size) block |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (i + 2 < size) block |= data[i + 2];
    out.push_back(kAlphabet[(block >> 18) & 63]);
    out.push_back(kAlphabet[(block >> 12) & 63]);
    out.push_back(i + 1 < size ? kAlphabet[(block >> 6) & 63] : '=');
    out.push_back(i + 2 < size ? kAlphabet[block & 63] : '=');
  }
  return out;
}

std::string CanvasSignatureLog::record(uint64_t timestampUs, uint32_t rendererPid, GreyImage grid) {
  double diff = changeFraction(grid);
  ++sequence_;
  std::vector<uint8_t> thumb = thumbnail(grid);
  char head[160];
  std::snprintf(head, sizeof head,
                "{\"seq\":%llu,\"rpid\":%u,\"w\":%d,\"h\":%d,\"diff_prev\":%.6f,\"thumb\":\"",
                static_cast<unsigned long long>(sequence_), rendererPid, grid.width, grid.height, diff);
  std::string attrs = head + base64Encode(thumb.data(), thumb.size()) + "\"}";
  PerfTrace::instance().recordAt("canvas_sig", attrs, diff, 0, timestampUs);
  previous_ = std::move(grid);
  return attrs;
}

}  // namespace tovra
