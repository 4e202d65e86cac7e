#include "vexa/src/layers/layer_3d_scene.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/picture_recorder.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/layer_polygon.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/src/layers/layer.h"
#include "vexa/src/layers/layer_draw_params.h"
#include "vexa/src/layers/layer_filter.h"
#include "vexa/src/layers/polygon_split_tree.h"
#include "vexa/tests/canvas_case.h"
#include "vexa/tests/gpu_test_harness.h"
#include "vexa/tests/test_fill_layer.h"

namespace vexa {
namespace {

constexpr double kPi = 3.14159265358979323846;

using FillLayer = TestFillLayer;

Matrix3D FromEigen(const Eigen::Matrix4d& m) {
  Matrix3D result;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) result.setRowColumn(r, c, static_cast<float>(m(r, c)));
  }
  return result;
}

Eigen::Matrix4d ToEigen(const Matrix3D& m) {
  Eigen::Matrix4d result;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) result(r, c) = m.getRowColumn(r, c);
  }
  return result;
}

Eigen::Matrix4d Translate(double x, double y, double z) {
  Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
  m(0, 3) = x;
  m(1, 3) = y;
  m(2, 3) = z;
  return m;
}

Eigen::Matrix4d Rotate(const Eigen::Vector3d& axis, double degrees) {
  Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
  m.block<3, 3>(0, 0) = Eigen::AngleAxisd(degrees * kPi / 180, axis.normalized()).toRotationMatrix();
  return m;
}

// A viewer at distance d on the +z axis looking at (cx, cy).
Eigen::Matrix4d Perspective(double cx, double cy, double d) {
  Eigen::Matrix4d p = Eigen::Matrix4d::Identity();
  p(3, 2) = -1.0 / d;
  return Translate(cx, cy, 0) * p * Translate(-cx, -cy, 0);
}

bool DrawForward(Layer* layer, const LayerDrawParams& params, Canvas* canvas, float alpha, BlendMode mode) {
  return layer->drawLayer(params, canvas, alpha, mode);
}

// --- raster plan ------------------------------------------------------------------------------

TEST(Layer3DSceneTest, MinScaleSquared) {
  struct Row {
    float a, b, c, d;
    double expected;
  } rows[] = {
      {1, 0, 0, 1, 1.0},
      {2, 0, 0, 3, 4.0},
      {0.5f, 0, 0, 4, 0.25},
      {0, 0, 0, 0, 0.0},
      {1, 1, 1, 1, 0.0},
      // A rotation by 30 degrees scaled by 2: both singular values are 2.
      {static_cast<float>(2 * std::cos(kPi / 6)), static_cast<float>(-2 * std::sin(kPi / 6)),
       static_cast<float>(2 * std::sin(kPi / 6)), static_cast<float>(2 * std::cos(kPi / 6)), 4.0},
  };
  for (const auto& row : rows) {
    EXPECT_NEAR(MinScaleSquared(row.a, row.b, row.c, row.d), row.expected, 1e-6)
        << row.a << " " << row.b << " " << row.c << " " << row.d;
  }
}

