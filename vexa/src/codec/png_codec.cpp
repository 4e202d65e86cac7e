#include "vexa/src/codec/png_codec.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vexa/src/codec/codec_memory_p.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/data.h"
#include "vexa/src/core/pixmap.h"

namespace vexa {
namespace {

// The version text handed to libpng (any 1.6 library accepts it).
constexpr const char* kPngVersion = "1.6.58";

struct MemoryReader {
  const uint8_t* start = nullptr;
  const uint8_t* end = nullptr;
  const uint8_t* current = nullptr;
};

// A short read is an error: libpng would otherwise decode rows from bytes it never got.
void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  const size_t left = static_cast<size_t>(reader->end - reader->current);
  if (length > left) png_error(png, "Read Error: truncated data");
  std::memcpy(out, reader->current, length);
  reader->current += length;
}

// libpng state of one operation. The jump targets live in the functions below, each of which
// holds only trivially destructible locals so that a longjmp skips no destructor.
class PngReadInfo {
 public:
  ~PngReadInfo() {
    if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
    std::free(rowPointers_);
    std::free(pixels_);
    if (file_ != nullptr) std::fclose(file_);
    delete reader_;
  }

  static std::unique_ptr<PngReadInfo> Open(const std::string& path, const std::shared_ptr<Data>& data) {
    auto result = std::make_unique<PngReadInfo>();
    if (!path.empty()) result->file_ = std::fopen(path.c_str(), "rb");
    if (result->file_ == nullptr && data == nullptr) return nullptr;
    result->png_ = png_create_read_struct(kPngVersion, nullptr, nullptr, nullptr);
    if (result->png_ == nullptr) return nullptr;
    result->info_ = png_create_info_struct(result->png_);
    if (result->info_ == nullptr) return nullptr;
    if (result->file_ == nullptr) {
      result->reader_ = new MemoryReader{data->bytes(), data->bytes() + data->size(), data->bytes()};
    }
    if (!readHeader(result.get())) return nullptr;
    return result;
  }

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

  png_bytep* allocRows(int height) {
    rowPointers_ = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * static_cast<size_t>(height)));
    return rowPointers_;
  }
  void* allocPixels(size_t size) {
    pixels_ = std::malloc(size);
    return pixels_;
  }

 private:
  static bool readHeader(PngReadInfo* r) {
    png_set_option(r->png_, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
    if (setjmp(png_jmpbuf(r->png_))) return false;
    if (r->file_ != nullptr) {
      png_init_io(r->png_, r->file_);
    } else {
      png_set_read_fn(r->png_, r->reader_, readFromMemory);
    }
    // libpng 1.6.39 does not know cICP; keep it as an unknown chunk to read it ourselves.
    static const png_byte kCicp[] = {'c', 'I', 'C', 'P', '\0'};
    png_set_keep_unknown_chunks(r->png_, PNG_HANDLE_CHUNK_ALWAYS, kCicp, 1);
    png_read_info(r->png_, r->info_);
    return true;
  }

  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  FILE* file_ = nullptr;
  MemoryReader* reader_ = nullptr;
  png_bytep* rowPointers_ = nullptr;
  void* pixels_ = nullptr;
};

std::shared_ptr<ColorSpace> readColorSpace(png_structp png, png_infop info) {
  png_unknown_chunkp unknowns = nullptr;
  const int unknownCount = png_get_unknown_chunks(png, info, &unknowns);
  for (int i = 0; i < unknownCount; ++i) {
    const png_unknown_chunk& chunk = unknowns[i];
    if (std::memcmp(chunk.name, "cICP", 4) != 0 || chunk.size != 4) continue;
    // Colour primaries, transfer characteristics, matrix coefficients, full-range flag.
    if (chunk.data[2] == 0 && chunk.data[3] == 1) {
      if (auto space = ColorSpace::MakeFromCICP(chunk.data[0], chunk.data[1])) return space;
    }
    break;
  }
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileLength = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) != 0) {
    if (auto space = ColorSpace::MakeFromICC(profile, profileLength)) return space;
    return ColorSpace::MakeSRGB();
  }
  if (png_get_valid(png, info, PNG_INFO_sRGB) != 0) return ColorSpace::MakeSRGB();

  ColorMatrix33 gamut = NamedGamut::kSRGB;
  png_fixed_point wx, wy, rx, ry, gx, gy, bx, by;
  if (png_get_cHRM_fixed(png, info, &wx, &wy, &rx, &ry, &gx, &gy, &bx, &by) != 0) {
    constexpr float k = 0.00001f;
    const ColorPrimaries primaries{rx * k, ry * k, gx * k, gy * k, bx * k, by * k, wx * k, wy * k};
    ColorMatrix33 fromChunk;
    if (primaries.toXYZD50(&fromChunk)) gamut = fromChunk;
  }
  TransferFunction transfer = NamedTransferFn::kSRGB;
  png_fixed_point gamma = 0;
  if (png_get_gAMA_fixed(png, info, &gamma) != 0 && gamma > 0) {
    transfer = {1.0f / (static_cast<float>(gamma) * 0.00001f), 1, 0, 0, 0, 0, 0};
  }
  if (auto space = ColorSpace::MakeRGB(transfer, gamut)) return space;
  return ColorSpace::MakeSRGB();
}

