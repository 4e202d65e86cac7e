#include "vexa/src/codec/jpeg_codec.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "colorprofile/color_profile.h"
#include "vexa/src/codec/codec_memory_p.h"
#include "vexa/src/codec/exif_orientation.h"
#include "vexa/src/core/bitmap.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/data.h"
#include "vexa/src/core/pixmap.h"

namespace vexa {
namespace {

// libjpeg's standard error manager calls exit(); errors jump back to the operation instead, and
// warnings are not printed.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void errorExit(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void silentMessage(j_common_ptr) {}

void installErrorManager(jpeg_common_struct* cinfo, ErrorManager* error) {
  cinfo->err = jpeg_std_error(&error->pub);
  error->pub.error_exit = errorExit;
  error->pub.output_message = silentMessage;
}

// One decompression cycle. The functions that call into libjpeg set their own jump target and
// keep only trivially destructible locals, so a longjmp skips no destructor.
struct JpegDecoder {
  jpeg_decompress_struct cinfo = {};
  ErrorManager error = {};
  FILE* file = nullptr;
  bool created = false;

  JpegDecoder() = default;
  JpegDecoder(const JpegDecoder&) = delete;
  ~JpegDecoder() {
    if (created) jpeg_destroy_decompress(&cinfo);
    if (file != nullptr) std::fclose(file);
  }
};

bool openDecoder(JpegDecoder* d, const char* path, const Data* data) {
  installErrorManager(reinterpret_cast<jpeg_common_struct*>(&d->cinfo), &d->error);
  if (setjmp(d->error.jump)) return false;
  jpeg_create_decompress(&d->cinfo);
  d->created = true;
  if (data != nullptr) {
    jpeg_mem_src(&d->cinfo, data->bytes(), static_cast<unsigned long>(data->size()));
  } else {
    d->file = std::fopen(path, "rb");
    if (d->file == nullptr) return false;
    jpeg_stdio_src(&d->cinfo, d->file);
  }
  jpeg_save_markers(&d->cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&d->cinfo, JPEG_APP0 + 2, 0xFFFF);
  return jpeg_read_header(&d->cinfo, TRUE) == JPEG_HEADER_OK;
}

bool startDecoder(JpegDecoder* d, int scaleNumerator, J_COLOR_SPACE outSpace) {
  if (setjmp(d->error.jump)) return false;
  d->cinfo.scale_num = static_cast<unsigned int>(scaleNumerator);
  d->cinfo.scale_denom = 8;
  d->cinfo.out_color_space = outSpace;
  return jpeg_start_decompress(&d->cinfo) != 0;
}

bool readScanlines(JpegDecoder* d, uint8_t* base, size_t rowBytes) {
  if (setjmp(d->error.jump)) return false;
  while (d->cinfo.output_scanline < d->cinfo.output_height) {
    JSAMPROW row = base + static_cast<size_t>(d->cinfo.output_scanline) * rowBytes;
    if (jpeg_read_scanlines(&d->cinfo, &row, 1) != 1) return false;
  }
  return true;
}

bool finishDecoder(JpegDecoder* d) {
  if (setjmp(d->error.jump)) return false;
  return jpeg_finish_decompress(&d->cinfo) != 0;
}

std::vector<uint8_t> readICCProfile(const jpeg_decompress_struct& cinfo) {
  std::vector<uint8_t> profile;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 2 || m->data_length <= 14) continue;
    if (std::memcmp(m->data, "ICC_PROFILE", 12) != 0) continue;
    profile.insert(profile.end(), m->data + 14, m->data + m->data_length);
  }
  return profile;
}

int32_t readOrientation(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length <= 13) continue;
    if (std::memcmp(m->data, "Exif", 5) != 0) continue;
    int32_t orientation = 0;
    ParseExifOrientation(m->data + 6, m->data_length - 6, &orientation);
    if (orientation != 0) return orientation;
  }
  return 1;
}

uint8_t mulDiv255(uint32_t a, uint32_t b) {
  return static_cast<uint8_t>(((a * b + 127) * 0x8081u) >> 23);
}

