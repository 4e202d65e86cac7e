#include "vexa/src/codec/native_codec.h"

#include <gif_lib.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "vexa/src/codec/codec_memory_p.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/data.h"
#include "vexa/src/core/pixmap.h"

namespace vexa {
namespace {

using Format = NativeCodec::Format;

struct FrameHeader {
  int width = 0;
  int height = 0;
  int orientation = 1;
  std::shared_ptr<ColorSpace> colorSpace;
};

// Frame 0 as unpremultiplied RGBA, tightly packed.
struct DecodedFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

bool withinBudget(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= ImageInfo::kMaxDimension && height <= ImageInfo::kMaxDimension &&
         width * height <= ImageCodec::kMaxPixelCount;
}

bool allocFrame(DecodedFrame* frame, int width, int height) {
  if (!withinBudget(width, height)) return false;
  frame->width = width;
  frame->height = height;
  try {
    frame->rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool sniff(const Data& data, Format* format) {
  const uint8_t* b = data.bytes();
  const size_t n = data.size();
  if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) {
    *format = Format::GIF;
    return true;
  }
  if (n >= 4 && (std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0)) {
    *format = Format::TIFF;
    return true;
  }
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') {
    *format = Format::BMP;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- GIF (giflib)

struct MemoryReader {
  const uint8_t* current;
  const uint8_t* end;
};

int readGif(GifFileType* gif, GifByteType* buffer, int length) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  const size_t n = std::min<size_t>(static_cast<size_t>(std::max(length, 0)),
                                    static_cast<size_t>(reader->end - reader->current));
  std::memcpy(buffer, reader->current, n);
  reader->current += n;
  return static_cast<int>(n);
}

class GifHandle {
 public:
  explicit GifHandle(const Data& data) : reader_{data.bytes(), data.bytes() + data.size()} {
    int error = 0;
    gif_ = DGifOpen(&reader_, readGif, &error);
  }
  ~GifHandle() {
    int error = 0;
    if (gif_ != nullptr) DGifCloseFile(gif_, &error);
  }
  GifHandle(const GifHandle&) = delete;
  GifFileType* get() const { return gif_; }

 private:
  MemoryReader reader_;
  GifFileType* gif_ = nullptr;
};

bool gifHeader(const Data& data, FrameHeader* header) {
  GifHandle gif(data);
  if (gif.get() == nullptr) return false;
  header->width = gif.get()->SWidth;
  header->height = gif.get()->SHeight;
  return withinBudget(header->width, header->height);
}

// The first image over a transparent canvas of the logical screen's size.
bool gifDecode(const Data& data, DecodedFrame* frame) {
  GifHandle handle(data);
  GifFileType* gif = handle.get();
  if (gif == nullptr || !allocFrame(frame, gif->SWidth, gif->SHeight)) return false;
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == TERMINATE_RECORD_TYPE) return false;  // no image at all
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* extension = nullptr;
      if (DGifGetExtension(gif, &code, &extension) == GIF_ERROR) return false;
      if (code == GRAPHICS_EXT_FUNC_CODE && extension != nullptr && extension[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(extension[0], extension + 1, &gcb) == GIF_OK)
          transparent = gcb.TransparentColor;
      }
      while (extension != nullptr) {
        if (DGifGetExtensionNext(gif, &extension) == GIF_ERROR) return false;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* colors = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (colors == nullptr || !withinBudget(desc.Width, desc.Height)) return false;
    std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
    static const int kPassStart[] = {0, 4, 2, 1};
    static const int kPassStep[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = desc.Interlace ? kPassStart[pass] : 0;
      const int step = desc.Interlace ? kPassStep[pass] : 1;
      for (int y = start; y < desc.Height; y += step) {
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return false;
        const int64_t canvasY = static_cast<int64_t>(desc.Top) + y;
        if (canvasY < 0 || canvasY >= frame->height) continue;
        for (int x = 0; x < desc.Width; ++x) {
          const int64_t canvasX = static_cast<int64_t>(desc.Left) + x;
          if (canvasX < 0 || canvasX >= frame->width) continue;
          const int index = line[static_cast<size_t>(x)];
          if (index == transparent) continue;
          uint8_t* p =
              &frame->rgba[(static_cast<size_t>(canvasY) * frame->width + static_cast<size_t>(canvasX)) * 4];
          if (index < colors->ColorCount) {
            p[0] = colors->Colors[index].Red;
            p[1] = colors->Colors[index].Green;
            p[2] = colors->Colors[index].Blue;
          }
          p[3] = 255;
        }
      }
    }
    return true;
  }
}

// ---------------------------------------------------------------- TIFF (libtiff)

struct TiffMemory {
  const uint8_t* data;
  uint64_t size;
  uint64_t position;
};

tmsize_t tiffRead(thandle_t handle, void* buffer, tmsize_t size) {
  auto* m = static_cast<TiffMemory*>(handle);
  if (size <= 0 || m->position >= m->size) return 0;
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), m->size - m->position);
  std::memcpy(buffer, m->data + m->position, static_cast<size_t>(n));
  m->position += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t tiffWrite(thandle_t, void*, tmsize_t) {
  return 0;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = m->position;
  if (whence == SEEK_END) base = m->size;
  m->position = base + offset;
  return m->position;
}

int tiffClose(thandle_t) {
  return 0;
}
toff_t tiffSize(thandle_t handle) {
  return static_cast<TiffMemory*>(handle)->size;
}
int tiffMap(thandle_t, void**, toff_t*) {
  return 0;
}
void tiffUnmap(thandle_t, void*, toff_t) {}

// Per-file handlers: libtiff prints nothing and the global handlers are left alone.
int tiffSilent(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

class TiffHandle {
 public:
  explicit TiffHandle(const Data& data) : memory_{data.bytes(), data.size(), 0} {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return;
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffSilent, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffSilent, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t{1} << 30);
    tiff_ = TIFFClientOpenExt("memory", "rm", &memory_, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                              tiffMap, tiffUnmap, options);
    TIFFOpenOptionsFree(options);
  }
  ~TiffHandle() {
    if (tiff_ != nullptr) TIFFClose(tiff_);
  }
  TiffHandle(const TiffHandle&) = delete;
  TIFF* get() const { return tiff_; }

 private:
  TiffMemory memory_;
  TIFF* tiff_ = nullptr;
};

bool tiffSize(TIFF* tiff, uint32_t* width, uint32_t* height) {
  return TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, width) == 1 &&
         TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, height) == 1 && withinBudget(*width, *height);
}

