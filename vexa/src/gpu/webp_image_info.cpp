// Header readers of the WebP codec: a RIFF chunk walk over a file and libwebp's demuxer over
// bytes in memory. Neither decodes pixels.
#include "vexa/src/gpu/webp_image_info.h"

#include <webp/demux.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "vexa/src/codec/exif_orientation.h"
#include "vexa/src/codec/webp_codec.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/data.h"

namespace vexa {
namespace {

uint32_t readLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t readLE24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16);
}

class File {
 public:
  explicit File(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}
  ~File() {
    if (file_ != nullptr) std::fclose(file_);
  }
  File(const File&) = delete;
  FILE* get() const { return file_; }

  bool readAt(uint64_t position, void* buffer, size_t size) const {
    if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, size, file_) == size;
  }

 private:
  FILE* file_;
};

}  // namespace

WebpImageInfo WebpCodec::ReadImageInfo(const std::string& path) {
  WebpImageInfo info;
  File file(path);
  if (file.get() == nullptr || std::fseek(file.get(), 0, SEEK_END) != 0) return info;
  const long end = std::ftell(file.get());
  if (end < 0) return info;
  const uint64_t fileSize = static_cast<uint64_t>(end);
  bool sawExif = false;
  bool sawIccp = false;
  uint64_t pos = 12;
  while (fileSize >= pos + 12) {
    uint8_t header[12];
    if (!file.readAt(pos, header, sizeof(header))) break;
    const uint64_t n = readLE32(header + 4);
    const uint64_t padded = n + (n & 1);
    // Counted from the chunk header: a payload cut short by the end of the file is still looked
    // at, and a short read of the bytes it lacks ends the scan.
    if (n > 0xFFFFFFF6u || fileSize - pos < padded) break;
    const uint64_t payload = pos + 8;
    if (std::memcmp(header, "VP8 ", 4) == 0) {
      if (info.width == 0) {
        uint8_t b[10];
        if (padded < 10 || !file.readAt(payload, b, sizeof(b))) break;
        if (b[3] != 0x9D || b[4] != 0x01 || b[5] != 0x2A) break;
        info.width = (b[6] | (b[7] << 8)) & 0x3FFF;
        info.height = (b[8] | (b[9] << 8)) & 0x3FFF;
      }
    } else if (std::memcmp(header, "VP8L", 4) == 0) {
      if (info.width == 0) {
        uint8_t b[5];
        if (padded < 5 || !file.readAt(payload, b, sizeof(b))) break;
        if (b[0] != 0x2F || b[4] > 0x1F) break;
        const uint32_t v = readLE32(b + 1);
        info.width = static_cast<int32_t>((v & 0x3FFF) + 1);
        info.height = static_cast<int32_t>(((v >> 14) & 0x3FFF) + 1);
      }
    } else if (std::memcmp(header, "VP8X", 4) == 0) {
      if (info.width == 0) {
        uint8_t b[6];
        if (n < 10 || !file.readAt(payload + 4, b, sizeof(b))) break;
        info.width = static_cast<int32_t>(readLE24(b) + 1);
        info.height = static_cast<int32_t>(readLE24(b + 3) + 1);
      }
    } else if (std::memcmp(header, "EXIF", 4) == 0 || std::memcmp(header, "ICCP", 4) == 0) {
      std::vector<uint8_t> bytes(static_cast<size_t>(n));
      if (n > 0 && !file.readAt(payload, bytes.data(), bytes.size())) break;
      if (header[0] == 'E') {
        ParseExifOrientation(bytes.data(), bytes.size(), &info.orientation);
        sawExif = true;
      } else {
        info.colorSpace = ColorSpace::MakeFromICC(bytes.data(), bytes.size());
        if (info.colorSpace == nullptr) info.colorSpace = ColorSpace::MakeSRGB();
        sawIccp = true;
      }
      if (sawExif && sawIccp) break;
    }
    pos += 8 + padded;
  }
  return info;
}

WebpImageInfo WebpCodec::ReadImageInfoFromData(const void* bytes, size_t length) {
  WebpImageInfo info;
  if (bytes == nullptr || length == 0) return info;
  const WebPData webpData = {static_cast<const uint8_t*>(bytes), length};
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  WebPDemuxer* demux = WebPDemuxPartial(&webpData, &state);
  if (demux == nullptr) return info;
  if (state != WEBP_DEMUX_PARSED_HEADER && state != WEBP_DEMUX_DONE) {
    WebPDemuxDelete(demux);
    return info;
  }
  const uint64_t width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
  const uint64_t height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
  if (width * height == 0 || width * height >= (uint64_t{1} << 29)) {
    WebPDemuxDelete(demux);
    return info;
  }
  info.width = static_cast<int32_t>(width);
  info.height = static_cast<int32_t>(height);
  WebPChunkIterator iterator;
  if (WebPDemuxGetChunk(demux, "EXIF", 1, &iterator)) {
    ParseExifOrientation(iterator.chunk.bytes, iterator.chunk.size, &info.orientation);
    WebPDemuxReleaseChunkIterator(&iterator);
  }
  if (WebPDemuxGetChunk(demux, "ICCP", 1, &iterator)) {
    auto profile = Data::MakeWithCopy(iterator.chunk.bytes, iterator.chunk.size);
    if (profile != nullptr) info.colorSpace = ColorSpace::MakeFromICC(profile->data(), profile->size());
    WebPDemuxReleaseChunkIterator(&iterator);
  }
  if (info.colorSpace == nullptr) info.colorSpace = ColorSpace::MakeSRGB();
  WebPDemuxDelete(demux);
  return info;
}

}  // namespace vexa
