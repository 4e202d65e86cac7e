// A 1920 x 1080 scene (1,000 rectangles and rounded rectangles, 500 filled and stroked paths, 24
// gradient fills, 100 scaled images, 50 text runs) two ways:
// - drawn through Surface and Canvas on the GPU (llvmpipe) and read back, beside cairo drawing the
//   same scene into an image surface, in one run; "ratio_to_cairo" is our time over cairo's;
// - canvas dispatch beside recording: drawn straight into a draw context, and recorded into a
//   picture and played back into it; "ratio" is record-plus-playback time over direct time.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "vexa/bench/peer_timing.h"
#include "vexa/src/core/canvas.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/recording_context.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/core/text_blob.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/opengl/gl_device.h"
#include "vexa/src/text/typeface.h"
#include "vexa/tests/cairo_font.h"
#include "vexa/tests/cairo_path.h"
#include "vexa/tests/image_draw_util.h"

namespace vexa {
namespace {

// Takes every draw and keeps a checksum so nothing is optimised away.
class SinkContext : public DrawContext {
 public:
  double sum = 0;
  void drawFill(const Paint& paint) override { sum += paint.getAlpha(); }
  void drawRect(const Rect& rect, const Matrix&, const ClipStack&, const Paint&, const Stroke*) override {
    sum += rect.left;
  }
  void drawRRect(const RRect& rRect, const Matrix&, const ClipStack&, const Paint&, const Stroke*) override {
    sum += rRect.rect.top;
  }
  void drawPath(const Path& path, const Matrix&, const ClipStack&, const Paint&) override {
    sum += static_cast<double>(path.countPoints());
  }
  void drawShape(std::shared_ptr<Shape>, const Matrix& matrix, const ClipStack&, const Paint&,
                 const Stroke*) override {
    sum += matrix.getTranslateX();
  }
  void drawMesh(std::shared_ptr<Mesh>, const Matrix&, const ClipStack&, const Paint&) override {}
  void drawImage(std::shared_ptr<Image> image, const SamplingOptions&, const Matrix&, const ClipStack&,
                 const Paint&) override {
    sum += image->width();
  }
  void drawImageRect(std::shared_ptr<Image>, const Rect&, const Rect& dst, const SamplingOptions&,
                     const Matrix&, const ClipStack&, const Paint&, SrcRectConstraint, const Rect*) override {
    sum += dst.right;
  }
  void drawGlyphRunList(std::shared_ptr<GlyphRunList>, const Matrix&, const ClipStack&, const Paint&,
                        const Stroke*) override {}
  void drawLayer(std::shared_ptr<Picture>, std::shared_ptr<ImageFilter>, const Matrix&, const ClipStack&,
                 const Paint&) override {
    sum += 1;
  }
};

constexpr int kSceneWidth = 1920;
constexpr int kSceneHeight = 1080;
constexpr int kImageWidth = 64;
constexpr int kImageHeight = 48;
const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

Color RectColor(int i) {
  return {static_cast<float>(i % 7) / 7, static_cast<float>(i % 5) / 5, 0.5f, 1};
}

struct TextRun {
  std::vector<uint16_t> glyphs;
  std::vector<Point> positions;
  std::shared_ptr<TextBlob> blob;
};

struct Scene {
  std::vector<Path> paths;
  std::vector<std::shared_ptr<Image>> images;
  std::vector<uint8_t> imagePixels;  // premultiplied RGBA of every image
  std::vector<std::shared_ptr<Shader>> gradients;
  std::shared_ptr<Typeface> typeface = Typeface::MakeFromPath(kFontPath);
  std::vector<TextRun> texts;

  Scene() {
    for (int i = 0; i < 500; ++i) {
      Path path;
      float x = static_cast<float>((i * 37) % 1800);
      float y = static_cast<float>((i * 53) % 1000);
      path.moveTo(x, y);
      path.cubicTo(x + 40, y - 20, x + 60, y + 70, x + 10, y + 60);
      path.lineTo(x - 15, y + 30);
      path.close();
      paths.push_back(path);
    }
    imagePixels.resize(kImageWidth * kImageHeight * 4);
    for (int y = 0; y < kImageHeight; ++y) {
      for (int x = 0; x < kImageWidth; ++x) {
        uint8_t* p = &imagePixels[(y * kImageWidth + x) * 4];
        const uint8_t alpha = static_cast<uint8_t>(160 + (x + y) % 96);
        p[0] = static_cast<uint8_t>(x * 4 * alpha / 255);
        p[1] = static_cast<uint8_t>(y * 5 * alpha / 255);
        p[2] = static_cast<uint8_t>((x ^ y) * 4 % 256 * alpha / 255);
        p[3] = alpha;
      }
    }
    for (int i = 0; i < 100; ++i) {
      images.push_back(MakePixelImage(kImageWidth, kImageHeight, [this](int x, int y) {
        const uint8_t* p = &imagePixels[(y * kImageWidth + x) * 4];
        return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
      }));
    }
    for (int i = 0; i < 24; ++i) {
      const float x = static_cast<float>((i * 151) % 1700);
      const float y = static_cast<float>((i * 89) % 950);
      const std::vector<Color> colors = {RectColor(i), {1, 1, 1, 1}, RectColor(i + 3)};
      gradients.push_back(i % 2 == 0 ? Shader::MakeLinearGradient({x, y}, {x + 200, y + 100}, colors, {})
                                     : Shader::MakeRadialGradient({x + 100, y + 50}, 80, colors, {}));
    }
    Font font(typeface, 16);
    for (int i = 0; i < 50; ++i) {
      TextRun run;
      float x = static_cast<float>((i * 71) % 1600);
      const float y = static_cast<float>(30 + (i * 41) % 1020);
      for (char c : std::string("The quick brown fox jumps")) {
        const uint16_t id = font.getGlyphID(static_cast<unsigned char>(c));
        run.glyphs.push_back(id);
        run.positions.push_back({x, y});
        x += font.getAdvance(id);
      }
      run.blob = TextBlob::MakeFrom(run.glyphs.data(), run.positions.data(), run.glyphs.size(), font);
      texts.push_back(std::move(run));
    }
  }

  static Rect GradientRect(size_t i) {
    return Rect::MakeXYWH(static_cast<float>((i * 151) % 1700), static_cast<float>((i * 89) % 950), 200, 100);
  }
  static Rect ImageRect(size_t i) {
    return Rect::MakeXYWH(static_cast<float>(i * 17 % 1700), static_cast<float>(i * 11 % 900), 96, 72);
  }