// tiff:Orientation of the XMP packet, as an attribute or an element; 1 when absent or not 1..8.
int xmpOrientation(TIFF* tiff) {
  uint32_t length = 0;
  const char* packet = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_XMLPACKET, &length, &packet) != 1 || packet == nullptr) return 1;
  const std::string xmp(packet, length);
  const size_t at = xmp.find("tiff:Orientation");
  if (at == std::string::npos) return 1;
  size_t pos = at + 16;
  while (pos < xmp.size() &&
         (xmp[pos] == '=' || xmp[pos] == '"' || xmp[pos] == '\'' || xmp[pos] == '>' || xmp[pos] == ' ')) {
    ++pos;
  }
  int value = 0;
  size_t digits = 0;
  while (pos < xmp.size() && digits < 3 && xmp[pos] >= '0' && xmp[pos] <= '9') {
    value = value * 10 + (xmp[pos++] - '0');
    ++digits;
  }
  return digits > 0 && value >= 1 && value <= 8 ? value : 1;
}

bool tiffHeader(const Data& data, FrameHeader* header) {
  TiffHandle tiff(data);
  uint32_t width = 0, height = 0;
  if (tiff.get() == nullptr || !tiffSize(tiff.get(), &width, &height)) return false;
  header->width = static_cast<int>(width);
  header->height = static_cast<int>(height);
  uint16_t orientation = 0;
  if (TIFFGetField(tiff.get(), TIFFTAG_ORIENTATION, &orientation) == 1) {
    header->orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
  } else {
    header->orientation = xmpOrientation(tiff.get());
  }
  uint32_t profileLength = 0;
  void* profile = nullptr;
  if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profileLength, &profile) == 1 && profile != nullptr &&
      profileLength > 0) {
    header->colorSpace = ColorSpace::MakeFromICC(profile, profileLength);
  }
  return true;
}

