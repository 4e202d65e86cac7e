#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "vexa/src/core/bitmap.h"
#include "vexa/src/core/block_allocator.h"
#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/font.h"
#include "vexa/src/core/glyph_run_list.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/quad_path_iterator.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/text_blob.h"
#include "vexa/src/gpu/const_color_processor.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/default_geometry_processor.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/opengl/gl_device.h"
#include "vexa/src/gpu/opengl/gl_gpu.h"
#include "vexa/src/gpu/opengl/gl_texture.h"
#include "vexa/src/gpu/ops_render_task.h"
#include "vexa/src/gpu/path_triangulation.h"
#include "vexa/src/gpu/program_builder.h"
#include "vexa/src/gpu/program_info.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/rect_batch_draw_op.h"
#include "vexa/src/gpu/rect_effect.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/resource_cache.h"
#include "vexa/src/gpu/surface_readback.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/src/text/typeface.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr size_t kBytes = size_t{kWidth} * kHeight * 4;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One cairo frame of a scene: cleared, then every draw's outline (added by addPath) filled or
// stroked 3 pixels wide in its colour. Returns the seconds it took.
template <typename Draw, typename AddPath>
double CairoFrame(cairo_t* cr, const std::vector<Draw>& draws, AddPath addPath) {
  const auto start = Clock::now();
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_line_width(cr, 3);
  for (const auto& draw : draws) {
    cairo_set_source_rgba(cr, draw.color.red, draw.color.green, draw.color.blue, draw.color.alpha);
    addPath(draw);
    if (draw.stroked) {
      cairo_stroke(cr);
    } else {
      cairo_fill(cr);
    }
  }
  cairo_surface_flush(cairo_get_target(cr));
  return Seconds(start);
}

// The one device of the process, locked for a benchmark.
class LockedContext {
 public:
  LockedContext() {
    static auto device = vexa::GLDevice::Make();
    device_ = device;
    context_ = device_ ? device_->lockContext() : nullptr;
  }
  ~LockedContext() {
    if (context_ != nullptr) device_->unlock();
  }
  vexa::Context* context() const { return context_; }
  vexa::GLGPU* gpu() const { return static_cast<vexa::GLGPU*>(context_->gpu()); }

 private:
  std::shared_ptr<vexa::GLDevice> device_;
  vexa::Context* context_ = nullptr;
};

void Report(benchmark::State& state, double product, double peer, const char* peerName) {
  const double n = static_cast<double>(state.iterations());
  state.counters[std::string(peerName) + "_ms"] = peer / n * 1000;
  state.counters["product_ms"] = product / n * 1000;
  state.counters[std::string("ratio_to_") + peerName] = peer > 0 ? product / peer : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

// Upload of a 4K RGBA image by TextureView::MakeFormat (finished with glFinish), beside a memcpy
// of the same bytes.
void BM_GPU_Upload4K(benchmark::State& state) {
  LockedContext locked;
  if (locked.context() == nullptr) {
    state.SkipWithError("no GPU device");
    return;
  }
  std::vector<uint8_t> pixels(kBytes, 0x5A);
  std::vector<uint8_t> copy(kBytes);
  double product = 0;
  double peer = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto view = vexa::TextureView::MakeFormat(locked.context(), kWidth, kHeight, pixels.data(), kWidth * 4,
                                              vexa::PixelFormat::RGBA_8888);
    locked.gpu()->queue()->waitUntilCompleted();
    product += Seconds(start);
    state.SetIterationTime(Seconds(start));
    start = Clock::now();
    std::memcpy(copy.data(), pixels.data(), kBytes);
    benchmark::DoNotOptimize(copy.data());
    peer += Seconds(start);
    view = nullptr;
    locked.gpu()->queue()->submit(nullptr);
  }
  Report(state, product, peer, "memcpy");
}

// The one read-back setup: a 4K RGBA render target, its texture and a direct glReadPixels of it.
class Readback4K {
 public:
  explicit Readback4K(const LockedContext& locked)
      : locked_(locked),
        target_(vexa::RenderTargetProxy::Make(locked.context(), kWidth, kHeight)),
        direct_(kBytes) {}

