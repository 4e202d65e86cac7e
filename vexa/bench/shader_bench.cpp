// Shader fills on llvmpipe beside their peers, each pair in one run:
// - 2048 x 2048 linear gradient fills with 2, 3, 8 and 20 stops, read back, against cairo
//   painting the same pattern; "ratio_to_cairo" is our time over cairo's;
// - a 1024 x 1024 fractal noise (4 octaves) and a gradient SVG against rsvg-convert and resvg.
//   resvg renders in one node process (time per render, after a warm-up render); rsvg-convert
//   runs as a program, so its time is that of the scene less that of a blank SVG of the same
//   size (start-up and PNG writing), the median of three runs each.
// - the glass filter per frame on a 1024 x 1024 backdrop (analytic shapes, and the mask-defined
//   shape whose two fields are blurred anew each frame); no peer renders this effect.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "vexa/bench/peer_timing.h"
#include "vexa/src/core/canvas.h"
#include "vexa/src/core/glass_refraction_image_filter.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_info.h"
#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/opengl/gl_device.h"
#include "vexa/src/gpu/opengl/gl_gpu.h"
#include "vexa/src/gpu/render_target_proxy.h"

namespace vexa {
namespace {

using Clock = std::chrono::steady_clock;

std::shared_ptr<GLDevice> BenchDevice() {
  static auto device = GLDevice::Make();
  return device;
}

Color StopColor(int i) {
  return {static_cast<float>((i * 37) % 11) / 10, static_cast<float>((i * 53) % 7) / 6,
          static_cast<float>((i * 29) % 5) / 4, 1};
}

// A surface of the size filled with the shader and read back, per frame; the first frame
// (program builds, gradient tables) is left out of the timing.
class ShaderFill {
 public:
  ShaderFill(Context* context, int size, std::shared_ptr<Shader> shader)
      : surface_(Surface::MakeFrom(context, size, size)),
        info_(ImageInfo::Make(size, size, ColorType::RGBA8888, AlphaType::Premultiplied)),
        pixels_(static_cast<size_t>(size) * size * 4) {
    paint_.paint.setShader(std::move(shader));
  }
  bool frame() {
    if (surface_ == nullptr) return false;
    surface_->getCanvas()->drawPaint(paint_);
    return surface_->readPixels(info_, pixels_.data());
  }