bool tiffDecode(const Data& data, DecodedFrame* frame) {
  TiffHandle tiff(data);
  uint32_t width = 0, height = 0;
  if (tiff.get() == nullptr || !tiffSize(tiff.get(), &width, &height)) return false;
  char message[1024];
  if (TIFFRGBAImageOK(tiff.get(), message) != 1) return false;
  if (!allocFrame(frame, static_cast<int>(width), static_cast<int>(height))) return false;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
  // Asking for the file's own orientation keeps the rows as stored; the codec reports the
  // orientation instead of applying it.
  if (TIFFReadRGBAImageOriented(tiff.get(), width, height, reinterpret_cast<uint32_t*>(frame->rgba.data()),
                                orientation, 1) != 1) {
    return false;
  }
  // libtiff delivers R, G, B, A bytes with associated (premultiplied) alpha.
  for (size_t i = 0; i < frame->rgba.size(); i += 4) {
    uint8_t* p = &frame->rgba[i];
    const uint32_t a = p[3];
    if (a != 0 && a != 255) {
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<uint8_t>(std::min<uint32_t>(255, (p[c] * 255 + a / 2) / a));
    }
  }
  return true;
}

// ---------------------------------------------------------------- BMP

uint16_t le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct BmpLayout {
  int width = 0;
  int height = 0;  // rows
  bool topDown = false;
  int bitsPerPixel = 0;
  uint32_t masks[4] = {};  // red, green, blue, alpha for 16 and 32 bits
  const uint8_t* palette = nullptr;
  int paletteEntries = 0;
  int paletteEntrySize = 4;
  const uint8_t* pixels = nullptr;
  size_t stride = 0;
  uint32_t compression = 0;  // BI_RGB, BI_RLE8, BI_RLE4 or bit fields
  size_t encodedSize = 0;    // bytes from `pixels` to the end of the block (run-length forms)
  std::shared_ptr<ColorSpace> colorSpace;
};

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;
constexpr uint32_t kProfileEmbedded = 0x4D424544;  // 'MBED'

