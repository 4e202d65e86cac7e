#include <cstdint>
#include <vector>

#include "vexa/src/core/data.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/data_source.h"
#include "vexa/src/gpu/global_cache.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/rects_vertex_generator.h"

namespace vexa {

namespace {

// Repeats a pattern of indices, copy i shifted by i times the vertices per pattern.
class PatternedIndexSource final : public DataSource<Data> {
 public:
  PatternedIndexSource(const uint16_t* pattern, size_t patternSize, uint16_t vertexCount, size_t repeats)
      : pattern_(pattern, pattern + patternSize), vertexCount_(vertexCount), repeats_(repeats) {}

  std::shared_ptr<Data> getData() const override {
    std::vector<uint16_t> indices(pattern_.size() * repeats_);
    size_t n = 0;
    for (size_t i = 0; i < repeats_; ++i) {
      const auto base = static_cast<uint16_t>(i * vertexCount_);
      for (auto index : pattern_) indices[n++] = static_cast<uint16_t>(base + index);
    }
    return Data::MakeWithCopy(indices.data(), indices.size() * sizeof(uint16_t));
  }

 private:
  std::vector<uint16_t> pattern_;
  uint16_t vertexCount_;
  size_t repeats_;
};

constexpr size_t kRectRepeats = 2048;
constexpr size_t kRRectRepeats = 1024;
constexpr size_t kHairlineRepeats = 256;

constexpr uint16_t kAAFillPattern[] = {0, 1, 2, 1, 3, 2, 0, 4, 1, 4, 5, 1, 0, 6, 4,
                                       0, 2, 6, 2, 3, 6, 3, 7, 6, 1, 5, 3, 3, 5, 7};
constexpr uint16_t kFillPattern[] = {0, 1, 2, 2, 1, 3};
constexpr uint16_t kAAMiterPattern[] = {0, 1,  5,  5,  4,  0, 1,  3,  7,  7,  5,  1,  3,  2, 6,  6,  7,  3,
                                        2, 0,  4,  4,  6,  2, 4,  5,  9,  9,  8,  4,  5,  7, 11, 11, 9,  5,
                                        7, 6,  10, 10, 11, 7, 6,  4,  8,  8,  10, 6,  8,  9, 13, 13, 12, 8,
                                        9, 11, 15, 15, 13, 9, 11, 10, 14, 14, 15, 11, 10, 8, 12, 12, 14, 10};
constexpr uint16_t kRoundPattern[] = {
    0,  1,  5,  0,  5,  4,  2,  3,  7,  2,  7,  6,  8,  9,  13, 8,  13, 12, 10, 11, 15, 10, 15, 14,
    1,  2,  6,  1,  6,  5,  4,  5,  9,  4,  9,  8,  6,  7,  11, 6,  11, 10, 9,  10, 14, 9,  14, 13,
    5,  9,  17, 17, 16, 5,  9,  10, 19, 19, 17, 9,  10, 6,  18, 18, 19, 10, 6,  5,  16, 16, 18, 6,
    16, 17, 21, 21, 20, 16, 17, 19, 23, 23, 21, 17, 19, 18, 22, 22, 23, 19, 18, 16, 20, 20, 22, 18};
constexpr uint16_t kAABevelPattern[] = {
    0,  1,  9,  9,  8,  0,  1,  5,  13, 13, 9,  1,  5,  7,  15, 15, 13, 5,  7,  3,  11, 11,
    15, 7,  3,  2,  10, 10, 11, 3,  2,  6,  14, 14, 10, 2,  6,  4,  12, 12, 14, 6,  4,  0,
    8,  8,  12, 4,  8,  9,  17, 17, 16, 8,  9,  13, 17, 13, 15, 19, 19, 17, 13, 15, 11, 19,
    11, 10, 18, 18, 19, 11, 10, 14, 18, 14, 12, 16, 16, 18, 14, 12, 8,  16, 16, 17, 21, 21,
    20, 16, 17, 19, 23, 23, 21, 17, 19, 18, 22, 22, 23, 19, 18, 16, 20, 20, 22, 18};
constexpr uint16_t kBevelPattern[] = {0, 1, 9,  9,  8,  0, 1, 5, 9,  5, 7, 11, 11, 9,  5, 7, 3, 11,
                                      3, 2, 10, 10, 11, 3, 2, 6, 10, 6, 4, 8,  8,  10, 6, 4, 0, 8};

// Rounded rectangle of 16 vertices: eight corner and edge quads, then the centre quad, which a
// stroke leaves out.
constexpr uint16_t kRRectPattern[] = {0,  1,  5,  0,  5,  4,  2, 3,  7,  2, 7,  6,  8, 9, 13, 8, 13, 12,
                                      10, 11, 15, 10, 15, 14, 1, 2,  6,  1, 6,  5,  4, 5, 9,  4, 9,  8,
                                      6,  7,  11, 6,  11, 10, 9, 10, 14, 9, 14, 13, 5, 6, 10, 5, 10, 9};
constexpr uint16_t kQuadPattern[] = {0, 1, 2, 0, 2, 3};
constexpr uint16_t kHairlineLinePattern[] = {0, 1, 3, 0, 3, 2, 0, 4, 5, 0, 5, 1, 0, 2, 4, 1, 5, 3};
constexpr uint16_t kHairlineQuadPattern[] = {0, 1, 2, 2, 4, 3, 1, 4, 2};

struct IndexPattern {
  const uint16_t* indices;
  size_t size;
  uint16_t vertexCount;
};

}  // namespace

std::shared_ptr<GPUBufferProxy> GlobalCache::getRectIndexBuffer(bool antialias,
                                                                const RectStrokeStyle* strokeStyle) {
  size_t slot = 0;
  IndexPattern pattern = {};
  if (strokeStyle == nullptr || !strokeStyle->isStroke) {
    slot = antialias ? 1 : 2;
    pattern = antialias ? IndexPattern{kAAFillPattern, 30, 8} : IndexPattern{kFillPattern, 6, 4};
  } else if (strokeStyle->join == 0) {
    slot = antialias ? 6 : 9;
    pattern = antialias ? IndexPattern{kAAMiterPattern, 72, 16} : IndexPattern{kAAMiterPattern, 24, 8};
  } else if (strokeStyle->join == 1) {
    slot = antialias ? 7 : 11;
    pattern = antialias ? IndexPattern{kRoundPattern, 96, 24} : IndexPattern{kRoundPattern, 72, 20};
  } else if (strokeStyle->join == 2) {
    slot = antialias ? 8 : 10;
    pattern = antialias ? IndexPattern{kAABevelPattern, 108, 24} : IndexPattern{kBevelPattern, 36, 12};
  } else {
    return nullptr;
  }
  return indexBuffer(slot, pattern.indices, pattern.size, pattern.vertexCount, kRectRepeats);
}

std::shared_ptr<GPUBufferProxy> GlobalCache::getRRectIndexBuffer(bool stroke, int32_t aaType) {
  if (aaType == 0) return indexBuffer(5, kQuadPattern, 6, 4, kRRectRepeats);
  return stroke ? indexBuffer(4, kRRectPattern, 48, 16, kRRectRepeats)
                : indexBuffer(3, kRRectPattern, 54, 16, kRRectRepeats);
}

std::shared_ptr<GPUBufferProxy> GlobalCache::getHairlineLineIndexBuffer() {
  return indexBuffer(12, kHairlineLinePattern, 18, 6, kHairlineRepeats);
}

std::shared_ptr<GPUBufferProxy> GlobalCache::getHairlineQuadIndexBuffer() {
  return indexBuffer(13, kHairlineQuadPattern, 9, 5, kHairlineRepeats);
}

std::shared_ptr<GPUBufferProxy> GlobalCache::indexBuffer(size_t slot, const uint16_t* pattern, size_t size,
                                                         uint16_t vertexCount, size_t repeats) {
  if (indexBuffers_[slot] == nullptr) {
    indexBuffers_[slot] = context_->proxyProvider()->createIndexBufferProxy(
        std::make_unique<PatternedIndexSource>(pattern, size, vertexCount, repeats));
  }
  return indexBuffers_[slot];
}

}  // namespace vexa