// Asks libpng for 8-bit RGBA rows; false on a libpng error or an unexpected row size.
bool setUpRgbaOutput(png_structp png, png_infop info, png_uint_32 width) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int bitDepth = png_get_bit_depth(png, info);
  const int colorType = png_get_color_type(png, info);
  if (bitDepth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(png);
  } else if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_PALETTE) {
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  } else if (colorType == PNG_COLOR_TYPE_GRAY) {
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_gray_to_rgb(png);
  } else if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return png_get_rowbytes(png, info) == static_cast<size_t>(width) * 4;
}

bool readRows(png_structp png, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

void writeToMemory(png_structp png, png_bytep data, png_size_t length) {
  if (!static_cast<GrowingBlock*>(png_get_io_ptr(png))->append(data, length)) {
    png_error(png, "Write Error: out of memory");
  }
}

struct PngWriteJob {
  int width = 0;
  int height = 0;
  bool alphaOnly = false;  // grey with alpha from Alpha8 rows
  const uint8_t* rows = nullptr;
  size_t rowBytes = 0;
  const Data* profile = nullptr;  // iCCP payload or null
  uint8_t* scratch = nullptr;     // width * 2 bytes for alpha-only rows
};

bool writePng(png_structp png, png_infop info, const PngWriteJob& job, GrowingBlock* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int colorType = job.alphaOnly ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_RGBA;
  png_set_IHDR(png, info, static_cast<png_uint_32>(job.width), static_cast<png_uint_32>(job.height), 8,
               colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (job.profile != nullptr) {
    png_set_iCCP(png, info, "VEXA", 0, job.profile->bytes(), static_cast<png_uint_32>(job.profile->size()));
  }
  png_color_8 sigBit = {};
  if (job.alphaOnly) {
    sigBit.gray = 1;
    sigBit.alpha = 8;
  } else {
    sigBit.red = sigBit.green = sigBit.blue = sigBit.alpha = 8;
  }
  png_set_sBIT(png, info, &sigBit);
  png_set_write_fn(png, out, writeToMemory, nullptr);
  png_write_info(png, info);
  for (int y = 0; y < job.height; ++y) {
    const uint8_t* row = job.rows + static_cast<size_t>(y) * job.rowBytes;
    if (job.alphaOnly) {
      for (int x = 0; x < job.width; ++x) {
        job.scratch[2 * x] = 0;
        job.scratch[2 * x + 1] = row[x];
      }
      png_write_row(png, job.scratch);
    } else {
      png_write_row(png, row);
    }
  }
  png_write_end(png, info);
  return true;
}

// png_get_IHDR checks the header again and may raise a libpng error, so it gets a jump target.
bool readIhdr(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height, int* bitDepth,
              int* colorType) {
  if (setjmp(png_jmpbuf(png))) return false;
  return png_get_IHDR(png, info, width, height, bitDepth, colorType, nullptr, nullptr, nullptr) != 0;
}

std::shared_ptr<ImageCodec> makeCodec(const std::string& path, std::shared_ptr<Data> data) {
  auto read = PngReadInfo::Open(path, data);
  if (read == nullptr) return nullptr;
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  if (!readIhdr(read->png(), read->info(), &width, &height, &bitDepth, &colorType)) return nullptr;
  auto colorSpace = readColorSpace(read->png(), read->info());
  if (width > INT32_MAX || height > INT32_MAX ||
      !ImageCodec::IsValidCodecSize(static_cast<int>(width), static_cast<int>(height))) {
    return nullptr;
  }
  bool alphaOnly = false;
  png_color_8p sigBit = nullptr;
  if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA && png_get_sBIT(read->png(), read->info(), &sigBit) != 0) {
    alphaOnly = sigBit->alpha == 8 && sigBit->gray == 1;
  }
  return std::make_shared<PngCodec>(static_cast<int>(width), static_cast<int>(height), std::move(colorSpace),
                                    alphaOnly, path.empty() ? std::move(data) : nullptr, path);
}

}  // namespace

bool PngCodec::IsPng(const std::shared_ptr<Data>& data) {
  static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return data != nullptr && data->size() >= 8 && std::memcmp(data->data(), kSignature, 8) == 0;
}

std::shared_ptr<ImageCodec> PngCodec::MakeFrom(const std::string& filePath) {
  if (filePath.empty()) return nullptr;
  return makeCodec(filePath, nullptr);
}

std::shared_ptr<ImageCodec> PngCodec::MakeFrom(std::shared_ptr<Data> imageBytes) {
  if (imageBytes == nullptr || imageBytes->empty()) return nullptr;
  return makeCodec(std::string(), std::move(imageBytes));
}