// BMPs of 1, 4, 8, 16, 24 and 32 bits (bit fields included) and the 4- and 8-bit run-length
// forms; embedded JPEG/PNG are refused. Every offset is checked against the block.
bool parseBmp(const Data& data, BmpLayout* bmp, bool withColorSpace) {
  const uint8_t* b = data.bytes();
  const uint64_t n = data.size();
  if (n < 14 + 12) return false;
  const uint64_t pixelOffset = le32(b + 10);
  const uint32_t headerSize = le32(b + 14);
  if (headerSize < 12 || 14 + static_cast<uint64_t>(headerSize) > n) return false;
  const uint8_t* h = b + 14;
  int64_t width, height;
  uint32_t compression = kBiRgb;
  uint32_t colorsUsed = 0;
  if (headerSize == 12) {
    width = le16(h + 4);
    height = le16(h + 6);
    bmp->bitsPerPixel = le16(h + 10);
    bmp->paletteEntrySize = 3;
  } else {
    if (headerSize < 40) return false;
    width = static_cast<int32_t>(le32(h + 4));
    height = static_cast<int32_t>(le32(h + 8));
    bmp->bitsPerPixel = le16(h + 14);
    compression = le32(h + 16);
    colorsUsed = le32(h + 32);
  }
  if (height < 0) {
    bmp->topDown = true;
    height = -height;
  }
  if (!withinBudget(width, height)) return false;
  bmp->width = static_cast<int>(width);
  bmp->height = static_cast<int>(height);
  const int bpp = bmp->bitsPerPixel;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  uint64_t afterHeader = 14 + static_cast<uint64_t>(headerSize);
  if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
    if (bpp != 16 && bpp != 32) return false;
    const int maskCount = compression == kBiAlphaBitfields ? 4 : 3;
    if (headerSize >= 52) {
      for (int i = 0; i < (headerSize >= 56 ? 4 : 3); ++i) bmp->masks[i] = le32(h + 40 + 4 * i);
    } else {
      if (afterHeader + 4 * maskCount > n) return false;
      for (int i = 0; i < maskCount; ++i) bmp->masks[i] = le32(b + afterHeader + 4 * i);
      afterHeader += 4 * maskCount;
    }
  } else if (compression == kBiRgb) {
    if (bpp == 16) {
      bmp->masks[0] = 0x7C00;
      bmp->masks[1] = 0x03E0;
      bmp->masks[2] = 0x001F;
    } else if (bpp == 32) {
      // The fourth byte of BI_RGB pixels is unused: opaque.
      bmp->masks[0] = 0x00FF0000;
      bmp->masks[1] = 0x0000FF00;
      bmp->masks[2] = 0x000000FF;
    }
  } else if ((compression == kBiRle8 && bpp == 8) || (compression == kBiRle4 && bpp == 4)) {
    if (bmp->topDown) return false;  // run-length bitmaps are stored bottom-up
  } else {
    return false;
  }
  bmp->compression = compression;
  if (bpp <= 8) {
    const uint64_t maxEntries = uint64_t{1} << bpp;
    const uint64_t entries = colorsUsed == 0 || colorsUsed > maxEntries ? maxEntries : colorsUsed;
    const uint64_t available =
        afterHeader < n ? (n - afterHeader) / static_cast<uint64_t>(bmp->paletteEntrySize) : 0;
    bmp->paletteEntries = static_cast<int>(std::min(entries, available));
    bmp->palette = b + afterHeader;
  }
  bmp->stride = (static_cast<size_t>(width) * static_cast<size_t>(bpp) + 31) / 32 * 4;
  if (pixelOffset > n) return false;
  const bool runLength = compression == kBiRle8 || compression == kBiRle4;
  if (!runLength && (n - pixelOffset) / bmp->stride < static_cast<uint64_t>(height)) return false;
  bmp->pixels = b + pixelOffset;
  bmp->encodedSize = static_cast<size_t>(n - pixelOffset);
  if (withColorSpace && headerSize >= 124 && le32(h + 56) == kProfileEmbedded) {
    const uint64_t profileOffset = 14 + static_cast<uint64_t>(le32(h + 112));
    const uint64_t profileSize = le32(h + 116);
    if (profileSize > 0 && profileOffset <= n && profileSize <= n - profileOffset) {
      bmp->colorSpace = ColorSpace::MakeFromICC(b + profileOffset, static_cast<size_t>(profileSize));
    }
  }
  return true;
}

uint8_t maskedChannel(uint32_t value, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const uint32_t bits = mask >> shift;
  const uint32_t v = (value & mask) >> shift;
  return static_cast<uint8_t>((static_cast<uint64_t>(v) * 255 + bits / 2) / bits);
}

// Expands BI_RLE8 / BI_RLE4 data into one palette index a pixel (rows top-down); pixels the runs
// skip keep index 0. False for data that ends before its end-of-bitmap code.
bool expandRunLength(const BmpLayout& bmp, std::vector<uint8_t>* indices) {
  const bool four = bmp.compression == kBiRle4;
  const uint8_t* p = bmp.pixels;
  const uint8_t* end = bmp.pixels + bmp.encodedSize;
  int64_t x = 0;
  int64_t y = 0;  // counted from the bottom row
  auto put = [&](int index) {
    if (x < bmp.width && y < bmp.height) {
      (*indices)[static_cast<size_t>(bmp.height - 1 - y) * bmp.width + static_cast<size_t>(x)] =
          static_cast<uint8_t>(index);
    }
    ++x;
  };
  while (end - p >= 2) {
    const int count = p[0];
    const int value = p[1];
    p += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta
      if (end - p < 2) return false;
      x += p[0];
      y += p[1];
      p += 2;
    } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
      const size_t bytes = four ? (static_cast<size_t>(value) + 1) / 2 : static_cast<size_t>(value);
      const size_t padded = (bytes + 1) & ~size_t{1};
      if (static_cast<size_t>(end - p) < padded) return false;
      for (int i = 0; i < value; ++i) put(four ? ((i & 1) ? p[i / 2] & 0x0F : p[i / 2] >> 4) : p[i]);
      p += padded;
    }
    if (y >= bmp.height) return true;
  }
  return false;
}