TEST(Layer3DSceneTest, RasterPlans) {
  const Rect bounds = Rect::MakeWH(40, 20);
  const Rect clip = Rect::MakeWH(100, 100);
  Eigen::Matrix4d tilted = Perspective(50, 50, 200) * Translate(30, 40, 0) * Rotate({0, 1, 0}, 30);
  Eigen::Matrix4d behind = Perspective(50, 50, 100) * Translate(0, 0, 90) * Rotate({0, 1, 0}, 80);
  struct Row {
    const char* name;
    Eigen::Matrix4d matrix;
    float contentScale;
    bool ok;
    Rect visible;
    int width, height;
    bool mipmapped;
  } rows[] = {
      {"identity", Eigen::Matrix4d::Identity(), 1, true, bounds, 40, 20, false},
      {"2x, full bounds keep the content scale", Eigen::DiagonalMatrix<double, 4>(2, 2, 1, 1).toDenseMatrix(),
       1, true, bounds, 40, 20, false},
      {"0.99 minifies", Eigen::DiagonalMatrix<double, 4>(0.99, 0.99, 1, 1).toDenseMatrix(), 1, true, bounds,
       40, 20, true},
      {"half outside the clip", Translate(80, 0, 0), 1, true, Rect::MakeLTRB(0, 0, 20, 20), 20, 20, false},
      {"fully clipped", Translate(200, 0, 0), 1, false, Rect::MakeEmpty(), 0, 0, true},
      {"perspective always mipmaps", tilted, 1, true, bounds, 40, 20, true},
      {"corner behind the viewer", behind, 1, false, Rect::MakeEmpty(), 0, 0, true},
      {"singular", Eigen::DiagonalMatrix<double, 4>(0, 1, 1, 1).toDenseMatrix(), 1, false, Rect::MakeEmpty(),
       0, 0, true},
  };
  for (const auto& row : rows) {
    LayerRasterPlan plan;
    const bool ok = computeLayerRasterPlan(FromEigen(row.matrix), bounds, clip, row.contentScale, &plan);
    ASSERT_EQ(ok, row.ok) << row.name;
    if (!ok) continue;
    EXPECT_EQ(plan.visibleRect, row.visible) << row.name;
    EXPECT_EQ(plan.width, row.width) << row.name;
    EXPECT_EQ(plan.height, row.height) << row.name;
    EXPECT_EQ(plan.mipmapped, row.mipmapped) << row.name;
    // The plan's matrix puts the visible rectangle onto the image's pixel grid.
    const Rect mapped = plan.matrix.mapRect(plan.visibleRect);
    EXPECT_NEAR(mapped.left, 0, 1e-4) << row.name;
    EXPECT_NEAR(mapped.top, 0, 1e-4) << row.name;
    EXPECT_LE(mapped.right, static_cast<float>(plan.width) + 1e-4f) << row.name;
  }
  // A partly visible layer keeps the pixel grid of the whole layer at the content scale, so that
  // a clip (a dirty region, a tile) does not resample it.
  LayerRasterPlan plan;
  ASSERT_TRUE(computeLayerRasterPlan(
      FromEigen(Eigen::DiagonalMatrix<double, 4>(3, 3, 1, 1).toDenseMatrix() * Translate(-10, 0, 0)), bounds,
      Rect::MakeWH(60, 100), 1, &plan));
  EXPECT_EQ(plan.visibleRect, Rect::MakeLTRB(10, 0, 30, 20));
  EXPECT_EQ(plan.width, 20);
  EXPECT_EQ(plan.height, 20);
  EXPECT_FALSE(plan.mipmapped);
  const Eigen::Matrix4d scaled = Eigen::DiagonalMatrix<double, 4>(1.5, 1.5, 1, 1).toDenseMatrix();
  LayerRasterPlan whole;
  ASSERT_TRUE(computeLayerRasterPlan(FromEigen(scaled), bounds, clip, 1.5f, &whole));
  for (const Rect& cut : {Rect::MakeLTRB(17, 4, 50, 100), Rect::MakeLTRB(0, 0, 31, 23)}) {
    ASSERT_TRUE(computeLayerRasterPlan(FromEigen(scaled), bounds, cut, 1.5f, &plan));
    const Point inWhole = whole.matrix.mapXY(plan.visibleRect.left, plan.visibleRect.top);
    EXPECT_EQ(inWhole.x, std::round(inWhole.x));
    EXPECT_EQ(inWhole.y, std::round(inWhole.y));
    EXPECT_EQ(plan.matrix.mapXY(plan.visibleRect.left, plan.visibleRect.top), (Point{0, 0}));
    EXPECT_LE(plan.width, whole.width);
    EXPECT_LE(plan.height, whole.height);
  }
}

// --- subtree collection -----------------------------------------------------------------------

class CollectingScene : public Layer3DScene {
 public:
  CollectingScene() : Layer3DScene(Rect::MakeWH(100, 100), 1, nullptr) {}
  void finishAndDraw(const LayerDrawParams&, Canvas*) override {}
  void addLayer(Layer* layer, const Rect& bounds, const Matrix3D& matrix, float alpha, int32_t depth,
                bool needsBackdrop) override {
    records.push_back({layer, matrix, bounds, depth, alpha, true, needsBackdrop});
  }
  std::vector<Layer3DRecord> records;
};

