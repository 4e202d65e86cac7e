// A 1920 x 1080 scene of 10,000 layers (100 groups with opacity, half of them composited as one
// group, each holding 99 rectangle layers) rendered by a display list on the GPU (llvmpipe) and
// read back, beside cairo drawing the same scene into an image surface, in one run:
// - a direct frame against cairo redrawing the scene;
// - a partial frame after one small layer moved against cairo redrawing the scene clipped to the
//   changed area (cairo keeps nothing between frames, so it walks the whole scene again);
// - a tiled frame after a pan (the tiles are kept, only composed again) against cairo redrawing
//   the scene at the new offset.
// "ratio_to_cairo" is our time over cairo's.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <memory>
#include <vector>

#include "vexa/bench/peer_timing.h"
#include "vexa/src/core/color.h"
#include "vexa/src/core/image_info.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/opengl/gl_device.h"
#include "vexa/src/layers/display_list.h"
#include "vexa/src/layers/layer.h"
#include "vexa/tests/test_fill_layer.h"

namespace vexa {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kGroups = 100;
constexpr int kPerGroup = 99;

struct Box {
  Rect rect;
  Color color;
};

struct Group {
  float x, y, alpha;
  bool groupOpacity;
  std::vector<Box> boxes;
};

std::vector<Group> MakeScene() {
  std::vector<Group> groups;
  for (int g = 0; g < kGroups; ++g) {
    Group group{static_cast<float>((g % 10) * 190),
                static_cast<float>((g / 10) * 106),
                0.6f + 0.004f * g,
                g % 2 == 0,
                {}};
    for (int i = 0; i < kPerGroup; ++i) {
      const float x = static_cast<float>((i * 37) % 170), y = static_cast<float>((i * 53) % 90);
      group.boxes.push_back(
          {Rect::MakeXYWH(x, y, 8 + i % 13, 6 + i % 11), Color{(i % 7) / 7.0f, (g % 5) / 5.0f, 0.5f, 0.9f}});
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

void CairoDraw(cairo_t* cr, const std::vector<Group>& groups, const Rect* clip) {
  cairo_save(cr);
  if (clip != nullptr) {
    cairo_rectangle(cr, clip->left, clip->top, clip->width(), clip->height());
    cairo_clip(cr);
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  for (const auto& group : groups) {
    cairo_save(cr);
    cairo_translate(cr, group.x, group.y);
    if (group.groupOpacity) cairo_push_group(cr);
    const double alpha = group.groupOpacity ? 1 : group.alpha;
    for (const auto& box : group.boxes) {
      cairo_set_source_rgba(cr, box.color.red, box.color.green, box.color.blue, box.color.alpha * alpha);
      cairo_rectangle(cr, box.rect.left, box.rect.top, box.rect.width(), box.rect.height());
      cairo_fill(cr);
    }
    if (group.groupOpacity) {
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, group.alpha);
    }
    cairo_restore(cr);
  }
  cairo_restore(cr);
}

struct LayerScene {
  DisplayList list;
  std::vector<std::shared_ptr<TestFillLayer>> leaves;

  LayerScene(const std::vector<Group>& groups, int mode) {
    list.setRenderMode(mode);
    list.setZoomKeyPrecision(1000);
    list.setZoomScale(1);
    list.setBackgroundColor({1, 1, 1, 1});
    for (const auto& group : groups) {
      auto layer = Layer::Make();
      layer->setPosition({group.x, group.y});
      layer->setAlpha(group.alpha);
      layer->setGroupOpacity(group.groupOpacity);
      for (const auto& box : group.boxes) {
        auto leaf = TestFillLayer::Make(box.rect, box.color);
        layer->addChild(leaf);
        leaves.push_back(leaf);
      }
      list.root()->addChild(layer);
    }
  }
};

template <typename Body>
void WithContext(benchmark::State& state, Body&& body) {
  static auto device = GLDevice::Make();
  auto* context = device != nullptr ? device->lockContext() : nullptr;
  if (context == nullptr) {
    state.SkipWithError("no GPU device");
    return;
  }
  body(context);
  device->unlock();
}

void BM_DisplayList_DirectFrameVsCairo(benchmark::State& state) {
  WithContext(state, [&](Context* context) {
    const auto groups = MakeScene();
    LayerScene scene(groups, 0);
    auto surface = Surface::MakeFrom(context, kWidth, kHeight);
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    const auto info = ImageInfo::Make(kWidth, kHeight, ColorType::RGBA8888, AlphaType::Premultiplied);
    auto* cairoSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    auto* cr = cairo_create(cairoSurface);
    auto frame = [&] {
      scene.list.root()->invalidateContent();  // a direct frame draws everything anyway
      scene.list.render(surface.get());
      surface->readPixels(info, pixels.data());
    };
    frame();
    TimeBesidePeer(state, frame, [&] {
      CairoDraw(cr, groups, nullptr);
      cairo_surface_flush(cairoSurface);
    });
    cairo_destroy(cr);
    cairo_surface_destroy(cairoSurface);
  });
}
BENCHMARK(BM_DisplayList_DirectFrameVsCairo)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DisplayList_PartialFrameVsCairo(benchmark::State& state) {
  WithContext(state, [&](Context* context) {
    const auto groups = MakeScene();
    LayerScene scene(groups, 1);
    auto surface = Surface::MakeFrom(context, kWidth, kHeight);
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    const auto info = ImageInfo::Make(kWidth, kHeight, ColorType::RGBA8888, AlphaType::Premultiplied);
    auto* cairoSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    auto* cr = cairo_create(cairoSurface);
    scene.list.render(surface.get());
    auto& moved = scene.leaves[scene.leaves.size() / 2];
    int step = 0;
    const Rect changed = Rect::MakeXYWH(900, 500, 40, 40);
    auto frame = [&] {
      moved->setPosition({static_cast<float>(step++ % 2), 0});
      scene.list.render(surface.get());
      surface->readPixels(info, pixels.data());
    };
    TimeBesidePeer(state, frame, [&] {
      CairoDraw(cr, groups, &changed);
      cairo_surface_flush(cairoSurface);
    });
    cairo_destroy(cr);
    cairo_surface_destroy(cairoSurface);
  });
}
BENCHMARK(BM_DisplayList_PartialFrameVsCairo)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DisplayList_TiledPanVsCairo(benchmark::State& state) {
  WithContext(state, [&](Context* context) {
    const auto groups = MakeScene();
    LayerScene scene(groups, 2);
    auto surface = Surface::MakeFrom(context, kWidth, kHeight);
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    const auto info = ImageInfo::Make(kWidth, kHeight, ColorType::RGBA8888, AlphaType::Premultiplied);
    auto* cairoSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    auto* cr = cairo_create(cairoSurface);
    int step = 0;
    auto offset = [&](int i) { return i % 2 == 0 ? 0.0f : -64.0f; };
    auto frame = [&] {
      const float d = offset(step++);
      scene.list.setContentOffset(d, d / 2);
      scene.list.render(surface.get());
      surface->readPixels(info, pixels.data());
    };
    // Both positions are tiled before timing starts.
    frame();
    frame();
    int cairoStep = 0;
    TimeBesidePeer(state, frame, [&] {
      const float d = offset(cairoStep++);
      cairo_save(cr);
      cairo_translate(cr, d, d / 2);
      CairoDraw(cr, groups, nullptr);
      cairo_restore(cr);
      cairo_surface_flush(cairoSurface);
    });
    cairo_destroy(cr);
    cairo_surface_destroy(cairoSurface);
  });
}
BENCHMARK(BM_DisplayList_TiledPanVsCairo)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexa
