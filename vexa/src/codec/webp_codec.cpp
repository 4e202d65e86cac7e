#include "vexa/src/codec/webp_codec.h"

#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdlib>
#include <cstring>

#include "vexa/src/codec/codec_memory_p.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/data.h"
#include "vexa/src/core/pixmap.h"

namespace vexa {
namespace {

int writeToMemory(const uint8_t* data, size_t size, const WebPPicture* picture) {
  return static_cast<GrowingBlock*>(picture->custom_ptr)->append(data, size) ? 1 : 0;
}

WEBP_CSP_MODE outputMode(ColorType colorType, AlphaType alphaType) {
  const bool premultiplied = alphaType == AlphaType::Premultiplied;
  if (colorType == ColorType::BGRA8888) return premultiplied ? MODE_bgrA : MODE_BGRA;
  return premultiplied ? MODE_rgbA : MODE_RGBA;
}

bool decodeInto(const Data& data, WebPDecoderConfig* config, WEBP_CSP_MODE mode, void* pixels,
                size_t rowBytes, int height) {
  config->output.colorspace = mode;
  config->output.is_external_memory = 1;
  config->output.u.RGBA.rgba = static_cast<uint8_t*>(pixels);
  config->output.u.RGBA.stride = static_cast<int>(rowBytes);
  config->output.u.RGBA.size = rowBytes * static_cast<size_t>(height);
  return WebPDecode(data.bytes(), data.size(), config) == VP8_STATUS_OK;
}

}  // namespace

bool WebpCodec::IsWebp(const std::shared_ptr<Data>& data) {
  if (data == nullptr || data->size() < 14) return false;
  const uint8_t* b = data->bytes();
  return std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0 && b[12] == 'V' && b[13] == 'P';
}

std::shared_ptr<ImageCodec> WebpCodec::MakeFrom(const std::string& filePath) {
  if (filePath.empty()) return nullptr;
  WebpImageInfo info = ReadImageInfo(filePath);
  if (info.width == 0 || info.height == 0) {
    auto data = Data::MakeFromFile(filePath);
    if (data == nullptr) return nullptr;
    info = ReadImageInfoFromData(data->data(), data->size());
  }
  if (!IsValidCodecSize(info.width, info.height)) return nullptr;
  return std::make_shared<WebpCodec>(info, nullptr, filePath);
}

std::shared_ptr<ImageCodec> WebpCodec::MakeFrom(std::shared_ptr<Data> imageBytes) {
  if (imageBytes == nullptr) return nullptr;
  const WebpImageInfo info = ReadImageInfoFromData(imageBytes->data(), imageBytes->size());
  if (!IsValidCodecSize(info.width, info.height)) return nullptr;
  return std::make_shared<WebpCodec>(info, std::move(imageBytes), std::string());
}

std::shared_ptr<Data> WebpCodec::getEncodedData() const {
  return EncodedBytes(data_, path_);
}

bool WebpCodec::onReadPixels(ColorType colorType, AlphaType alphaType, size_t dstRowBytes,
                             std::shared_ptr<ColorSpace> dstColorSpace, void* dstPixels) const {
  if (dstPixels == nullptr) return false;
  const auto data = getEncodedData();
  if (data == nullptr || data->empty()) return false;
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  if (WebPGetFeatures(data->bytes(), data->size(), &config.input) != VP8_STATUS_OK) return false;
  // The bitstream's own size must be the one the destination was sized for.
  if (config.input.width != width() || config.input.height != height()) return false;
  const ImageInfo dstInfo =
      ImageInfo::Make(width(), height(), colorType, alphaType, dstRowBytes, dstColorSpace);
  if (dstInfo.isEmpty() || dstInfo.rowBytes() > INT32_MAX) return false;
  bool ok = false;
  if (colorType == ColorType::RGBA8888 || colorType == ColorType::BGRA8888) {
    ok =
        decodeInto(*data, &config, outputMode(colorType, alphaType), dstPixels, dstInfo.rowBytes(), height());
    if (ok && NeedConvertColorSpace(colorSpace(), dstColorSpace)) {
      ConvertColorSpaceInPlace(width(), height(), colorType, alphaType, dstInfo.rowBytes(), colorSpace(),
                               dstColorSpace, dstPixels);
    }
  } else {
    const ImageInfo rgbaInfo =
        ImageInfo::Make(width(), height(), ColorType::RGBA8888, alphaType, 0, colorSpace());
    MallocBlock pixels(rgbaInfo.isEmpty() ? nullptr
                                          : std::malloc(rgbaInfo.rowBytes() * static_cast<size_t>(height())));
    if (pixels != nullptr && decodeInto(*data, &config, outputMode(ColorType::RGBA8888, rgbaInfo.alphaType()),
                                        pixels.get(), rgbaInfo.rowBytes(), height())) {
      ok = Pixmap(rgbaInfo, static_cast<const void*>(pixels.get())).readPixels(dstInfo, dstPixels);
    }
  }
  WebPFreeDecBuffer(&config.output);
  return ok;
}

std::shared_ptr<Data> WebpCodec::Encode(const Pixmap& pixmap, int quality) {
  if (pixmap.isEmpty()) return nullptr;
  const void* pixels = pixmap.pixels();
  ImageInfo info = pixmap.info();
  MallocBlock intermediate;
  if (pixmap.alphaType() == AlphaType::Premultiplied ||
      (pixmap.colorType() != ColorType::RGBA8888 && pixmap.colorType() != ColorType::BGRA8888)) {
    info = ImageInfo::Make(pixmap.width(), pixmap.height(), ColorType::RGBA8888,
                           pixmap.isOpaque() ? AlphaType::Opaque : AlphaType::Unpremultiplied, 0,
                           pixmap.colorSpace());
    if (info.isEmpty()) return nullptr;
    intermediate.reset(std::malloc(info.rowBytes() * static_cast<size_t>(info.height())));
    if (intermediate == nullptr || !pixmap.readPixels(info, intermediate.get())) return nullptr;
    pixels = intermediate.get();
  }
  if (info.rowBytes() > INT32_MAX) return nullptr;

  WebPConfig config;
  if (!WebPConfigInit(&config)) return nullptr;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return nullptr;
  if (quality == 100) {
    config.lossless = 1;
    config.quality = 75;
    config.method = 1;
    config.exact = 1;
    picture.use_argb = 1;
  } else {
    config.quality = static_cast<float>(quality);
    config.method = 3;
    picture.use_argb = 0;
  }
  picture.width = info.width();
  picture.height = info.height();
  GrowingBlock output;
  picture.writer = writeToMemory;
  picture.custom_ptr = &output;
  const auto* rgba = static_cast<const uint8_t*>(pixels);
  const int stride = static_cast<int>(info.rowBytes());
  const bool opaque = info.alphaType() == AlphaType::Opaque;
  int imported;
  if (info.colorType() == ColorType::BGRA8888) {
    imported = opaque ? WebPPictureImportBGRX(&picture, rgba, stride)
                      : WebPPictureImportBGRA(&picture, rgba, stride);
  } else {
    imported = opaque ? WebPPictureImportRGBX(&picture, rgba, stride)
                      : WebPPictureImportRGBA(&picture, rgba, stride);
  }
  const bool encoded = imported && WebPEncode(&config, &picture);
  WebPPictureFree(&picture);
  if (!encoded) {
    std::free(output.bytes);
    return nullptr;
  }
  auto plain = AdoptMallocBlock(output.bytes, output.size);
  if (plain == nullptr || pixmap.colorSpace() == nullptr) return plain;
  const auto profile = pixmap.colorSpace()->toICCProfile();
  if (profile == nullptr || profile->empty()) return plain;

  WebPMux* mux = WebPMuxNew();
  if (mux == nullptr) return nullptr;
  const WebPData image = {plain->bytes(), plain->size()};
  const WebPData icc = {profile->bytes(), profile->size()};
  WebPData assembled;
  WebPDataInit(&assembled);
  std::shared_ptr<Data> result;
  if (WebPMuxSetImage(mux, &image, 1) == WEBP_MUX_OK &&
      WebPMuxSetChunk(mux, "ICCP", &icc, 1) == WEBP_MUX_OK &&
      WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK) {
    result = Data::MakeWithCopy(assembled.bytes, assembled.size);
  }
  WebPMuxDelete(mux);
  WebPDataClear(&assembled);
  return result;
}

}  // namespace vexa