class NoFilter final : public LayerFilter {
 protected:
  std::shared_ptr<ImageFilter> onCreateImageFilter(float) override { return nullptr; }
};

TEST(Layer3DSceneTest, CollectsTheLayersThatKeepDepth) {
  auto root = Layer::Make();
  root->setPreserve3D(true);
  // A layer that draws nothing and has no children is left out.
  root->addChild(Layer::Make());
  // A preserve-3D group takes the bounds of its subtree; its children are added after it.
  auto group = Layer::Make();
  group->setPreserve3D(true);
  Matrix3D groupMatrix;
  groupMatrix.postTranslate(5, 0, 7);
  group->setMatrix3D(groupMatrix);
  auto inner = FillLayer::Make(Rect::MakeWH(10, 10));
  inner->setAlpha(0.5f);
  inner->setPosition({0, 3});
  group->addChild(inner);
  root->addChild(group);
  // Hidden, transparent and mask children are skipped with their subtrees.
  auto hidden = FillLayer::Make(Rect::MakeWH(4, 4));
  hidden->setVisible(false);
  root->addChild(hidden);
  auto clear = Layer::Make();
  clear->setAlpha(0);
  clear->addChild(FillLayer::Make(Rect::MakeWH(4, 4)));
  root->addChild(clear);
  auto masked = FillLayer::Make(Rect::MakeWH(20, 20));
  auto mask = FillLayer::Make(Rect::MakeWH(8, 8));
  root->addChild(mask);
  masked->setMask(mask);
  root->addChild(masked);
  // A layer with a filter cannot keep depth: added once with its subtree, children not visited.
  auto filtered = Layer::Make();
  filtered->setPreserve3D(true);
  filtered->setFilters({std::make_shared<NoFilter>()});
  auto filteredChild = FillLayer::Make(Rect::MakeLTRB(2, 2, 30, 12));
  filtered->addChild(filteredChild);
  root->addChild(filtered);

  CollectingScene scene;
  Matrix3D base;
  base.postScale(2, 2, 1);
  scene.collectLayers(root.get(), base, 0.8f, DrawForward);
  std::vector<const Layer*> layers;
  for (const auto& r : scene.records) layers.push_back(r.layer);
  EXPECT_EQ(layers,
            (std::vector<const Layer*>{root.get(), group.get(), inner.get(), masked.get(), filtered.get()}));
  ASSERT_EQ(scene.records.size(), 5u);
  EXPECT_EQ(scene.records[0].depth, 0);
  EXPECT_FLOAT_EQ(scene.records[0].alpha, 0.8f);
  EXPECT_EQ(scene.records[1].depth, 1);
  EXPECT_EQ(scene.records[1].bounds, Rect::MakeLTRB(0, 3, 10, 13));
  const auto& innerRecord = scene.records[2];
  EXPECT_EQ(innerRecord.depth, 2);
  EXPECT_FLOAT_EQ(innerRecord.alpha, 0.4f);
  EXPECT_EQ(innerRecord.bounds, Rect::MakeWH(10, 10));
  // base x group x inner: (1, 1) lands at ((1 + 5) x 2, (1 + 3) x 2).
  const Point3 p = innerRecord.matrix.mapPoint(1, 1, 0);
  EXPECT_FLOAT_EQ(p.x, 12);
  EXPECT_FLOAT_EQ(p.y, 8);
  EXPECT_FLOAT_EQ(p.z, 7);
  EXPECT_EQ(scene.records[3].depth, 1);
  EXPECT_EQ(scene.records[4].bounds, Rect::MakeLTRB(2, 2, 30, 12));
}

// --- back-to-front order against a depth buffer ------------------------------------------------

struct FlatLayer {
  Rect rect;
  Eigen::Matrix4d matrix;  // layer space to device pixels
  Color color;
  float alpha = 1.0f;
};