  void draw(Canvas& canvas) const {
    CanvasPaint fill;
    CanvasPaint stroke;
    stroke.style = PaintStyle::Stroke;
    stroke.stroke = Stroke(3, LineCap::Round, LineJoin::Round);
    canvas.clear({1, 1, 1, 1});
    for (int i = 0; i < 1000; ++i) {
      float x = static_cast<float>((i * 29) % 1880);
      float y = static_cast<float>((i * 17) % 1040);
      fill.paint.setColor(RectColor(i));
      if (i % 2 == 0) {
        canvas.drawRect(Rect::MakeXYWH(x, y, 40, 30), fill);
      } else {
        RRect rRect;
        rRect.setRectXY(Rect::MakeXYWH(x, y, 40, 30), 6, 6);
        canvas.drawRRect(rRect, fill);
      }
    }
    fill.paint.setColor({0.2f, 0.4f, 0.8f, 1});
    stroke.paint.setColor({0.8f, 0.3f, 0.1f, 1});
    for (size_t i = 0; i < paths.size(); ++i) {
      canvas.drawPath(paths[i], i % 2 == 0 ? fill : stroke);
    }
    CanvasPaint shaded;
    for (size_t i = 0; i < gradients.size(); ++i) {
      shaded.paint.setShader(gradients[i]);
      canvas.drawRect(GradientRect(i), shaded);
    }
    for (size_t i = 0; i < images.size(); ++i) {
      canvas.drawImageRect(images[i], Rect::MakeWH(kImageWidth, kImageHeight), ImageRect(i),
                           {FilterMode::Linear});
    }
    CanvasPaint text;
    text.paint.setColor({0.1f, 0.1f, 0.1f, 1});
    for (const auto& run : texts) canvas.drawTextBlob(run.blob, 0, 0, text);
  }
};

// The same scene drawn by cairo into an ARGB32 surface.
class CairoScene {
 public:
  explicit CairoScene(const Scene& scene) : scene_(scene), font_(kFontPath) {
    // cairo's native byte order for the images.
    bgra_ = scene.imagePixels;
    for (size_t i = 0; i < bgra_.size(); i += 4) std::swap(bgra_[i], bgra_[i + 2]);
    image_ = cairo_image_surface_create_for_data(bgra_.data(), CAIRO_FORMAT_ARGB32, kImageWidth, kImageHeight,
                                                 kImageWidth * 4);
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSceneWidth, kSceneHeight);
    cr_ = cairo_create(surface_);
    for (size_t i = 0; i < scene.gradients.size(); ++i) {
      const Rect r = Scene::GradientRect(i);
      const Color a = RectColor(static_cast<int>(i));
      const Color b = RectColor(static_cast<int>(i) + 3);
      cairo_pattern_t* pattern =
          i % 2 == 0 ? cairo_pattern_create_linear(r.left, r.top, r.left + 200, r.top + 100)
                     : cairo_pattern_create_radial(r.left + 100, r.top + 50, 0, r.left + 100, r.top + 50, 80);
      cairo_pattern_add_color_stop_rgba(pattern, 0, a.red, a.green, a.blue, 1);
      cairo_pattern_add_color_stop_rgba(pattern, 0.5, 1, 1, 1, 1);
      cairo_pattern_add_color_stop_rgba(pattern, 1, b.red, b.green, b.blue, 1);
      cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
      gradients_.push_back(pattern);
    }
    for (const auto& run : scene.texts) {
      std::vector<cairo_glyph_t> glyphs;
      for (size_t i = 0; i < run.glyphs.size(); ++i) {
        glyphs.push_back({run.glyphs[i], run.positions[i].x, run.positions[i].y});
      }
      glyphs_.push_back(std::move(glyphs));
    }
  }
  ~CairoScene() {
    for (auto* pattern : gradients_) cairo_pattern_destroy(pattern);
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
    cairo_surface_destroy(image_);
  }

  void draw() {
    cairo_t* cr = cr_;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (int i = 0; i < 1000; ++i) {
      const double x = (i * 29) % 1880;
      const double y = (i * 17) % 1040;
      const Color c = RectColor(i);
      cairo_set_source_rgba(cr, c.red, c.green, c.blue, 1);
      if (i % 2 == 0) {
        cairo_rectangle(cr, x, y, 40, 30);
      } else {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + 34, y + 6, 6, -kHalfPi, 0);
        cairo_arc(cr, x + 34, y + 24, 6, 0, kHalfPi);
        cairo_arc(cr, x + 6, y + 24, 6, kHalfPi, 2 * kHalfPi);
        cairo_arc(cr, x + 6, y + 6, 6, 2 * kHalfPi, 3 * kHalfPi);
        cairo_close_path(cr);
      }
      cairo_fill(cr);
    }
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (size_t i = 0; i < scene_.paths.size(); ++i) {
      AppendCairoPath(cr, scene_.paths[i]);
      if (i % 2 == 0) {
        cairo_set_source_rgba(cr, 0.2, 0.4, 0.8, 1);
        cairo_fill(cr);
      } else {
        cairo_set_source_rgba(cr, 0.8, 0.3, 0.1, 1);
        cairo_stroke(cr);
      }
    }
    for (size_t i = 0; i < gradients_.size(); ++i) {
      const Rect r = Scene::GradientRect(i);
      cairo_set_source(cr, gradients_[i]);
      cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
      cairo_fill(cr);
    }
    for (size_t i = 0; i < scene_.images.size(); ++i) {
      const Rect r = Scene::ImageRect(i);
      cairo_save(cr);
      cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
      cairo_translate(cr, r.left, r.top);
      cairo_scale(cr, r.width() / kImageWidth, r.height() / kImageHeight);
      cairo_set_source_surface(cr, image_, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
      cairo_fill(cr);
      cairo_restore(cr);
    }
    font_.apply(cr, 16);
    cairo_set_source_rgba(cr, 0.1, 0.1, 0.1, 1);
    for (const auto& glyphs : glyphs_) cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_surface_flush(surface_);
  }

 private:
  static constexpr double kHalfPi = std::numbers::pi / 2;
  const Scene& scene_;
  CairoFont font_;
  std::vector<uint8_t> bgra_;
  cairo_surface_t* image_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::vector<cairo_pattern_t*> gradients_;
  std::vector<std::vector<cairo_glyph_t>> glyphs_;
};

// The scene through Surface and Canvas on llvmpipe, flushed and read back into memory, beside
// cairo. The first frame (uploads, program builds) is reported apart.
void BM_Canvas_GPUSceneVsCairo(benchmark::State& state) {
  static auto device = GLDevice::Make();
  auto* context = device != nullptr ? device->lockContext() : nullptr;
  if (context == nullptr) {
    state.SkipWithError("no GPU device");
    return;
  }
  {
    Scene scene;
    CairoScene cairo(scene);
    auto surface = Surface::MakeFrom(context, kSceneWidth, kSceneHeight);
    std::vector<uint8_t> pixels(static_cast<size_t>(kSceneWidth) * kSceneHeight * 4);
    const auto info =
        ImageInfo::Make(kSceneWidth, kSceneHeight, ColorType::RGBA8888, AlphaType::Premultiplied);
    auto frame = [&] {
      scene.draw(*surface->getCanvas());
      return surface->readPixels(info, pixels.data());
    };
    auto start = std::chrono::steady_clock::now();
    if (surface == nullptr || !frame()) {
      state.SkipWithError("the scene could not be drawn and read back");
      device->unlock();
      return;
    }
    const double firstFrame = SecondsSince(start);
    TimeBesidePeer(state, frame, [&] { cairo.draw(); });
    benchmark::DoNotOptimize(pixels.data());
    state.counters["first_frame_ms"] = firstFrame * 1000;
  }
  device->unlock();
}
BENCHMARK(BM_Canvas_GPUSceneVsCairo)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Canvas_RecordPlaybackVsDirect(benchmark::State& state) {
  Scene scene;
  SinkContext sink;
  double directNs = 0;
  double recordedNs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    {
      Canvas canvas(&sink);
      scene.draw(canvas);
    }
    auto t1 = std::chrono::steady_clock::now();
    {
      RecordingContext recorder;
      {
        Canvas canvas(&recorder);
        scene.draw(canvas);
      }
      recorder.finishRecordingAsPicture()->playback(&sink);
    }
    auto t2 = std::chrono::steady_clock::now();
    directNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    recordedNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  benchmark::DoNotOptimize(sink.sum);
  double iterations = static_cast<double>(state.iterations());
  state.counters["direct_us"] = directNs / iterations / 1000;
  state.counters["recorded_us"] = recordedNs / iterations / 1000;
  state.counters["ratio"] = directNs > 0 ? recordedNs / directNs : 0;
}
BENCHMARK(BM_Canvas_RecordPlaybackVsDirect)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vexa
