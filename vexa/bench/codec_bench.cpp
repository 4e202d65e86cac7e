// Codec throughput against the raw library calls that do the same work (the difference is our
// overhead), and box-filter downsampling (compare with ImageMagick's `-filter box -resize`).
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "vexa/src/codec/jpeg_codec.h"
#include "vexa/src/codec/png_codec.h"
#include "vexa/src/codec/webp_codec.h"
#include "vexa/src/core/box_filter_downsample.h"
#include "vexa/src/core/data.h"
#include "vexa/src/core/pixmap.h"

namespace vexa {
namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// A photo-like test image: smooth gradients with mild noise, opaque.
const std::vector<uint8_t>& sourcePixels() {
  static const std::vector<uint8_t> pixels = [] {
    std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight * 4);
    std::mt19937 rng(5);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* px = &p[(static_cast<size_t>(y) * kWidth + x) * 4];
        const int noise = static_cast<int>(rng() % 9) - 4;
        px[0] = static_cast<uint8_t>(std::clamp(x * 255 / kWidth + noise, 0, 255));
        px[1] = static_cast<uint8_t>(std::clamp(y * 255 / kHeight + noise, 0, 255));
        px[2] = static_cast<uint8_t>(std::clamp((x + y) * 255 / (kWidth + kHeight) - noise, 0, 255));
        px[3] = 255;
      }
    }
    return p;
  }();
  return pixels;
}

Pixmap sourcePixmap() {
  return Pixmap(ImageInfo::Make(kWidth, kHeight, ColorType::RGBA8888, AlphaType::Unpremultiplied),
                static_cast<const void*>(sourcePixels().data()));
}

const std::shared_ptr<Data>& encoded(EncodedFormat format) {
  static const std::shared_ptr<Data> png = PngCodec::Encode(sourcePixmap());
  static const std::shared_ptr<Data> jpeg = JpegCodec::Encode(sourcePixmap(), 90);
  static const std::shared_ptr<Data> webp = WebpCodec::Encode(sourcePixmap(), 90);
  return format == EncodedFormat::PNG ? png : format == EncodedFormat::JPEG ? jpeg : webp;
}

void decodeWithCodec(benchmark::State& state, EncodedFormat format) {
  const auto& data = encoded(format);
  const auto info = ImageInfo::Make(kWidth, kHeight, ColorType::RGBA8888, AlphaType::Unpremultiplied);
  std::vector<uint8_t> out(info.rowBytes() * kHeight);
  for (auto _ : state) {
    auto codec = ImageCodec::MakeFrom(data);
    if (!codec || !codec->readPixels(info, out.data())) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

void BM_PngDecode_Codec(benchmark::State& state) {
  decodeWithCodec(state, EncodedFormat::PNG);
}
void BM_JpegDecode_Codec(benchmark::State& state) {
  decodeWithCodec(state, EncodedFormat::JPEG);
}
void BM_WebpDecode_Codec(benchmark::State& state) {
  decodeWithCodec(state, EncodedFormat::WEBP);
}

void BM_PngDecode_Libpng(benchmark::State& state) {
  const auto& data = encoded(EncodedFormat::PNG);
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, data->data(), data->size());
    image.format = PNG_FORMAT_RGBA;
    png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

void BM_JpegDecode_Libjpeg(benchmark::State& state) {
  const auto& data = encoded(EncodedFormat::JPEG);
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data->bytes(), data->size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = out.data() + static_cast<size_t>(cinfo.output_scanline) * kWidth * 4;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

void BM_WebpDecode_Libwebp(benchmark::State& state) {
  const auto& data = encoded(EncodedFormat::WEBP);
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    WebPDecodeRGBAInto(data->bytes(), data->size(), out.data(), out.size(), kWidth * 4);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

void encodeWithCodec(benchmark::State& state, EncodedFormat format) {
  const Pixmap pixmap = sourcePixmap();
  for (auto _ : state) {
    auto data = ImageCodec::Encode(pixmap, format, 90);
    if (!data) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(data);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sourcePixels().size()));
}

void BM_PngEncode_Codec(benchmark::State& state) {
  encodeWithCodec(state, EncodedFormat::PNG);
}
void BM_JpegEncode_Codec(benchmark::State& state) {
  encodeWithCodec(state, EncodedFormat::JPEG);
}
void BM_WebpEncode_Codec(benchmark::State& state) {
  encodeWithCodec(state, EncodedFormat::WEBP);
}

void BM_PngEncode_Libpng(benchmark::State& state) {
  for (auto _ : state) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, sourcePixels().data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, sourcePixels().data(), 0, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sourcePixels().size()));
}

void BM_JpegEncode_Libjpeg(benchmark::State& state) {
  for (auto _ : state) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&cinfo);
    cinfo.optimize_coding = TRUE;
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row =
          const_cast<JSAMPROW>(sourcePixels().data() + static_cast<size_t>(cinfo.next_scanline) * kWidth * 4);
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sourcePixels().size()));
}

void BM_WebpEncode_Libwebp(benchmark::State& state) {
  for (auto _ : state) {
    WebPConfig config;
    WebPConfigInit(&config);
    config.quality = 90;
    config.method = 3;
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = kWidth;
    picture.height = kHeight;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    WebPPictureImportRGBA(&picture, sourcePixels().data(), kWidth * 4);
    WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sourcePixels().size()));
}

// Box-filter downsampling of a 4096 x 4096 RGBA image; ImageMagick's equivalent is
// `convert -size 4096x4096 xc: -bench N -filter box -resize 2048x2048! null:`.
void downsample(benchmark::State& state, int dstWidth, int dstHeight) {
  constexpr int kSide = 4096;
  static const std::vector<uint8_t> src = [] {
    std::vector<uint8_t> p(static_cast<size_t>(kSide) * kSide * 4);
    std::mt19937 rng(9);
    for (auto& b : p) b = static_cast<uint8_t>(rng());
    return p;
  }();
  std::vector<uint8_t> dst(static_cast<size_t>(dstWidth) * dstHeight * 4);
  for (auto _ : state) {
    BoxFilterDownsample(src.data(), {kSide, kSide, kSide * 4}, dst.data(),
                        {dstWidth, dstHeight, dstWidth * 4}, false);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}

void BM_BoxFilter_Halve4096(benchmark::State& state) {
  downsample(state, 2048, 2048);
}
void BM_BoxFilter_Eighth4096(benchmark::State& state) {
  downsample(state, 512, 512);
}
void BM_BoxFilter_Unequal4096(benchmark::State& state) {
  downsample(state, 2048, 1024);
}
void BM_BoxFilter_Third4096(benchmark::State& state) {
  downsample(state, 1365, 1365);
}
void BM_BoxFilter_General4096(benchmark::State& state) {
  downsample(state, 1500, 1100);
}

BENCHMARK(BM_PngDecode_Codec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecode_Codec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecode_Libjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpDecode_Codec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpDecode_Libwebp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode_Codec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncode_Codec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncode_Libjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpEncode_Codec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpEncode_Libwebp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxFilter_Halve4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxFilter_Eighth4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxFilter_Unequal4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxFilter_Third4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxFilter_General4096)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexa
