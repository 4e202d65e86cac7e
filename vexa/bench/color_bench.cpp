#include <benchmark/benchmark.h>

#include <vector>

#include "vexa/src/core/color_space.h"
#include "vexa/src/core/image_info.h"

namespace {

// Converting a 1920x1080 RGBA image from sRGB to Display P3 (the decode path of tagged photos).
void BM_CopyPixels_SRGBToDisplayP3(benchmark::State& state) {
  constexpr int kWidth = 1920;
  constexpr int kHeight = 1080;
  auto src =
      vexa::ImageInfo::Make(kWidth, kHeight, vexa::ColorType::RGBA8888, vexa::AlphaType::Unpremultiplied);
  auto dst = src.makeColorSpace(vexa::ColorSpace::MakeDisplayP3());
  std::vector<uint8_t> in(src.byteSize());
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 31);
  std::vector<uint8_t> out(dst.byteSize());
  for (auto _ : state) {
    vexa::CopyPixels(src, in.data(), dst, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_CopyPixels_SRGBToDisplayP3)->Unit(benchmark::kMillisecond);

// The same conversion into premultiplied half floats (no lookup tables apply).
void BM_CopyPixels_SRGBToDisplayP3HalfFloat(benchmark::State& state) {
  constexpr int kWidth = 1920;
  constexpr int kHeight = 1080;
  auto src =
      vexa::ImageInfo::Make(kWidth, kHeight, vexa::ColorType::RGBA8888, vexa::AlphaType::Premultiplied);
  auto dst = vexa::ImageInfo::Make(kWidth, kHeight, vexa::ColorType::RGBAHalfFloat,
                                   vexa::AlphaType::Premultiplied, 0, vexa::ColorSpace::MakeDisplayP3());
  std::vector<uint8_t> in(src.byteSize(), 128);
  std::vector<uint8_t> out(dst.byteSize());
  for (auto _ : state) {
    vexa::CopyPixels(src, in.data(), dst, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_CopyPixels_SRGBToDisplayP3HalfFloat)->Unit(benchmark::kMillisecond);

}  // namespace
