// The glass filter per frame on a 1024 x 1024 backdrop: the analytic shapes, and the mask-defined
// shape whose two fields are blurred anew each frame. No peer renders this effect.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "vexa/src/core/glass_refraction_image_filter.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/opengl/gl_device.h"
#include "vexa/src/gpu/opengl/gl_gpu.h"
#include "vexa/src/gpu/render_target_proxy.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSize = 1024;
constexpr int kGlass = 512;

std::shared_ptr<vexa::Image> MakeImage(int size, bool mask) {
  auto buffer = vexa::PixelBuffer::Make(size, size);
  auto* pixels = static_cast<uint8_t*>(buffer->lockPixels());
  const size_t rowBytes = buffer->info().rowBytes();
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      uint8_t* p = pixels + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * 4;
      if (mask) {
        // A rounded blob: a superellipse.
        const float u = std::fabs(x - size / 2.0f) / (size * 0.4f);
        const float v = std::fabs(y - size / 2.0f) / (size * 0.3f);
        p[0] = p[1] = p[2] = 0;
        p[3] = std::pow(u, 4.0f) + std::pow(v, 4.0f) < 1 ? 255 : 0;
      } else {
        p[0] = static_cast<uint8_t>(x / 4);
        p[1] = static_cast<uint8_t>(y / 4);
        p[2] = static_cast<uint8_t>(((x / 32 + y / 32) % 2) * 255);
        p[3] = 255;
      }
    }
  }
  buffer->unlockPixels();
  return vexa::Image::MakeFrom(std::shared_ptr<vexa::ImageBuffer>(buffer));
}

void BM_GlassFilterFrame(benchmark::State& state) {
  static auto device = vexa::GLDevice::Make();
  auto* context = device ? device->lockContext() : nullptr;
  if (context == nullptr) {
    state.SkipWithError("no GPU context");
    return;
  }
  const auto kind = static_cast<vexa::GlassShapeKind>(state.range(0));
  auto backdrop = MakeImage(kSize, false);
  auto mask = MakeImage(kGlass, true);
  vexa::GlassOpticsParams optics;
  optics.chromaticAberration = 0.05f;
  optics.lightIntensity = 0.4f;
  optics.glassSize = {kGlass, kGlass};
  optics.maxOffset = 24;
  optics.shapeKind = kind;
  const vexa::GlassShapeParams shape{kGlass / 2, kGlass / 2, 0.8f, 0.2f, 40, 45, 4, 96, true};
  const vexa::GlassUDFGeometryParams fields{kGlass / 2, kGlass / 2, 0.8f,   0.2f,   40,     45,    4,
                                            2,          {1, 1},     {2, 2}, {0, 0}, {0, 0}, {1, 1}};
  vexa::GlassUDFParams refraction;
  vexa::GlassUDFParams edge;
  if (kind == vexa::GlassShapeKind::UDF) {
    refraction = {mask, kGlass, kGlass, 0, 0, kGlass, kGlass, 24, 24, 0, 0, 0};
    edge = {mask, kGlass, kGlass, 0, 0, kGlass, kGlass, 0, 0, 3, 3, 1};
  }
  const vexa::GlassRefractionImageFilter filter(optics, shape, fields, refraction, edge);
  auto target = vexa::RenderTargetProxy::Make(context, kGlass, kGlass);
  // The glass sits in the middle of the backdrop.
  const vexa::Matrix uv = vexa::Matrix::MakeTrans((kSize - kGlass) / 2.0f, (kSize - kGlass) / 2.0f);
  auto frame = [&] {
    vexa::FPArgs args;
    args.context = context;
    args.drawRect = vexa::Rect::MakeWH(kGlass, kGlass);
    auto* processor = filter.asFragmentProcessor(backdrop, args, {}, vexa::SrcRectConstraint::Fast, &uv);
    if (processor == nullptr || !context->drawingManager()->fillRenderTarget(target, processor)) return false;
    context->flushAndSubmit(true);
    return true;
  };
  // The first frame builds the programs and uploads the images.
  if (!frame()) state.SkipWithError("the filter made no processor");
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!frame()) {
      state.SkipWithError("the filter made no processor");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  device->unlock();
}

}  // namespace

// 0: rounded rectangle, 1: ellipse, 2: mask fields (two tent passes each for two fields).
BENCHMARK(BM_GlassFilterFrame)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);