// Where the ray through a device point meets the layer: its local point and depth (larger z is
// nearer the viewer on +z). False when the layer misses the point or lies behind the viewer.
bool HitLayer(const FlatLayer& layer, double x, double y, double* depth) {
  Eigen::Matrix3d h;
  const int idx[3] = {0, 1, 3};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) h(r, c) = layer.matrix(idx[r], idx[c]);
  }
  if (std::fabs(h.determinant()) < 1e-12) return false;
  Eigen::Vector3d local = h.inverse() * Eigen::Vector3d(x, y, 1);
  if (std::fabs(local.z()) < 1e-12) return false;
  const double u = local.x() / local.z(), v = local.y() / local.z();
  if (u < layer.rect.left || u >= layer.rect.right || v < layer.rect.top || v >= layer.rect.bottom)
    return false;
  Eigen::Vector4d mapped = layer.matrix * Eigen::Vector4d(u, v, 0, 1);
  if (mapped.w() <= 0) return false;
  *depth = mapped.z() / mapped.w();
  return true;
}

// The layers met at a device point, farthest first.
std::vector<int> HitOrder(const std::vector<FlatLayer>& layers, double x, double y) {
  std::vector<std::pair<double, int>> hits;
  for (size_t i = 0; i < layers.size(); ++i) {
    double depth = 0;
    if (HitLayer(layers[i], x, y, &depth)) hits.emplace_back(depth, static_cast<int>(i));
  }
  std::sort(hits.begin(), hits.end());
  std::vector<int> order;
  for (const auto& hit : hits) order.push_back(hit.second);
  return order;
}

// The premultiplied colour a depth-sorted compositor gives at a device point.
std::array<double, 4> ReferenceColor(const std::vector<FlatLayer>& layers, double x, double y) {
  std::array<double, 4> out = {0, 0, 0, 0};
  for (int index : HitOrder(layers, x, y)) {
    const auto& layer = layers[index];
    const double a = layer.color.alpha * layer.alpha;
    const double src[4] = {layer.color.red * a, layer.color.green * a, layer.color.blue * a, a};
    for (int c = 0; c < 4; ++c) out[c] = src[c] + out[c] * (1 - a);
  }
  return out;
}

// Pixels whose neighbourhood meets the same layers in the same order everywhere; the rest lie on
// an edge or an intersection line.
bool IsInterior(const std::vector<FlatLayer>& layers, int x, int y) {
  const auto centre = HitOrder(layers, x + 0.5, y + 0.5);
  for (double dy : {-0.9, 0.0, 0.9}) {
    for (double dx : {-0.9, 0.0, 0.9}) {
      if (HitOrder(layers, x + 0.5 + dx, y + 0.5 + dy) != centre) return false;
    }
  }
  return true;
}

TEST(PolygonSplitTreeTest, PainterOrderMatchesADepthBuffer) {
  // Random crossing quads: the polygons painted back to front by the tree give, at every sample
  // point, the layer a depth buffer keeps.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> angle(-70, 70);
  std::uniform_real_distribution<double> shift(-20, 20);
  int checked = 0;
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<FlatLayer> layers;
    PolygonSplitTree::PolygonQueue queue;
    const int count = 2 + trial % 4;
    for (int i = 0; i < count; ++i) {
      FlatLayer layer;
      layer.rect = Rect::MakeLTRB(-30, -30, 30, 30);
      layer.matrix = Translate(50 + shift(random), 50 + shift(random), shift(random)) *
                     Rotate({1, 0, 0}, angle(random)) * Rotate({0, 1, 0}, angle(random));
      layers.push_back(layer);
      queue.push_back(
          std::make_unique<LayerPolygon>(reinterpret_cast<const Layer*>(static_cast<intptr_t>(i + 1)),
                                         layer.rect, FromEigen(layer.matrix), 1, i, 1.0f, 0));
    }
    PolygonSplitTree tree(&queue);
    const auto order = tree.backToFront();
    for (int y = 0; y < 100; y += 3) {
      for (int x = 0; x < 100; x += 3) {
        if (!IsInterior(layers, x, y)) continue;
        const auto hits = HitOrder(layers, x + 0.5, y + 0.5);
        const int expected = hits.empty() ? -1 : hits.back();
        // Paint the pieces in order; a piece covers the point when the point projects into it.
        int painted = -1;
        for (const LayerPolygon* polygon : order) {
          const auto& v = polygon->vertices();
          bool inside = true;
          int sign = 0;
          for (size_t k = 0; k < v.size() && inside; ++k) {
            const Vec3& a = v[k];
            const Vec3& b = v[(k + 1) % v.size()];
            const double cross = (b.x - a.x) * (y + 0.5 - a.y) - (b.y - a.y) * (x + 0.5 - a.x);
            const int s = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
            if (s != 0 && sign != 0 && s != sign) inside = false;
            if (s != 0) sign = s;
          }
          if (inside) painted = static_cast<int>(reinterpret_cast<intptr_t>(polygon->layer())) - 1;
        }
        EXPECT_EQ(painted, expected) << "trial " << trial << " at " << x << "," << y;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

// --- drawing ---------------------------------------------------------------------------------

constexpr int kSize = 96;

// Renders the tree with Layer::draw onto a GPU surface and compares it with the depth-sorted
// reference of its flat layers, pixel by pixel away from edges.
void ExpectMatchesProjection(const std::string& name, const std::shared_ptr<Layer>& root,
                             const std::vector<FlatLayer>& layers) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  GPUCase gpuCase;
  gpuCase.name = name;
  gpuCase.width = kSize;
  gpuCase.height = kSize;
  gpuCase.drawGPU = [&](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
    auto surface = Surface::MakeFromRenderTarget(target, 0, true);
    ASSERT_NE(surface, nullptr);
    root->draw(surface->getCanvas());
    surface->renderContext()->flush();
  };
  const auto pixels = RenderGPUCase(scope, gpuCase);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize * 4)) << name;
  int interior = 0;
  int worst = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (!IsInterior(layers, x, y)) continue;
      ++interior;
      const auto expected = ReferenceColor(layers, x + 0.5, y + 0.5);
      for (int c = 0; c < 4; ++c) {
        const int d =
            std::abs(pixels[(y * kSize + x) * 4 + c] - static_cast<int>(std::lround(expected[c] * 255)));
        if (d > worst) {
          worst = d;
          if (d > 3)
            ADD_FAILURE() << name << ": pixel " << x << "," << y << " channel " << c << " differs by " << d;
        }
      }
    }
  }
  EXPECT_GT(interior, kSize * kSize / 2) << name;
  EXPECT_LE(worst, 3) << name;
}

TEST(Layer3DSceneTest, PreserveThreeDTreesMatchAPerspectiveProjection) {
  struct Child {
    Eigen::Matrix4d matrix;
    Color color;
    float alpha;
  };
  const Rect rect = Rect::MakeLTRB(-30, -24, 30, 24);
  const Eigen::Matrix4d view = Perspective(48, 48, 300) * Translate(48, 48, 0);
  struct Scene {
    const char* name;
    std::vector<Child> children;
  } scenes[] = {
      {"two crossing layers",
       {{Rotate({0, 1, 0}, 35), {0.9f, 0.1f, 0.1f, 1}, 1},
        {Rotate({0, 1, 0}, -35), {0.1f, 0.3f, 0.9f, 1}, 1}}},
      {"translucent layers sorted by depth",
       {{Translate(0, 0, 20) * Rotate({1, 0, 0}, 20), {0.9f, 0.8f, 0.1f, 1}, 0.6f},
        {Translate(8, 6, -20), {0.1f, 0.7f, 0.4f, 1}, 1},
        {Translate(-6, 4, 40) * Rotate({0, 1, 0}, 25), {0.8f, 0.2f, 0.7f, 1}, 0.5f}}},
      {"a layer facing away", {{Rotate({0, 1, 0}, 160), {0.2f, 0.6f, 0.9f, 1}, 1}}},
  };
  for (const auto& scene : scenes) {
    auto root = Layer::Make();
    root->setPreserve3D(true);
    root->setMatrix3D(FromEigen(view));
    std::vector<FlatLayer> flat;
    for (const auto& child : scene.children) {
      auto layer = FillLayer::Make(rect, child.color);
      layer->setMatrix3D(FromEigen(child.matrix));
      layer->setAlpha(child.alpha);
      root->addChild(layer);
      flat.push_back({rect, view * child.matrix, child.color, child.alpha});
    }
    ExpectMatchesProjection(scene.name, root, flat);
  }
}