  // Record, flush (transfer task and fence), wait and map: the pixels stay in the mapped buffer,
  // which the caller reads in place. Calls read with the mapped rows; false when nothing came back.
  template <typename Read>
  bool product(Read&& read) {
    auto* context = locked_.context();
    auto readback = vexa::SurfaceReadback::Record(target_, vexa::Rect::MakeWH(kWidth, kHeight));
    if (readback == nullptr) return false;
    const auto* pixels = static_cast<const uint8_t*>(readback->lockPixels(context));
    if (pixels == nullptr) return false;
    read(pixels);
    readback->unlockPixels(context);
    return true;
  }

  // glReadPixels of the same texture straight into client memory.
  void peer() {
    const auto* gl = locked_.gpu()->functions();
    auto texture = target_->getRenderTarget()->getSampleTexture();
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER,
                          static_cast<vexa::GLTexture*>(texture.get())->getFrameBufferID());
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, direct_.data());
    benchmark::DoNotOptimize(direct_.data());
    locked_.gpu()->state()->reset();
  }

  const uint8_t* direct() const { return direct_.data(); }

 private:
  const LockedContext& locked_;
  std::shared_ptr<vexa::RenderTargetProxy> target_;
  std::vector<uint8_t> direct_;
};

// Read-back of a 4K RGBA render target by the product path (transfer task, fence,
// SurfaceReadback) beside a direct glReadPixels into client memory. With intoCallerMemory the
// mapped rows are then copied into the caller's memory: one more full pass over 32 MB that
// glReadPixels into client memory does not make; memcpy_ms times that copy alone, so product_ms
// is close to glReadPixels_ms + memcpy_ms. Without it the caller reads the mapped rows in place
// and each side copies the pixels once, in the driver.
void RunReadback4K(benchmark::State& state, bool intoCallerMemory) {
  LockedContext locked;
  if (locked.context() == nullptr) {
    state.SkipWithError("no GPU device");
    return;
  }
  Readback4K readback(locked);
  std::vector<uint8_t> copy(intoCallerMemory ? kBytes : 0);
  double product = 0;
  double peer = 0;
  double memcpyTime = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    const bool ok = readback.product([&](const uint8_t* pixels) {
      if (intoCallerMemory) std::memcpy(copy.data(), pixels, kBytes);
      benchmark::DoNotOptimize(intoCallerMemory ? copy.data() : pixels);
    });
    product += Seconds(start);
    state.SetIterationTime(Seconds(start));
    if (!ok) {
      state.SkipWithError("read-back failed");
      return;
    }
    start = Clock::now();
    readback.peer();
    peer += Seconds(start);
    if (intoCallerMemory) {
      start = Clock::now();
      std::memcpy(copy.data(), readback.direct(), kBytes);
      benchmark::DoNotOptimize(copy.data());
      memcpyTime += Seconds(start);
    }
  }
  Report(state, product, peer, "glReadPixels");
  if (intoCallerMemory) {
    state.counters["memcpy_ms"] = memcpyTime / static_cast<double>(state.iterations()) * 1000;
  }
}

void BM_GPU_Readback4K(benchmark::State& state) {
  RunReadback4K(state, false);
}

void BM_GPU_Readback4KIntoCallerMemory(benchmark::State& state) {
  RunReadback4K(state, true);
}

// A 256 x 256 scratch texture taken again from the cache, beside a new GPU texture each time.
void BM_GPU_ScratchTextureReuse(benchmark::State& state) {
  LockedContext locked;
  if (locked.context() == nullptr) {
    state.SkipWithError("no GPU device");
    return;
  }
  auto* context = locked.context();
  auto* queue = locked.gpu()->queue();
  double product = 0;
  double peer = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto view = vexa::TextureView::MakeFormat(context, 256, 256, nullptr, 0, vexa::PixelFormat::RGBA_8888);
    product += Seconds(start);
    state.SetIterationTime(Seconds(start));
    view = nullptr;
    context->resourceCache()->processUnreferencedResources();
    queue->currentTime += 1;
    queue->submit(nullptr);
    queue->submit(nullptr);
    start = Clock::now();
    auto fresh = locked.gpu()->createTexture(vexa::TextureDescriptor(256, 256, vexa::PixelFormat::RGBA_8888));
    peer += Seconds(start);
    fresh = nullptr;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["product_us"] = product / n * 1e6;
  state.counters["createTexture_us"] = peer / n * 1e6;
  state.counters["ratio_to_createTexture"] = peer > 0 ? product / peer : 0;
}

// Finding a draw's program in the cache by its key, beside building (compiling and linking) the
// same program afresh.
void BM_GPU_ProgramCachedVsCold(benchmark::State& state) {
  LockedContext locked;
  if (locked.context() == nullptr) {
    state.SkipWithError("no GPU device");
    return;
  }
  auto* context = locked.context();
  auto target = vexa::RenderTarget::Make(context, 64, 64);
  vexa::BlockAllocator allocator;
  auto* geometry = vexa::DefaultGeometryProcessor::Make(&allocator, {1, 0, 0, 1}, vexa::AAType::Coverage,
                                                        vexa::Matrix::I(), vexa::Matrix::I());
  auto* color = vexa::ConstColorProcessor::Make(&allocator, {0, 0, 1, 1},
                                                vexa::ConstColorProcessor::InputMode::ModulateA);
  auto* clip =
      vexa::RectEffect::Make(&allocator, vexa::Rect::MakeLTRB(4, 4, 60, 60), vexa::Matrix::I(), true);
  vexa::ProgramInfo info(target.get(), geometry, {color, clip}, 1, nullptr, vexa::BlendMode::SrcOver);
  if (info.getProgram() == nullptr) {
    state.SkipWithError("no program");
    return;
  }
  double product = 0;
  double peer = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto cached = info.getProgram();
    const double elapsed = Seconds(start);
    product += elapsed;
    state.SetIterationTime(elapsed);
    benchmark::DoNotOptimize(cached);
    start = Clock::now();
    auto cold = vexa::ProgramBuilder::CreateProgram(context, &info);
    peer += Seconds(start);
    benchmark::DoNotOptimize(cold);
    // GL objects are deleted at the next submission.
    cold = nullptr;
    locked.gpu()->queue()->submit(nullptr);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cached_us"] = product / n * 1e6;
  state.counters["cold_build_us"] = peer / n * 1e6;
  state.counters["ratio_to_cold_build"] = peer > 0 ? product / peer : 0;
  for (vexa::Processor* processor : std::initializer_list<vexa::Processor*>{geometry, color, clip}) {
    processor->~Processor();
  }
}

// Rectangles of mixed colours on a 1024 x 1024 target, every fourth one stroked: filled ones in
// one batch op, stroked ones in another, flushed and finished; beside cairo filling and stroking
// the same rectangles into an image of the same size. No rectangles at all measures what a frame
// costs by itself: the clear, the flush and the wait.
struct BenchRect {
  vexa::Rect rect;
  vexa::Color color;
  bool stroked;
};

std::vector<BenchRect> MakeBenchRects(int count) {
  std::vector<BenchRect> rects;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < count; ++i) {
    const float x = next() * 960;
    const float y = next() * 960;
    rects.push_back({vexa::Rect::MakeXYWH(x, y, 8 + next() * 56, 8 + next() * 56),
                     {next(), next(), next(), 0.5f + 0.5f * next()},
                     i % 4 == 0});
  }
  return rects;
}

void RecordBenchRects(vexa::Context* context, const std::shared_ptr<vexa::RenderTargetProxy>& target,
                      const std::vector<BenchRect>& rects, vexa::Stroke* stroke) {
  auto* allocator = context->drawingManager()->getDrawingBuffer()->drawingAllocator();
  std::vector<vexa::RectRecord*> fills;
  std::vector<vexa::RectRecord*> strokes;
  std::vector<vexa::Stroke*> strokeStyles;
  for (const auto& rect : rects) {
    auto* record = new (allocator->allocate(sizeof(vexa::RectRecord)))
        vexa::RectRecord{rect.rect, vexa::Matrix::I(), rect.color};
    (rect.stroked ? strokes : fills).push_back(record);
    if (rect.stroked) strokeStyles.push_back(stroke);
  }
  std::vector<vexa::PlacementPtr<vexa::DrawOp>> ops;
  for (auto* list : {&fills, &strokes}) {
    std::vector<vexa::Rect*> none;
    std::vector<vexa::Rect*> noSubsets;
    auto* generator = vexa::RectsVertexGenerator::MakeFrom(
        allocator, list, &none, &noSubsets, vexa::AAType::Coverage, false, vexa::RectSubsetMode::None,
        list == &strokes ? &strokeStyles : nullptr, nullptr);
    ops.emplace_back(vexa::RectBatchDrawOp::Make(context, generator, 0).release());
  }
  vexa::OpsRenderTask::Add(context, target, std::move(ops), vexa::Color::Transparent());
}

void BM_GPU_RectBatch(benchmark::State& state) {
  LockedContext locked;
  if (locked.context() == nullptr) {
    state.SkipWithError("no GPU device");
    return;
  }
  auto* context = locked.context();
  constexpr int kSize = 1024;
  auto target =
      context->proxyProvider()->createRenderTargetProxy({}, kSize, kSize, vexa::PixelFormat::RGBA_8888);
  const auto rects = MakeBenchRects(static_cast<int>(state.range(0)));
  vexa::Stroke stroke(3, vexa::LineCap::Butt, vexa::LineJoin::Miter);
  auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  auto* cr = cairo_create(surface);
  double product = 0;
  double peer = 0;
  // Where the frame's time goes: recording the ops; flushing and submitting them (on llvmpipe the
  // draw calls set up and bin every triangle on this thread); waiting for the rasterizer threads.
  double recording = 0;
  double submitting = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    RecordBenchRects(context, target, rects, &stroke);
    const double recorded = Seconds(start);
    context->submit(context->flush());
    const double submitted = Seconds(start);
    context->submit(nullptr, true);
    const double elapsed = Seconds(start);
    recording += recorded;
    submitting += submitted - recorded;
    product += elapsed;
    state.SetIterationTime(elapsed);
    peer += CairoFrame(cr, rects, [cr](const auto& rect) {
      cairo_rectangle(cr, rect.rect.left, rect.rect.top, rect.rect.width(), rect.rect.height());
    });
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  const double n = static_cast<double>(state.iterations());
  state.counters["product_ms"] = product / n * 1000;
  state.counters["cairo_ms"] = peer / n * 1000;
  state.counters["ratio_to_cairo"] = peer > 0 ? product / peer : 0;
  state.counters["record_ms"] = recording / n * 1000;
  state.counters["submit_ms"] = submitting / n * 1000;
  state.counters["wait_ms"] = (product - recording - submitting) / n * 1000;
}

// One draw of the mixed scene: a rectangle, a rounded rectangle or a curved path, filled or
// stroked.
enum class SceneKind { Rect, RRect, Path };

struct SceneDraw {
  SceneKind kind = SceneKind::Rect;
  vexa::RRect shape;
  vexa::Path path;
  std::shared_ptr<vexa::Shape> pathShape;
  vexa::Color color;
  bool stroked = false;
};

// A closed blob of two cubics and a quadratic inside the rectangle.
vexa::Path CurvedPath(const vexa::Rect& r) {
  vexa::Path path;
  const float w = r.width();
  const float h = r.height();
  path.moveTo(r.left + 0.1f * w, r.top + 0.5f * h);
  path.cubicTo(r.left + 0.2f * w, r.top - 0.1f * h, r.left + 0.8f * w, r.top + 0.2f * h, r.right,
               r.top + 0.4f * h);
  path.quadTo(r.right - 0.1f * w, r.bottom, r.left + 0.5f * w, r.bottom);
  path.cubicTo(r.left + 0.2f * w, r.bottom, r.left, r.top + 0.8f * h, r.left + 0.1f * w, r.top + 0.5f * h);
  path.close();
  return path;
}

std::vector<SceneDraw> MakeScene(int count, int width, int height) {
  std::vector<SceneDraw> draws;
  uint32_t seed = 7;
  auto next = [&seed](float range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1 << 24) * range;
  };
  for (int i = 0; i < count; ++i) {
    SceneDraw draw;
    const float w = 8 + next(120);
    const float h = 8 + next(90);
    const auto rect =
        vexa::Rect::MakeXYWH(next(static_cast<float>(width) - w), next(static_cast<float>(height) - h), w, h);
    draw.kind = static_cast<SceneKind>((i / 2) % 3);
    draw.stroked = (i % 2) == 1;
    if (draw.kind == SceneKind::RRect) {
      draw.shape.setRectXY(rect, 2 + next(std::min(w, h) / 2 - 2), 2 + next(std::min(w, h) / 2 - 2));
    } else {
      draw.shape.setRect(rect);
    }
    if (draw.kind == SceneKind::Path) {
      draw.path = CurvedPath(rect);
      draw.pathShape = vexa::Shape::MakeFrom(draw.path);
    }
    draw.color = {next(1), next(1), next(1), 0.5f + next(0.5f)};
    draws.push_back(draw);
  }
  return draws;
}

void CairoPath(cairo_t* cr, const vexa::Path& path) {
  for (vexa::QuadPathIterator iter(path); !iter.done(); ++iter) {
    const vexa::Point* p = iter.points();
    switch (iter.verb()) {
      case vexa::PathVerb::Move:
        cairo_move_to(cr, p[0].x, p[0].y);
        break;
      case vexa::PathVerb::Line:
        cairo_line_to(cr, p[1].x, p[1].y);
        break;
      case vexa::PathVerb::Quad:
        cairo_curve_to(cr, p[0].x + 2.0 / 3 * (p[1].x - p[0].x), p[0].y + 2.0 / 3 * (p[1].y - p[0].y),
                       p[2].x + 2.0 / 3 * (p[1].x - p[2].x), p[2].y + 2.0 / 3 * (p[1].y - p[2].y), p[2].x,
                       p[2].y);
        break;
      case vexa::PathVerb::Cubic:
        cairo_curve_to(cr, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
        break;
      case vexa::PathVerb::Close:
        cairo_close_path(cr);
        break;
      default:
        break;
    }
  }
}

void CairoRoundedRect(cairo_t* cr, const vexa::RRect& rRect) {
  const auto& b = rRect.rect;
  const float rx = rRect.radii[0].x;
  const float ry = rRect.radii[0].y;
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, b.left, b.top, b.width(), b.height());
    return;
  }
  const double kHalfPi = 1.5707963267948966;
  const double centres[4][2] = {{b.left + rx, b.top + ry},
                                {b.right - rx, b.top + ry},
                                {b.right - rx, b.bottom - ry},
                                {b.left + rx, b.bottom - ry}};
  cairo_new_sub_path(cr);
  for (int c = 0; c < 4; ++c) {
    cairo_save(cr);
    cairo_translate(cr, centres[c][0], centres[c][1]);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, (c + 2) * kHalfPi, (c + 3) * kHalfPi);
    cairo_restore(cr);
  }
  cairo_close_path(cr);
}

// Times a GPU scene beside cairo's raster of the same scene, in one run: the first GPU frame
// (program builds, atlas fills) apart, then per iteration one GPU frame (record, flush, submit,
// wait) and one cairo frame (which returns its own seconds).
template <typename Frame, typename CairoFrameFn>
void TimeBesideCairo(benchmark::State& state, Frame frame, CairoFrameFn cairoFrame,
                     double* productOut = nullptr, double* peerOut = nullptr) {
  auto start = Clock::now();
  frame();
  const double firstFrame = Seconds(start);
  double product = 0;
  double peer = 0;
  for (auto _ : state) {
    start = Clock::now();
    frame();
    const double elapsed = Seconds(start);
    product += elapsed;
    state.SetIterationTime(elapsed);
    peer += cairoFrame();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_frame_ms"] = firstFrame * 1000;
  state.counters["product_ms"] = product / n * 1000;
  state.counters["cairo_ms"] = peer / n * 1000;
  state.counters["ratio_to_cairo"] = peer > 0 ? product / peer : 0;
  if (productOut != nullptr) *productOut = product;
  if (peerOut != nullptr) *peerOut = peer;
}

constexpr int kSceneWidth = 1920;
constexpr int kSceneHeight = 1080;

// Draws the scene through the GPU canvas backend (record, flush, submit, wait) on a 1920 x 1080
// target beside cairo's raster of the same scene. The first frame (program builds, geometry made
// for the first time) is reported apart from the steady frames.
void RunScene(benchmark::State& state, const std::vector<SceneDraw>& draws) {
  LockedContext locked;
  if (locked.context() == nullptr) {
    state.SkipWithError("no GPU device");
    return;
  }
  auto* context = locked.context();
  auto target = context->proxyProvider()->createRenderTargetProxy({}, kSceneWidth, kSceneHeight,
                                                                  vexa::PixelFormat::RGBA_8888);
  const vexa::Stroke stroke(3);
  const vexa::ClipStack clip;
  auto frame = [&] {
    vexa::RenderContext backend(target, 0, true, nullptr, nullptr);
    for (const auto& draw : draws) {
      vexa::Paint paint;
      paint.setColor(draw.color);
      const auto* drawStroke = draw.stroked ? &stroke : nullptr;
      switch (draw.kind) {
        case SceneKind::Rect:
          backend.drawRect(draw.shape.rect, vexa::Matrix::I(), clip, paint, drawStroke);
          break;
        case SceneKind::RRect:
          backend.drawRRect(draw.shape, vexa::Matrix::I(), clip, paint, drawStroke);
          break;
        case SceneKind::Path:
          backend.drawShape(draw.pathShape, vexa::Matrix::I(), clip, paint, drawStroke);
          break;
      }
    }
    backend.flush();
    context->flushAndSubmit(true);
  };
  auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSceneWidth, kSceneHeight);
  auto* cr = cairo_create(surface);
  TimeBesideCairo(state, frame, [&] {
    return CairoFrame(cr, draws, [cr](const SceneDraw& draw) {
      if (draw.kind == SceneKind::Path) {
        CairoPath(cr, draw.path);
      } else {
        CairoRoundedRect(cr, draw.shape);
      }
    });
  });
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

constexpr const char* kDejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// cairo's face over the same font file, grey anti-aliasing.
class CairoFace {
 public:
  CairoFace() {
    FT_Init_FreeType(&library_);
    FT_New_Face(library_, kDejaVuPath, 0, &face_);
    face = cairo_ft_font_face_create_for_ft_face(face_, FT_LOAD_DEFAULT);
  }
  ~CairoFace() {
    cairo_font_face_destroy(face);
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  cairo_font_face_t* face = nullptr;

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// One item of the picture scene: a curved path, a 64 x 64 image scaled into a rectangle, or a
// run of glyphs at 12 to 48 px.
struct PictureSceneItem {
  int kind = 0;  // 0 path, 1 image, 2 text
  vexa::Rect rect;
  vexa::Path path;
  std::shared_ptr<vexa::Shape> shape;
  std::shared_ptr<vexa::GlyphRunList> text;
  std::vector<cairo_glyph_t> glyphs;
  float textSize = 12;
  vexa::Color color;
};

struct PictureScene {
  std::vector<PictureSceneItem> items;
  std::shared_ptr<vexa::Image> image;
  std::vector<uint8_t> imagePixels;  // cairo's premultiplied BGRA copy of the image
  std::shared_ptr<vexa::Typeface> typeface;
  size_t glyphCount = 0;
};

// A run of glyphs of "Tovra layers draw" laid out from (x, y) with point positions.
void AddTextRun(PictureSceneItem* item, const vexa::Font& font, float x, float y) {
  static const std::string kText = "Tovra layers draw";
  vexa::TextBlobBuilder builder;
  auto buffer = builder.allocRunPos(font, kText.size());
  for (size_t i = 0; i < kText.size(); ++i) {
    const uint16_t id = font.getGlyphID(static_cast<unsigned char>(kText[i]));
    buffer.glyphs[i] = id;
    buffer.positions[2 * i] = x;
    buffer.positions[2 * i + 1] = y;
    item->glyphs.push_back({id, x, y});
    x += font.getAdvance(id);
  }
  item->text = vexa::GlyphRunList::Make(builder.build());
}

PictureScene MakePictureScene(int count, int width, int height, bool textOnly) {
  PictureScene scene;
  scene.typeface = vexa::Typeface::MakeFromPath(kDejaVuPath);
  vexa::Bitmap bitmap(64, 64, false, false);
  auto* pixels = static_cast<uint8_t*>(bitmap.lockPixels());
  scene.imagePixels.resize(64 * 64 * 4);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = pixels + y * bitmap.rowBytes() + x * 4;
      p[0] = static_cast<uint8_t>(x * 4);
      p[1] = static_cast<uint8_t>(y * 4);
      p[2] = static_cast<uint8_t>(255 - x * 2);
      p[3] = 255;
      uint8_t* q = &scene.imagePixels[(y * 64 + x) * 4];
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
      q[3] = 255;
    }
  }
  bitmap.unlockPixels();
  scene.image = vexa::Image::MakeFrom(bitmap);
  uint32_t seed = 11;
  auto next = [&seed](float range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1 << 24) * range;
  };
  for (int i = 0; i < count; ++i) {
    PictureSceneItem item;
    item.kind = textOnly ? 2 : i % 3;
    const float w = 16 + next(112);
    const float h = 16 + next(84);
    item.rect =
        vexa::Rect::MakeXYWH(next(static_cast<float>(width) - w), next(static_cast<float>(height) - h), w, h);
    item.color = {next(1), next(1), next(1), 1};
    if (item.kind == 0) {
      item.path = CurvedPath(item.rect);
      item.shape = vexa::Shape::MakeFrom(item.path);
    } else if (item.kind == 2 && scene.typeface != nullptr) {
      item.textSize = 12 + static_cast<float>((i * 7) % 37);
      AddTextRun(&item, vexa::Font(scene.typeface, item.textSize), item.rect.left,
                 item.rect.top + item.textSize);
      scene.glyphCount += item.glyphs.size();
    }
    scene.items.push_back(std::move(item));
  }
  return scene;
}

