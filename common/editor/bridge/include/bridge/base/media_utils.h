#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/src/core/image.h"

namespace bridge {

// One file the page handed over in a buffer of the table.
struct ImageEntry {
  std::optional<std::string> name;
  std::optional<std::string> hash;  // 40 hexadecimal digits of the file's digest
  std::optional<uint32_t> handle;
  std::optional<uint8_t> cacheLevel;  // 1 when absent
};

// What the file header says of an image (filled by the registered format probes).
struct ImageDescription {
  std::string format;
  std::optional<int32_t> first;
  std::optional<int32_t> second;
};

struct DecodedImageResult {
  bool present = false;
  std::shared_ptr<vexa::Image> image;
  ImageDescription description;
};

struct ImageRecord {
  std::string hash;
  std::vector<uint8_t> hashBytes;
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  int32_t first = 0;
  int32_t second = 0;
};

struct SvgText {
  std::string text;
  std::string name;
};

// Decodes the handle's buffer and frees it, whether or not an image was made.
DecodedImageResult decodeImageFromHandle(uint32_t handle);
std::shared_ptr<ImageRecord> makeImageRecord(const ImageEntry& entry, const vexa::Image& image,
                                             const ImageDescription& description);
// Records of the entries with a 40-digit hash and a buffer: from the editor's image cache when it
// holds the image under the hash and level (the buffer is then left alone) and force is not set,
// else decoded from the buffer and added to the cache.
std::vector<std::shared_ptr<ImageRecord>> resolveImageEntries(const std::vector<ImageEntry>& entries,
                                                              bool forceDecode);
// Decodes into the editor's image cache every entry with a 40-digit hash and a buffer whose image
// is not cached yet under its hash and level.
void preloadImages(const std::vector<ImageEntry>& entries);
// True for SVG text: after an optional byte-order mark and at most three XML declarations,
// doctypes or comments, an <svg root element that is closed or self-closing.
bool looksLikeSvg(const char* text, size_t length);
inline bool looksLikeSvg(std::string_view text) {
  return looksLikeSvg(text.data(), text.size());
}
// True when the bytes start like a WebP, PNG, JPEG, GIF or BMP file.
bool hasRasterSignature(const uint8_t* bytes, size_t length);
// Sorts the entries into raster images (decoded) and SVG texts; `kinds` gets "bmp" or "svg" per
// entry with a buffer, in order.
void splitMediaEntries(const std::vector<ImageEntry>& entries,
                       std::vector<std::shared_ptr<ImageRecord>>& images, std::vector<SvgText>& svgs,
                       std::vector<std::string>& kinds);

}  // namespace bridge
