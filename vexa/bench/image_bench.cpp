#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "vexa/bench/peer_timing.h"
#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/opengl/gl_device.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/src/gpu/render_target_proxy.h"

namespace {

constexpr int kImageWidth = 512;
constexpr int kImageHeight = 384;
constexpr int kSceneWidth = 1920;
constexpr int kSceneHeight = 1080;

// Premultiplied RGBA rows of a smooth, half-transparent test picture.
std::vector<uint8_t> PicturePixels() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kImageWidth) * kImageHeight * 4);
  for (int y = 0; y < kImageHeight; ++y) {
    for (int x = 0; x < kImageWidth; ++x) {
      auto* p = &pixels[(static_cast<size_t>(y) * kImageWidth + x) * 4];
      const uint8_t alpha = static_cast<uint8_t>(128 + (x + y) % 128);
      p[0] = static_cast<uint8_t>(x * alpha / kImageWidth);
      p[1] = static_cast<uint8_t>(y * alpha / kImageHeight);
      p[2] = static_cast<uint8_t>((x ^ y) % 256 * alpha / 255);
      p[3] = alpha;
    }
  }
  return pixels;
}

struct Placement {
  vexa::Rect dst;
};

// N destinations of assorted scales spread over the scene.
std::vector<Placement> Placements(int count) {
  std::vector<Placement> placements;
  for (int i = 0; i < count; ++i) {
    const float scale = 0.15f + 0.05f * static_cast<float>(i % 12);
    const float x = static_cast<float>((i * 193) % (kSceneWidth - 200));
    const float y = static_cast<float>((i * 97) % (kSceneHeight - 150));
    placements.push_back({vexa::Rect::MakeXYWH(x, y, kImageWidth * scale, kImageHeight * scale)});
  }
  return placements;
}

// 100 scaled copies of one 512 x 384 picture drawn by the render context as image rectangles
// (bilinear) into a 1920 x 1080 target, flushed, submitted and waited for, beside cairo drawing the same
// copies with its bilinear filter. The first frame (texture upload, program builds) is reported apart.
void BM_GPU_ScaledImages(benchmark::State& state) {
  auto device = vexa::GLDevice::Make();
  auto* context = device != nullptr ? device->lockContext() : nullptr;
  if (context == nullptr) {
    state.SkipWithError("no GPU device");
    return;
  }
  const auto pixels = PicturePixels();
  auto buffer = vexa::PixelBuffer::Make(kImageWidth, kImageHeight);
  std::memcpy(buffer->lockPixels(), pixels.data(), pixels.size());
  buffer->unlockPixels();
  auto image = vexa::Image::MakeFrom(std::shared_ptr<vexa::ImageBuffer>(buffer));
  auto target = context->proxyProvider()->createRenderTargetProxy({}, kSceneWidth, kSceneHeight,
                                                                  vexa::PixelFormat::RGBA_8888);
  const auto placements = Placements(static_cast<int>(state.range(0)));
  const vexa::ClipStack clip;
  vexa::Paint paint;
  paint.setColor(vexa::Color::White());
  auto frame = [&] {
    vexa::RenderContext backend(target, 0, true, nullptr, nullptr);
    for (const auto& placement : placements) {
      backend.drawImageRect(image, image->bounds(), placement.dst, {vexa::FilterMode::Linear},
                            vexa::Matrix::I(), clip, paint, vexa::SrcRectConstraint::Fast, nullptr);
    }
    backend.flush();
    context->flushAndSubmit(true);
  };
  auto start = std::chrono::steady_clock::now();
  frame();
  const double firstFrame = vexa::SecondsSince(start);

  auto* source = cairo_image_surface_create_for_data(const_cast<uint8_t*>(pixels.data()), CAIRO_FORMAT_ARGB32,
                                                     kImageWidth, kImageHeight, kImageWidth * 4);
  auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSceneWidth, kSceneHeight);
  auto* cr = cairo_create(surface);
  vexa::TimeBesidePeer(state, frame, [&] {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    for (const auto& placement : placements) {
      cairo_save(cr);
      cairo_rectangle(cr, placement.dst.left, placement.dst.top, placement.dst.width(),
                      placement.dst.height());
      cairo_translate(cr, placement.dst.left, placement.dst.top);
      cairo_scale(cr, placement.dst.width() / kImageWidth, placement.dst.height() / kImageHeight);
      cairo_set_source_surface(cr, source, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
      cairo_fill(cr);
      cairo_restore(cr);
    }
    cairo_surface_flush(surface);
  });
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  cairo_surface_destroy(source);
  image = nullptr;
  target = nullptr;
  device->unlock();
  state.counters["first_frame_ms"] = firstFrame * 1000;
}

}  // namespace

BENCHMARK(BM_GPU_ScaledImages)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);