double CairoPictureFrame(cairo_t* cr, const PictureScene& scene, cairo_surface_t* image,
                         cairo_font_face_t* face) {
  const auto start = Clock::now();
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_font_face(cr, face);
  for (const auto& item : scene.items) {
    switch (item.kind) {
      case 0:
        cairo_set_source_rgba(cr, item.color.red, item.color.green, item.color.blue, item.color.alpha);
        CairoPath(cr, item.path);
        cairo_fill(cr);
        break;
      case 1:
        cairo_save(cr);
        cairo_translate(cr, item.rect.left, item.rect.top);
        cairo_scale(cr, item.rect.width() / 64, item.rect.height() / 64);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_rectangle(cr, 0, 0, 64, 64);
        cairo_fill(cr);
        cairo_restore(cr);
        break;
      default:
        cairo_set_source_rgba(cr, item.color.red, item.color.green, item.color.blue, item.color.alpha);
        cairo_set_font_size(cr, item.textSize);
        cairo_show_glyphs(cr, item.glyphs.data(), static_cast<int>(item.glyphs.size()));
        break;
    }
  }
  cairo_surface_flush(cairo_get_target(cr));
  return Seconds(start);
}

// A 1920 x 1080 scene of N items (curved paths, 64 x 64 images scaled, text runs of 12 to 48 px)
// drawn through the GPU canvas backend (record, flush, submit, wait) beside cairo's raster of the
// same scene, in one run; the first frame (programs, atlas fills) is reported apart. With
// textOnly every item is a text run and glyphs per second (warm atlas) are reported for both.
void RunPictureScene(benchmark::State& state, bool textOnly) {
  LockedContext locked;
  if (locked.context() == nullptr) {
    state.SkipWithError("no GPU device");
    return;
  }
  auto* context = locked.context();
  constexpr int kSceneWidth = 1920;
  constexpr int kSceneHeight = 1080;
  auto target = context->proxyProvider()->createRenderTargetProxy({}, kSceneWidth, kSceneHeight,
                                                                  vexa::PixelFormat::RGBA_8888);
  const auto scene = MakePictureScene(static_cast<int>(state.range(0)), kSceneWidth, kSceneHeight, textOnly);
  if (scene.typeface == nullptr) {
    state.SkipWithError("no DejaVu font");
    return;
  }
  const vexa::ClipStack clip;
  auto frame = [&] {
    vexa::RenderContext backend(target, 0, true, nullptr, nullptr);
    for (const auto& item : scene.items) {
      vexa::Paint paint;
      paint.setColor(item.color);
      switch (item.kind) {
        case 0:
          backend.drawShape(item.shape, vexa::Matrix::I(), clip, paint, nullptr);
          break;
        case 1: {
          auto matrix = vexa::Matrix::MakeTrans(item.rect.left, item.rect.top);
          matrix.preScale(item.rect.width() / 64, item.rect.height() / 64);
          vexa::SamplingOptions sampling;
          sampling.filterMode = vexa::FilterMode::Linear;
          backend.drawImage(scene.image, sampling, matrix, clip, vexa::Paint());
          break;
        }
        default:
          backend.drawGlyphRunList(item.text, vexa::Matrix::I(), clip, paint, nullptr);
          break;
      }
    }
    backend.flush();
    context->flushAndSubmit(true);
  };
  CairoFace cairoFace;
  auto* imageSurface = cairo_image_surface_create_for_data(const_cast<uint8_t*>(scene.imagePixels.data()),
                                                           CAIRO_FORMAT_ARGB32, 64, 64, 64 * 4);
  auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSceneWidth, kSceneHeight);
  auto* cr = cairo_create(surface);
  CairoPictureFrame(cr, scene, imageSurface, cairoFace.face);  // cairo's glyph cache warm too
  double product = 0;
  double peer = 0;
  TimeBesideCairo(
      state, frame, [&] { return CairoPictureFrame(cr, scene, imageSurface, cairoFace.face); }, &product,
      &peer);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  cairo_surface_destroy(imageSurface);
  if (textOnly) {
    const double glyphs = static_cast<double>(scene.glyphCount) * static_cast<double>(state.iterations());
    state.counters["product_glyphs_per_s"] = product > 0 ? glyphs / product : 0;
    state.counters["cairo_glyphs_per_s"] = peer > 0 ? glyphs / peer : 0;
  }
}