// Adobe CMYK as libjpeg delivers it (inverted ink) to RGBA or BGRA, alpha 255.
void cmykToRgbPlain(uint8_t* base, size_t rowBytes, int width, int height, bool bgra) {
  for (int y = 0; y < height; ++y) {
    uint8_t* p = base + static_cast<size_t>(y) * rowBytes;
    for (int x = 0; x < width; ++x, p += 4) {
      const uint8_t r = mulDiv255(p[0], p[3]);
      const uint8_t g = mulDiv255(p[1], p[3]);
      const uint8_t b = mulDiv255(p[2], p[3]);
      p[0] = bgra ? b : r;
      p[1] = g;
      p[2] = bgra ? r : b;
      p[3] = 255;
    }
  }
}

// Through the embedded CMYK profile into `target` (null = sRGB); false when the profile is not a
// usable CMYK profile.
bool cmykToRgbWithProfile(const std::vector<uint8_t>& icc, uint8_t* base, size_t rowBytes, int width,
                          int height, bool bgra, const std::shared_ptr<ColorSpace>& target) {
  if (icc.empty()) return false;
  colorprofile::Profile cmyk;
  if (!colorprofile::parse(icc.data(), icc.size(), &cmyk)) return false;
  const auto space = target != nullptr ? target : ColorSpace::MakeSRGB();
  const colorprofile::Profile destination = space->toSkcmsProfile();
  const auto transform = colorprofile::CmykTransform::Make(
      cmyk, &destination, bgra ? colorprofile::PixelFormat::BGRA_8888 : colorprofile::PixelFormat::RGBA_8888);
  if (transform == nullptr) return false;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = base + static_cast<size_t>(y) * rowBytes;
    transform->apply(row, row, static_cast<size_t>(width));
  }
  return true;
}

std::shared_ptr<ImageCodec> makeCodec(const std::string& path, std::shared_ptr<Data> data) {
  JpegDecoder decoder;
  if (!openDecoder(&decoder, path.c_str(), data.get())) return nullptr;
  const int32_t orientation = readOrientation(decoder.cinfo);
  const auto icc = readICCProfile(decoder.cinfo);
  std::shared_ptr<ColorSpace> colorSpace;
  if (!icc.empty()) colorSpace = ColorSpace::MakeFromICC(icc.data(), icc.size());
  if (colorSpace == nullptr) colorSpace = ColorSpace::MakeSRGB();
  const auto width = decoder.cinfo.image_width;
  const auto height = decoder.cinfo.image_height;
  if (width > INT32_MAX || height > INT32_MAX ||
      !ImageCodec::IsValidCodecSize(static_cast<int>(width), static_cast<int>(height))) {
    return nullptr;
  }
  return std::make_shared<JpegCodec>(static_cast<int>(width), static_cast<int>(height),
                                     static_cast<Orientation>(orientation), std::move(colorSpace),
                                     path.empty() ? std::move(data) : nullptr, path);
}

struct JpegEncoder {
  jpeg_compress_struct cinfo = {};
  ErrorManager error = {};
  bool created = false;
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;

  JpegEncoder() = default;
  JpegEncoder(const JpegEncoder&) = delete;
  ~JpegEncoder() {
    if (created) jpeg_destroy_compress(&cinfo);
    std::free(output);
  }
};

struct JpegEncodeJob {
  int width = 0;
  int height = 0;
  int components = 0;
  J_COLOR_SPACE space = JCS_UNKNOWN;
  const uint8_t* rows = nullptr;
  size_t rowBytes = 0;
  int quality = 0;
  const Data* profile = nullptr;
};

bool encodeJpeg(JpegEncoder* e, const JpegEncodeJob& job) {
  installErrorManager(reinterpret_cast<jpeg_common_struct*>(&e->cinfo), &e->error);
  if (setjmp(e->error.jump)) return false;
  jpeg_create_compress(&e->cinfo);
  e->created = true;
  jpeg_mem_dest(&e->cinfo, &e->output, &e->outputSize);
  e->cinfo.image_width = static_cast<JDIMENSION>(job.width);
  e->cinfo.image_height = static_cast<JDIMENSION>(job.height);
  e->cinfo.input_components = job.components;
  e->cinfo.in_color_space = job.space;
  jpeg_set_defaults(&e->cinfo);
  e->cinfo.optimize_coding = TRUE;
  jpeg_set_quality(&e->cinfo, job.quality, TRUE);
  jpeg_start_compress(&e->cinfo, TRUE);
  if (job.profile != nullptr) {
    jpeg_write_icc_profile(&e->cinfo, job.profile->bytes(), static_cast<unsigned int>(job.profile->size()));
  }
  while (e->cinfo.next_scanline < e->cinfo.image_height) {
    JSAMPROW row =
        const_cast<JSAMPROW>(job.rows + static_cast<size_t>(e->cinfo.next_scanline) * job.rowBytes);
    jpeg_write_scanlines(&e->cinfo, &row, 1);
  }
  jpeg_finish_compress(&e->cinfo);
  return true;
}

}  // namespace