bool bmpHeader(const Data& data, FrameHeader* header) {
  BmpLayout bmp;
  if (!parseBmp(data, &bmp, true)) return false;
  header->width = bmp.width;
  header->height = bmp.height;
  header->colorSpace = bmp.colorSpace;
  return true;
}

bool bmpDecode(const Data& data, DecodedFrame* frame) {
  BmpLayout bmp;
  if (!parseBmp(data, &bmp, false) || !allocFrame(frame, bmp.width, bmp.height)) return false;
  const int bpp = bmp.bitsPerPixel;
  if (bmp.compression == kBiRle8 || bmp.compression == kBiRle4) {
    std::vector<uint8_t> indices;
    try {
      indices.assign(static_cast<size_t>(bmp.width) * static_cast<size_t>(bmp.height), 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (!expandRunLength(bmp, &indices)) return false;
    for (size_t i = 0; i < indices.size(); ++i) {
      uint8_t* out = &frame->rgba[i * 4];
      if (indices[i] < bmp.paletteEntries) {
        const uint8_t* entry = bmp.palette + static_cast<size_t>(indices[i]) * bmp.paletteEntrySize;
        out[0] = entry[2];
        out[1] = entry[1];
        out[2] = entry[0];
      }
      out[3] = 255;
    }
    return true;
  }
  for (int y = 0; y < bmp.height; ++y) {
    const uint8_t* row = bmp.pixels + static_cast<size_t>(bmp.topDown ? y : bmp.height - 1 - y) * bmp.stride;
    uint8_t* out = &frame->rgba[static_cast<size_t>(y) * bmp.width * 4];
    for (int x = 0; x < bmp.width; ++x, out += 4) {
      if (bpp <= 8) {
        const size_t bit = static_cast<size_t>(x) * bpp;
        const int index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
        if (index < bmp.paletteEntries) {
          const uint8_t* entry = bmp.palette + static_cast<size_t>(index) * bmp.paletteEntrySize;
          out[0] = entry[2];
          out[1] = entry[1];
          out[2] = entry[0];
        }
        out[3] = 255;
      } else if (bpp == 24) {
        const uint8_t* p = row + static_cast<size_t>(x) * 3;
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = 255;
      } else {
        const uint32_t value =
            bpp == 16 ? le16(row + static_cast<size_t>(x) * 2) : le32(row + static_cast<size_t>(x) * 4);
        out[0] = maskedChannel(value, bmp.masks[0]);
        out[1] = maskedChannel(value, bmp.masks[1]);
        out[2] = maskedChannel(value, bmp.masks[2]);
        out[3] = bmp.masks[3] != 0 ? maskedChannel(value, bmp.masks[3]) : 255;
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------- dispatch

bool readHeader(Format format, const Data& data, FrameHeader* header) {
  switch (format) {
    case Format::GIF:
      return gifHeader(data, header);
    case Format::TIFF:
      return tiffHeader(data, header);
    case Format::BMP:
      return bmpHeader(data, header);
  }
  return false;
}

bool decodeFrame(Format format, const Data& data, DecodedFrame* frame) {
  switch (format) {
    case Format::GIF:
      return gifDecode(data, frame);
    case Format::TIFF:
      return tiffDecode(data, frame);
    case Format::BMP:
      return bmpDecode(data, frame);
  }
  return false;
}

std::shared_ptr<ImageCodec> makeCodec(const std::shared_ptr<Data>& data, const std::string& path) {
  Format format;
  if (data == nullptr || !sniff(*data, &format)) return nullptr;
  FrameHeader header;
  if (!readHeader(format, *data, &header)) return nullptr;
  return std::make_shared<NativeCodec>(header.width, header.height,
                                       static_cast<Orientation>(header.orientation), header.colorSpace,
                                       format, path, path.empty() ? data : nullptr);
}

}  // namespace

std::shared_ptr<ImageCodec> NativeCodec::MakeFrom(const std::string& filePath) {
  if (filePath.empty()) return nullptr;
  return makeCodec(Data::MakeFromFile(filePath), filePath);
}

std::shared_ptr<ImageCodec> NativeCodec::MakeFrom(std::shared_ptr<Data> imageBytes) {
  if (imageBytes == nullptr || imageBytes->empty()) return nullptr;
  return makeCodec(imageBytes, std::string());
}

bool NativeCodec::copyFrame(ColorType colorType, AlphaType alphaType, size_t rowBytes, void* pixels) const {
  const auto data = EncodedBytes(data_, filePath_);
  if (data == nullptr) return false;
  DecodedFrame frame;
  if (!decodeFrame(format_, *data, &frame) || frame.width != width() || frame.height != height())
    return false;
  if (colorType == ColorType::Alpha8 || colorType == ColorType::Gray8) {
    // The grey level of each pixel (BT.601 luma), for alpha-only destinations too.
    for (int y = 0; y < height(); ++y) {
      const uint8_t* src = &frame.rgba[static_cast<size_t>(y) * width() * 4];
      uint8_t* dst = static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * rowBytes;
      for (int x = 0; x < width(); ++x, src += 4) {
        dst[x] = static_cast<uint8_t>((77 * src[0] + 150 * src[1] + 29 * src[2] + 128) >> 8);
      }
    }
    return true;
  }
  const ImageInfo frameInfo =
      ImageInfo::Make(width(), height(), ColorType::RGBA8888, AlphaType::Unpremultiplied, 0, colorSpace());
  const ImageInfo dstInfo = ImageInfo::Make(width(), height(), colorType, alphaType, rowBytes, colorSpace());
  if (frameInfo.isEmpty() || dstInfo.isEmpty()) return false;
  CopyPixels(frameInfo, frame.rgba.data(), dstInfo, pixels);
  return true;
}

bool NativeCodec::onReadPixels(ColorType colorType, AlphaType alphaType, size_t dstRowBytes,
                               std::shared_ptr<ColorSpace> dstColorSpace, void* dstPixels) const {
  if (dstPixels == nullptr) return false;
  const ImageInfo dstInfo =
      ImageInfo::Make(width(), height(), colorType, alphaType, dstRowBytes, dstColorSpace);
  if (dstInfo.isEmpty()) return false;
  const bool direct = colorType == ColorType::Alpha8 || colorType == ColorType::RGBA8888 ||
                      colorType == ColorType::BGRA8888 || colorType == ColorType::Gray8;
  if (direct && !NeedConvertColorSpace(colorSpace(), dstColorSpace)) {
    return copyFrame(colorType, dstInfo.alphaType(), dstInfo.rowBytes(), dstPixels);
  }
  const ImageInfo tempInfo =
      ImageInfo::Make(width(), height(), ColorType::BGRA8888, alphaType, 0, colorSpace());
  if (tempInfo.isEmpty()) return false;
  std::vector<uint8_t> temp;
  try {
    temp.resize(tempInfo.rowBytes() * static_cast<size_t>(height()));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!copyFrame(ColorType::BGRA8888, tempInfo.alphaType(), tempInfo.rowBytes(), temp.data())) return false;
  return Pixmap(tempInfo, static_cast<const void*>(temp.data())).readPixels(dstInfo, dstPixels);
}

}  // namespace vexa