 private:
  std::shared_ptr<Surface> surface_;
  ImageInfo info_;
  CanvasPaint paint_;
  std::vector<uint8_t> pixels_;
};

void BM_Shader_LinearGradientFillVsCairo(benchmark::State& state) {
  constexpr int kSize = 2048;
  const int stops = static_cast<int>(state.range(0));
  auto device = BenchDevice();
  auto* context = device != nullptr ? device->lockContext() : nullptr;
  if (context == nullptr) {
    state.SkipWithError("no GPU device");
    return;
  }
  std::vector<Color> colors;
  for (int i = 0; i < stops; ++i) colors.push_back(StopColor(i));
  {
    ShaderFill fill(context, kSize, Shader::MakeLinearGradient({100, 200}, {1900, 1700}, colors, {}));
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    auto* cr = cairo_create(surface);
    auto* pattern = cairo_pattern_create_linear(100, 200, 1900, 1700);
    for (int i = 0; i < stops; ++i) {
      const Color c = colors[i];
      cairo_pattern_add_color_stop_rgba(pattern, static_cast<double>(i) / (stops - 1), c.red, c.green, c.blue,
                                        1);
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    if (!fill.frame()) state.SkipWithError("the fill could not be drawn and read back");
    TimeBesidePeer(
        state, [&] { fill.frame(); },
        [&] {
          cairo_set_source(cr, pattern);
          cairo_paint(cr);
          cairo_surface_flush(surface);
        });
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  device->unlock();
}
BENCHMARK(BM_Shader_LinearGradientFillVsCairo)
    ->Arg(2)
    ->Arg(3)
    ->Arg(8)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

std::string ScratchFile(const std::string& name, const std::string& text) {
  const std::string path = "/tmp/vexa_shader_bench_" + std::to_string(::getpid()) + "_" + name;
  std::ofstream(path) << text;
  return path;
}

double RunSeconds(const std::string& command) {
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return SecondsSince(start);
}

double Median3(const std::string& command) {
  std::vector<double> runs;
  for (int i = 0; i < 3; ++i) runs.push_back(RunSeconds(command));
  std::sort(runs.begin(), runs.end());
  return runs[1];
}

// Seconds rsvg-convert spends on the SVG beyond a blank one of the same size; negative on failure.
double RsvgSeconds(const std::string& svgPath, const std::string& blankPath) {
  const std::string out = " -o /tmp/vexa_shader_bench_" + std::to_string(::getpid()) + ".png";
  const double scene = Median3("rsvg-convert " + svgPath + out);
  const double blank = Median3("rsvg-convert " + blankPath + out);
  std::remove(("/tmp/vexa_shader_bench_" + std::to_string(::getpid()) + ".png").c_str());
  if (scene < 0 || blank < 0) return -1;
  return std::max(0.0, scene - blank);
}

// Seconds resvg takes per render of the SVG inside one node process; negative when unavailable.
double ResvgSeconds(const std::string& svgPath) {
  const std::string module = std::string(TOVRA_SOURCE_DIR) + "/tools/node/node_modules/@resvg/resvg-js";
  const std::string resultPath = svgPath + ".ms";
  const std::string command =
      "node -e \"const {Resvg} = require('" + module +
      "'); const fs = require('fs'); const svg = fs.readFileSync(process.argv[1]); new "
      "Resvg(svg).render(); const t = process.hrtime.bigint(); for (let i = 0; i < 3; ++i) new "
      "Resvg(svg).render(); fs.writeFileSync(process.argv[2], String(Number(process.hrtime.bigint() - t) / "
      "3e9));\" " +
      svgPath + " " + resultPath + " 2>/dev/null";
  double seconds = -1;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(resultPath);
    in >> seconds;
  }
  std::remove(resultPath.c_str());
  return seconds;
}

// Our fill of a shader beside rsvg-convert and resvg rendering the SVG of the same picture.
void ShaderVsSvgPeers(benchmark::State& state, int size, const std::shared_ptr<Shader>& shader,
                      const std::string& svgBody) {
  auto device = BenchDevice();
  auto* context = device != nullptr ? device->lockContext() : nullptr;
  if (context == nullptr) {
    state.SkipWithError("no GPU device");
    return;
  }
  const std::string side = std::to_string(size);
  const std::string head =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side + "\" height=\"" + side + "\">";
  const auto svgPath = ScratchFile("scene.svg", head + svgBody + "</svg>");
  const auto blankPath = ScratchFile("blank.svg", head + "<rect width=\"1\" height=\"1\"/></svg>");
  {
    ShaderFill fill(context, size, shader);
    if (!fill.frame()) state.SkipWithError("the fill could not be drawn and read back");
    double product = 0;
    for (auto _ : state) {
      const auto start = Clock::now();
      fill.frame();
      const double elapsed = SecondsSince(start);
      product += elapsed;
      state.SetIterationTime(elapsed);
    }
    const double ours = product / static_cast<double>(state.iterations());
    const double rsvg = RsvgSeconds(svgPath, blankPath);
    const double resvg = ResvgSeconds(svgPath);
    state.counters["product_ms"] = ours * 1000;
    state.counters["rsvg_ms"] = rsvg * 1000;
    state.counters["resvg_ms"] = resvg * 1000;
    state.counters["ratio_to_rsvg"] = rsvg > 0 ? ours / rsvg : 0;
    state.counters["ratio_to_resvg"] = resvg > 0 ? ours / resvg : 0;
  }
  std::remove(svgPath.c_str());
  std::remove(blankPath.c_str());
  device->unlock();
}

void BM_Shader_FractalNoiseVsSvgRenderers(benchmark::State& state) {
  constexpr int kSize = 1024;
  ShaderVsSvgPeers(
      state, kSize, Shader::MakeFractalNoise(0.01f, 0.01f, 4, 2),
      "<filter id=\"f\" x=\"0\" y=\"0\" width=\"1024\" height=\"1024\" filterUnits=\"userSpaceOnUse\" "
      "color-interpolation-filters=\"sRGB\"><feTurbulence type=\"fractalNoise\" baseFrequency=\"0.01\" "
      "numOctaves=\"4\" seed=\"2\"/></filter><rect width=\"1024\" height=\"1024\" filter=\"url(#f)\"/>");
}
BENCHMARK(BM_Shader_FractalNoiseVsSvgRenderers)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Shader_GradientSvgVsSvgRenderers(benchmark::State& state) {
  constexpr int kSize = 2048;
  std::vector<Color> colors;
  std::string stops;
  for (int i = 0; i < 8; ++i) {
    const Color c = StopColor(i);
    colors.push_back(c);
    char stop[128];
    std::snprintf(stop, sizeof(stop), "<stop offset=\"%g\" stop-color=\"rgb(%d,%d,%d)\"/>", i / 7.0,
                  static_cast<int>(c.red * 255 + 0.5f), static_cast<int>(c.green * 255 + 0.5f),
                  static_cast<int>(c.blue * 255 + 0.5f));
    stops += stop;
  }
  ShaderVsSvgPeers(
      state, kSize, Shader::MakeRadialGradient({1024, 1024}, 900, colors, {}),
      "<radialGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" cx=\"1024\" cy=\"1024\" r=\"900\">" + stops +
          "</radialGradient><rect width=\"2048\" height=\"2048\" fill=\"url(#g)\"/>");
}
BENCHMARK(BM_Shader_GradientSvgVsSvgRenderers)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexa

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