bool JpegCodec::IsJpeg(const std::shared_ptr<Data>& data) {
  if (data == nullptr || data->size() < 3) return false;
  const uint8_t* b = data->bytes();
  return b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

std::shared_ptr<ImageCodec> JpegCodec::MakeFrom(const std::string& filePath) {
  if (filePath.empty()) return nullptr;
  return makeCodec(filePath, nullptr);
}

std::shared_ptr<ImageCodec> JpegCodec::MakeFrom(std::shared_ptr<Data> imageBytes) {
  if (imageBytes == nullptr || imageBytes->empty()) return nullptr;
  return makeCodec(std::string(), std::move(imageBytes));
}

std::shared_ptr<Data> JpegCodec::getEncodedData() const {
  return EncodedBytes(data_, path_);
}

ISize JpegCodec::getScaledDimensions(float scale) const {
  for (int k = 1; k <= 8; ++k) {
    if (std::fabs(scale - static_cast<float>(k) / 8.0f) <= 1.0f / 4096.0f) {
      return ISize::Make(static_cast<int32_t>((static_cast<int64_t>(width()) * k + 7) / 8),
                         static_cast<int32_t>((static_cast<int64_t>(height()) * k + 7) / 8));
    }
  }
  return ImageCodec::getScaledDimensions(scale);
}

bool JpegCodec::readPixels(const ImageInfo& dstInfo, void* dstPixels) const {
  if (dstInfo.isEmpty() || dstPixels == nullptr) return false;
  for (int k = 1; k <= 8; ++k) {
    const int64_t w = (static_cast<int64_t>(width()) * k + 7) / 8;
    const int64_t h = (static_cast<int64_t>(height()) * k + 7) / 8;
    if (w == dstInfo.width() && h == dstInfo.height()) {
      return readScaledPixels(dstInfo.colorType(), dstInfo.alphaType(), dstInfo.rowBytes(), dstPixels, k,
                              dstInfo.colorSpace());
    }
  }
  return ImageCodec::readPixels(dstInfo, dstPixels);
}

bool JpegCodec::onReadPixels(ColorType colorType, AlphaType alphaType, size_t dstRowBytes,
                             std::shared_ptr<ColorSpace> dstColorSpace, void* dstPixels) const {
  return readScaledPixels(colorType, alphaType, dstRowBytes, dstPixels, 8, std::move(dstColorSpace));
}

bool JpegCodec::readScaledPixels(ColorType colorType, AlphaType alphaType, size_t dstRowBytes,
                                 void* dstPixels, int scaleNumerator,
                                 std::shared_ptr<ColorSpace> dstColorSpace) const {
  if (dstPixels == nullptr || scaleNumerator < 1 || scaleNumerator > 8) return false;
  const int expectedWidth = static_cast<int>((static_cast<int64_t>(width()) * scaleNumerator + 7) / 8);
  const int expectedHeight = static_cast<int>((static_cast<int64_t>(height()) * scaleNumerator + 7) / 8);
  if (colorType == ColorType::Alpha8) {
    std::memset(dstPixels, 0xFF, dstRowBytes * static_cast<size_t>(expectedHeight));
    return true;
  }
  JpegDecoder decoder;
  if (!openDecoder(&decoder, path_.c_str(), data_.get())) return false;
  const bool cmyk = decoder.cinfo.jpeg_color_space == JCS_CMYK || decoder.cinfo.jpeg_color_space == JCS_YCCK;
  bool intermediate = false;
  J_COLOR_SPACE outSpace = JCS_EXT_RGBA;
  switch (colorType) {
    case ColorType::RGBA8888:
      outSpace = JCS_EXT_RGBA;
      break;
    case ColorType::BGRA8888:
      outSpace = JCS_EXT_BGRA;
      break;
    case ColorType::RGB565:
      outSpace = JCS_RGB565;
      break;
    case ColorType::Gray8:
      outSpace = JCS_GRAYSCALE;
      break;
    default:
      intermediate = true;
      break;
  }
  if (cmyk) {
    outSpace = JCS_CMYK;
    if (colorType != ColorType::RGBA8888 && colorType != ColorType::BGRA8888) intermediate = true;
  }
  if (!startDecoder(&decoder, scaleNumerator, outSpace)) return false;
  const int outWidth = static_cast<int>(decoder.cinfo.output_width);
  const int outHeight = static_cast<int>(decoder.cinfo.output_height);
  // The caller sized the destination for this codec; a file that changed since must not make the
  // decode write elsewhere.
  if (outWidth != expectedWidth || outHeight != expectedHeight) return false;
  const ImageInfo dstInfo =
      ImageInfo::Make(outWidth, outHeight, colorType, alphaType, dstRowBytes, dstColorSpace);
  if (dstInfo.isEmpty()) return false;

  Bitmap bitmap;
  Pixmap pixmap;
  uint8_t* base = static_cast<uint8_t*>(dstPixels);
  size_t rowBytes = dstInfo.rowBytes();
  ColorType bufferType = colorType;
  if (intermediate) {
    if (!bitmap.allocPixels(outWidth, outHeight, false, false, colorSpace())) return false;
    pixmap.reset(bitmap);
    if (pixmap.isEmpty()) return false;
    base = static_cast<uint8_t*>(pixmap.writablePixels());
    rowBytes = pixmap.rowBytes();
    bufferType = ColorType::RGBA8888;
  }
  if (!readScanlines(&decoder, base, rowBytes)) return false;

  bool convertedByProfile = false;
  if (cmyk) {
    const bool bgra = bufferType == ColorType::BGRA8888;
    // A direct decode goes straight into the destination's colour space; an intermediate one into
    // the codec's, which the final copy converts from.
    const auto& target = intermediate ? colorSpace() : dstColorSpace;
    convertedByProfile = cmykToRgbWithProfile(readICCProfile(decoder.cinfo), base, rowBytes, outWidth,
                                              outHeight, bgra, target);
    if (!convertedByProfile) cmykToRgbPlain(base, rowBytes, outWidth, outHeight, bgra);
  }
  if (!finishDecoder(&decoder)) return false;
  if (intermediate) return pixmap.readPixels(dstInfo, dstPixels);
  if (!convertedByProfile && NeedConvertColorSpace(colorSpace(), dstColorSpace)) {
    ConvertColorSpaceInPlace(outWidth, outHeight, colorType, alphaType, rowBytes, colorSpace(), dstColorSpace,
                             dstPixels);
  }
  return true;
}

std::shared_ptr<Data> JpegCodec::Encode(const Pixmap& pixmap, int quality) {
  if (pixmap.isEmpty()) return nullptr;
  JpegEncodeJob job;
  job.width = pixmap.width();
  job.height = pixmap.height();
  job.quality = quality;
  job.rows = static_cast<const uint8_t*>(pixmap.pixels());
  job.rowBytes = pixmap.rowBytes();
  MallocBlock intermediate;
  switch (pixmap.colorType()) {
    case ColorType::RGBA8888:
      job.components = 4;
      job.space = JCS_EXT_RGBA;
      break;
    case ColorType::BGRA8888:
      job.components = 4;
      job.space = JCS_EXT_BGRA;
      break;
    case ColorType::Gray8:
      job.components = 1;
      job.space = JCS_GRAYSCALE;
      break;
    default: {
      const ImageInfo info = ImageInfo::Make(pixmap.width(), pixmap.height(), ColorType::RGBA8888,
                                             AlphaType::Premultiplied, 0, pixmap.colorSpace());
      if (info.isEmpty()) return nullptr;
      intermediate.reset(std::malloc(info.rowBytes() * static_cast<size_t>(info.height())));
      if (intermediate == nullptr) return nullptr;
      Pixmap target(info, intermediate.get());
      if (!target.writePixels(pixmap.info(), pixmap.pixels())) return nullptr;
      job.components = 4;
      job.space = JCS_EXT_RGBA;
      job.rows = static_cast<const uint8_t*>(intermediate.get());
      job.rowBytes = info.rowBytes();
      break;
    }
  }
  std::shared_ptr<Data> profile;
  if (pixmap.colorSpace() != nullptr) {
    profile = pixmap.colorSpace()->toICCProfile();
    if (profile != nullptr && !profile->empty()) job.profile = profile.get();
  }
  JpegEncoder encoder;
  if (!encodeJpeg(&encoder, job)) return nullptr;
  auto* output = encoder.output;
  encoder.output = nullptr;
  return AdoptMallocBlock(output, encoder.outputSize);
}

}  // namespace vexa