std::shared_ptr<Data> PngCodec::getEncodedData() const {
  return EncodedBytes(data_, path_);
}

bool PngCodec::onReadPixels(ColorType colorType, AlphaType alphaType, size_t dstRowBytes,
                            std::shared_ptr<ColorSpace> dstColorSpace, void* dstPixels) const {
  if (dstPixels == nullptr) return false;
  auto read = PngReadInfo::Open(path_, data_);
  if (read == nullptr || width() <= 0 || height() <= 0) return false;
  // The rows are sized by the codec: a file changed since the codec was made must not make
  // libpng write more or longer rows than that.
  if (png_get_image_width(read->png(), read->info()) != static_cast<png_uint_32>(width()) ||
      png_get_image_height(read->png(), read->info()) != static_cast<png_uint_32>(height())) {
    return false;
  }
  if (!setUpRgbaOutput(read->png(), read->info(), static_cast<png_uint_32>(width()))) return false;
  png_bytep* rows = read->allocRows(height());
  if (rows == nullptr) return false;
  const ImageInfo dstInfo =
      ImageInfo::Make(width(), height(), colorType, alphaType, dstRowBytes, dstColorSpace);
  if (dstInfo.isEmpty()) return false;
  if (colorType == ColorType::RGBA8888 && alphaType == AlphaType::Unpremultiplied) {
    for (int y = 0; y < height(); ++y) rows[y] = static_cast<png_bytep>(dstPixels) + y * dstInfo.rowBytes();
    if (!readRows(read->png(), rows)) return false;
    if (NeedConvertColorSpace(colorSpace(), dstColorSpace)) {
      ConvertColorSpaceInPlace(width(), height(), ColorType::RGBA8888, AlphaType::Unpremultiplied,
                               dstInfo.rowBytes(), colorSpace(), dstColorSpace, dstPixels);
    }
    return true;
  }
  const ImageInfo rgbaInfo =
      ImageInfo::Make(width(), height(), ColorType::RGBA8888, AlphaType::Unpremultiplied, 0, colorSpace());
  if (rgbaInfo.isEmpty()) return false;
  auto* pixels =
      static_cast<uint8_t*>(read->allocPixels(rgbaInfo.rowBytes() * static_cast<size_t>(height())));
  if (pixels == nullptr) return false;
  for (int y = 0; y < height(); ++y) rows[y] = pixels + y * rgbaInfo.rowBytes();
  if (!readRows(read->png(), rows)) return false;
  return Pixmap(rgbaInfo, static_cast<const void*>(pixels)).readPixels(dstInfo, dstPixels);
}

std::shared_ptr<Data> PngCodec::Encode(const Pixmap& pixmap) {
  if (pixmap.isEmpty()) return nullptr;
  PngWriteJob job;
  job.width = pixmap.width();
  job.height = pixmap.height();
  MallocBlock intermediate;
  MallocBlock scratch;
  std::shared_ptr<Data> profile;
  if (pixmap.colorType() == ColorType::Alpha8) {
    job.alphaOnly = true;
    job.rows = static_cast<const uint8_t*>(pixmap.pixels());
    job.rowBytes = pixmap.rowBytes();
    scratch.reset(std::malloc(static_cast<size_t>(pixmap.width()) * 2));
    if (scratch == nullptr) return nullptr;
    job.scratch = static_cast<uint8_t*>(scratch.get());
  } else if (pixmap.colorType() == ColorType::RGBA8888 && pixmap.alphaType() != AlphaType::Premultiplied) {
    job.rows = static_cast<const uint8_t*>(pixmap.pixels());
    job.rowBytes = pixmap.rowBytes();
  } else {
    const ImageInfo info = ImageInfo::Make(pixmap.width(), pixmap.height(), ColorType::RGBA8888,
                                           AlphaType::Unpremultiplied, 0, pixmap.colorSpace());
    if (info.isEmpty()) return nullptr;
    intermediate.reset(std::malloc(info.rowBytes() * static_cast<size_t>(info.height())));
    if (intermediate == nullptr || !pixmap.readPixels(info, intermediate.get())) return nullptr;
    job.rows = static_cast<const uint8_t*>(intermediate.get());
    job.rowBytes = info.rowBytes();
  }
  if (!job.alphaOnly && pixmap.colorSpace() != nullptr) {
    profile = pixmap.colorSpace()->toICCProfile();
    if (profile != nullptr && !profile->empty()) job.profile = profile.get();
  }
  png_structp png = png_create_write_struct(kPngVersion, nullptr, nullptr, nullptr);
  if (png == nullptr) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return nullptr;
  }
  GrowingBlock out;
  const bool ok = writePng(png, info, job, &out);
  png_destroy_write_struct(&png, &info);
  if (!ok) {
    std::free(out.bytes);
    return nullptr;
  }
  return AdoptMallocBlock(out.bytes, out.size);
}

}  // namespace vexa