void BM_GPU_PictureScene(benchmark::State& state) {
  RunPictureScene(state, false);
}
void BM_GPU_TextWarmAtlas(benchmark::State& state) {
  RunPictureScene(state, true);
}

// N mixed rectangles, rounded rectangles and curved paths, filled and stroked.
void BM_GPU_MixedScene(benchmark::State& state) {
  RunScene(state, MakeScene(static_cast<int>(state.range(0)), kSceneWidth, kSceneHeight));
}

// N large anti-aliased curved fills, 300 to 1000 pixels across, so drawn as triangles with
// coverage (found again by key in the steady frames).
void BM_GPU_LargePaths(benchmark::State& state) {
  std::vector<SceneDraw> draws;
  uint32_t seed = 11;
  auto next = [&seed](float range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1 << 24) * range;
  };
  for (int i = 0; i < state.range(0); ++i) {
    SceneDraw draw;
    draw.kind = SceneKind::Path;
    const float w = 300 + next(700);
    const float h = 300 + next(500);
    draw.path = CurvedPath(vexa::Rect::MakeXYWH(next(kSceneWidth - w), next(kSceneHeight - h), w, h));
    draw.pathShape = vexa::Shape::MakeFrom(draw.path);
    draw.color = {next(1), next(1), next(1), 0.5f + next(0.5f)};
    draws.push_back(draw);
  }
  RunScene(state, draws);
  // The anti-aliased triangles a path takes, on average.
  size_t triangles = 0;
  for (const auto& draw : draws) {
    std::vector<float> vertices;
    triangles += static_cast<size_t>(vexa::PathTriangulation::ToAATriangles(
                     draw.path, vexa::Rect::MakeWH(kSceneWidth, kSceneHeight), &vertices)) /
                 3;
  }
  state.counters["triangles_per_path"] = static_cast<double>(triangles) / static_cast<double>(draws.size());
}

BENCHMARK(BM_GPU_Upload4K)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_GPU_Readback4K)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_GPU_Readback4KIntoCallerMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_GPU_ScratchTextureReuse)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GPU_ProgramCachedVsCold)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);
BENCHMARK(BM_GPU_RectBatch)->Arg(0)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GPU_MixedScene)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GPU_PictureScene)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GPU_TextWarmAtlas)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GPU_LargePaths)->Arg(8)->Arg(32)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
