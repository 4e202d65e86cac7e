// Canvas dispatch beside recording: a 1920 x 1080 scene drawn straight into a draw context, and
// the same scene recorded into a picture and played back into it. "ratio" is record-plus-playback
// time over direct time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/recording_context.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/shape.h"

namespace vexa {
namespace {

class SizeOnlyImage : public Image {
 public:
  SizeOnlyImage(int32_t width, int32_t height) : width_(width), height_(height) {}
  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  bool isAlphaOnly() const override { return false; }
  const std::shared_ptr<ColorSpace>& colorSpace() const override { return colorSpace_; }
  int32_t type() const override { return 0; }
  std::shared_ptr<TextureProxy> lockTextureProxy(const TPArgs&) const override { return nullptr; }
  FragmentProcessor* asFragmentProcessor(const FPArgs&, const SamplingArgs&, const Matrix*) const override {
    return nullptr;
  }
  std::shared_ptr<Image> onMakeMipmapped(bool) const override { return nullptr; }

 protected:
  std::shared_ptr<Image> onMakeSubset(const Rect&) const override { return nullptr; }

 private:
  int32_t width_;
  int32_t height_;
  std::shared_ptr<ColorSpace> colorSpace_;
};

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

struct Scene {
  std::vector<Path> paths;
  std::vector<std::shared_ptr<Image>> images;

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
    for (int i = 0; i < 100; ++i) images.push_back(std::make_shared<SizeOnlyImage>(64 + i, 48 + i));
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
      fill.paint.setColor({static_cast<float>(i % 7) / 7, static_cast<float>(i % 5) / 5, 0.5f, 1});
      if (i % 2 == 0) {
        canvas.drawRect(Rect::MakeXYWH(x, y, 40, 30), fill);
      } else {
        RRect rRect;
        rRect.setRectXY(Rect::MakeXYWH(x, y, 40, 30), 6, 6);
        canvas.drawRRect(rRect, fill);
      }
    }
    for (size_t i = 0; i < paths.size(); ++i) {
      canvas.drawPath(paths[i], i % 2 == 0 ? fill : stroke);
    }
    for (size_t i = 0; i < images.size(); ++i) {
      canvas.save();
      canvas.translate(static_cast<float>(i * 17 % 1700), static_cast<float>(i * 11 % 900));
      canvas.scale(1.5f, 1.5f);
      canvas.drawImageRect(images[i], Rect::MakeWH(64, 48), Rect::MakeWH(96, 72));
      canvas.restore();
    }
  }
};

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