TEST(Layer3DSceneTest, NestedGroupsAndGroupOpacity) {
  // A preserve-3D group inside the context passes its matrix and alpha down; a group-opacity
  // layer is rendered opaque and faded when composited, which is the same for one flat layer.
  const Rect rect = Rect::MakeLTRB(-20, -20, 20, 20);
  const Eigen::Matrix4d view = Perspective(48, 48, 250) * Translate(48, 48, 0);
  for (bool groupOpacity : {false, true}) {
    auto root = Layer::Make();
    root->setPreserve3D(true);
    root->setMatrix3D(FromEigen(view));
    auto back = FillLayer::Make(Rect::MakeLTRB(-40, -40, 40, 40), {0.95f, 0.9f, 0.8f, 1});
    Eigen::Matrix4d backMatrix = Translate(0, 0, -30);
    back->setMatrix3D(FromEigen(backMatrix));
    root->addChild(back);
    auto group = Layer::Make();
    group->setPreserve3D(true);
    group->setAlpha(0.5f);
    Eigen::Matrix4d groupMatrix = Rotate({0, 1, 0}, 30);
    group->setMatrix3D(FromEigen(groupMatrix));
    auto leaf = FillLayer::Make(rect, {0.1f, 0.2f, 0.8f, 1});
    leaf->setGroupOpacity(groupOpacity);
    Eigen::Matrix4d leafMatrix = Translate(5, 5, 10);
    leaf->setMatrix3D(FromEigen(leafMatrix));
    group->addChild(leaf);
    root->addChild(group);
    ExpectMatchesProjection(groupOpacity ? "group opacity" : "per-layer opacity", root,
                            {{Rect::MakeLTRB(-40, -40, 40, 40), view * backMatrix, {0.95f, 0.9f, 0.8f, 1}, 1},
                             {rect, view * groupMatrix * leafMatrix, {0.1f, 0.2f, 0.8f, 1}, 0.5f}});
  }
}

TEST(Layer3DSceneTest, FlatContextsMatchCairo) {
  // With 2D matrices only every layer lies in one plane: the context draws them by depth, then in
  // the order they were added, which here is the painter's order cairo draws.
  for (float canvasScale : {1.0f, 1.5f}) {
    auto gpuCase = CanvasCase(
        "flat 3D context at scale " + std::to_string(canvasScale),
        [canvasScale](Canvas* canvas) {
          canvas->scale(canvasScale, canvasScale);
          auto root = FillLayer::Make(Rect::MakeLTRB(2, 2, 40, 40), {0.95f, 0.85f, 0.2f, 1});
          root->setPreserve3D(true);
          auto red = FillLayer::Make(Rect::MakeWH(20, 16), {0.9f, 0.1f, 0.1f, 1});
          red->setPosition({10, 12});
          root->addChild(red);
          auto group = Layer::Make();
          group->setPreserve3D(true);
          group->setAlpha(0.5f);
          group->setPosition({4, 4});
          auto blue = FillLayer::Make(Rect::MakeWH(16, 16), {0.1f, 0.2f, 0.9f, 1});
          blue->setPosition({16, 16});
          group->addChild(blue);
          root->addChild(group);
          root->draw(canvas);
        },
        [canvasScale](cairo_t* cr) {
          cairo_scale(cr, canvasScale, canvasScale);
          cairo_set_source_rgba(cr, 0.95, 0.85, 0.2, 1);
          cairo_rectangle(cr, 2, 2, 38, 38);
          cairo_fill(cr);
          cairo_set_source_rgba(cr, 0.9, 0.1, 0.1, 1);
          cairo_rectangle(cr, 10, 12, 20, 16);
          cairo_fill(cr);
          cairo_set_source_rgba(cr, 0.1, 0.2, 0.9, 0.5);
          cairo_rectangle(cr, 20, 20, 16, 16);
          cairo_fill(cr);
        });
    EXPECT_TRUE(CheckGPUCase(gpuCase));
  }
}

TEST(Layer3DSceneTest, PictureKindDrawsInInsertionOrder) {
  // The picture kind keeps no depth: the later layer covers the earlier one even when it lies
  // behind it.
  auto gpuCase = CanvasCase(
      "picture kind",
      [](Canvas* canvas) {
        canvas->scale(2, 2);
        auto front = FillLayer::Make(Rect::MakeWH(20, 20), {0.9f, 0.1f, 0.1f, 1});
        auto behind = FillLayer::Make(Rect::MakeWH(20, 20), {0.1f, 0.2f, 0.9f, 0.8f});
        auto scene = Layer3DScene::Make(true, nullptr, Rect::MakeWH(128, 128), 2, nullptr);
        ASSERT_NE(scene, nullptr);
        Matrix3D frontMatrix;
        frontMatrix.postTranslate(4, 4, 50);
        Matrix3D behindMatrix;
        behindMatrix.postTranslate(12, 10, -50);
        scene->addLayer(front.get(), Rect::MakeWH(20, 20), frontMatrix, 1.0f, 0, false);
        scene->addLayer(behind.get(), Rect::MakeWH(20, 20), behindMatrix, 0.5f, 0, false);
        scene->collectLayers(nullptr, Matrix3D(), 1.0f, DrawForward);
        scene->finishAndDraw(LayerDrawParams(), canvas);
      },
      [](cairo_t* cr) {
        cairo_scale(cr, 2, 2);
        cairo_set_source_rgba(cr, 0.9, 0.1, 0.1, 1);
        cairo_rectangle(cr, 4, 4, 20, 20);
        cairo_fill(cr);
        cairo_set_source_rgba(cr, 0.1, 0.2, 0.9, 0.4);
        cairo_rectangle(cr, 12, 10, 20, 20);
        cairo_fill(cr);
      });
  EXPECT_TRUE(CheckGPUCase(gpuCase));
}

TEST(Layer3DSceneTest, NothingIsDrawnWithoutLayersOrGPUContext) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto surface = Surface::MakeFrom(scope.context(), 16, 16);
  ASSERT_NE(surface, nullptr);
  Canvas* canvas = surface->getCanvas();
  const int depth = canvas->getSaveCount();
  EXPECT_EQ(Layer3DScene::Make(false, nullptr, Rect::MakeWH(16, 16), 1, nullptr), nullptr);
  auto scene = Layer3DScene::Make(false, scope.context(), Rect::MakeWH(16, 16), 1, nullptr);
  ASSERT_NE(scene, nullptr);
  LayerDrawParams params;
  params.context = scope.context();
  scene->finishAndDraw(params, canvas);
  auto layer = FillLayer::Make(Rect::MakeWH(8, 8));
  scene->addLayer(layer.get(), Rect::MakeWH(8, 8), Matrix3D(), 1, 0, true);
  EXPECT_TRUE(static_cast<GpuLayer3DScene*>(scene.get())->needsBackdrop());
  // No GPU context in the arguments: nothing is drawn.
  scene->finishAndDraw(LayerDrawParams(), canvas);
  EXPECT_EQ(canvas->getSaveCount(), depth);
  // A canvas without a surface has no backdrop to offer.
  PictureRecorder recorder;
  EXPECT_FALSE(
      static_cast<GpuLayer3DScene*>(scene.get())->primeCompositorFromOuterCanvas(recorder.beginRecording()));
  // The 3D path of the draw entry needs a GPU context: a recording draws nothing of it.
  auto root = FillLayer::Make(Rect::MakeWH(8, 8));
  root->setPreserve3D(true);
  root->draw(recorder.beginRecording());
  EXPECT_EQ(recorder.finishRecordingAsPicture(), nullptr);
}

}  // namespace
}  // namespace vexa
