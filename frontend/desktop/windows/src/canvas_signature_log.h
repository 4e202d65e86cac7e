#pragma once
// A cheap fingerprint of what the editor canvas shows, written into the performance trace for
// each presented frame: a brightness grid of the reduced frame, the share of cells that changed
// since the previous frame and a 32 x 20 thumbnail. Used on the canvas presenting thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace tovra {

struct GreyImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> cells;  // row-major, width x height
};

// Per cell the average of (byte0 + 2 x byte1 + byte2) / 4 over its sampled 4-byte pixels
// (BGRA or RGBA; alpha ignored). Empty for a non-positive size or no pixels.
GreyImage makeGreyImage(const uint8_t* pixels, size_t rowPitch, int32_t x, int32_t y, int32_t width,
                        int32_t height, int32_t cellSize, int32_t step);

class CanvasSignatureLog {
 public:
  static constexpr int kThumbWidth = 32;
  static constexpr int kThumbHeight = 20;

  // Signs the frame, writes the "canvas_sig" trace event at `timestampUs` and keeps the grid as
  // the previous one. The event's attributes are returned (also when the trace is closed).
  std::string record(uint64_t timestampUs, uint32_t rendererPid, GreyImage grid);

  uint64_t sequence() const { return sequence_; }

  // The change share against the previous grid: cells differing by more than 2, over all cells;
  // 1.0 for the first frame, a size change or an empty grid.
  double changeFraction(const GreyImage& grid) const;
  static std::vector<uint8_t> thumbnail(const GreyImage& grid);

 private:
  GreyImage previous_;
  uint64_t sequence_ = 0;
};

std::string base64Encode(const uint8_t* data, size_t size);

}  // namespace tovra
