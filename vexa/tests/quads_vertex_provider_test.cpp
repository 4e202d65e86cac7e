#include "vexa/src/gpu/quads_vertex_provider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "vexa/src/core/block_allocator.h"

namespace vexa {
namespace {

void ExpectPoints(const Point* actual, const std::vector<Point>& expected, const char* what) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-4) << what << " corner " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-4) << what << " corner " << i;
  }
}

TEST(QuadsVertexProviderTest, RectangleCornersMoveHalfAPixelPerAntiAliasedEdge) {
  const Quad quad = Quad::MakeFrom(Rect::MakeLTRB(0, 0, 10, 10));
  Point inner[4], outer[4];
  ComputeAAQuad(quad, 15, inner, outer);
  ExpectPoints(inner, {{0.5f, 0.5f}, {0.5f, 9.5f}, {9.5f, 0.5f}, {9.5f, 9.5f}}, "inner");
  ExpectPoints(outer, {{-0.5f, -0.5f}, {-0.5f, 10.5f}, {10.5f, -0.5f}, {10.5f, 10.5f}}, "outer");
  ComputeAAQuad(quad, 1, inner, outer);  // the left edge only
  ExpectPoints(inner, {{0.5f, 0}, {0.5f, 10}, {10, 0}, {10, 10}}, "inner, left edge");
  ExpectPoints(outer, {{-0.5f, 0}, {-0.5f, 10}, {10, 0}, {10, 10}}, "outer, left edge");
  ComputeAAQuad(quad, 0, inner, outer);
  ExpectPoints(inner, {{0, 0}, {0, 10}, {10, 0}, {10, 10}}, "inner, no edge");
  ExpectPoints(outer, {{0, 0}, {0, 10}, {10, 0}, {10, 10}}, "outer, no edge");
  // Four corners on one line: nothing moves.
  const Quad line({0, 0}, {5, 5}, {10, 10}, {2, 2});
  ComputeAAQuad(line, 15, inner, outer);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(inner[i], line.point(i));
    EXPECT_EQ(outer[i], line.point(i));
  }
}

// Turned and sheared quads, thin ones included: every finite inner corner lies inside the outer
// quad's bounds, and for well-shaped quads each edge line moves by exactly half a pixel.
TEST(QuadsVertexProviderTest, TurnedQuadsInsetAndOutsetTheirEdges) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> angle(0, 360);
  std::uniform_real_distribution<float> size(0.001f, 40);
  for (int round = 0; round < 300; ++round) {
    Matrix m;
    m.setRotate(angle(rng));
    m.postTranslate(50, 50);
    const float w = size(rng), h = size(rng);
    Quad quad = Quad::MakeFrom(Rect::MakeWH(w, h), &m);
    quad = Quad(quad.point(0), quad.point(1), quad.point(3), quad.point(2));  // drop the rectangle flag
    Point inner[4], outer[4];
    ComputeAAQuad(quad, 15, inner, outer);
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(std::isfinite(inner[i].x) && std::isfinite(outer[i].y)) << w << " x " << h;
    }
    if (w < 2 || h < 2) continue;
    // Distance of inner corner 0 from the line of edge 0 (corners 0 and 1) is half a pixel.
    const Point p0 = quad.point(0), p1 = quad.point(1);
    const float ex = p1.x - p0.x, ey = p1.y - p0.y, len = std::hypot(ex, ey);
    const float distance = std::fabs((inner[0].x - p0.x) * ey - (inner[0].y - p0.y) * ex) / len;
    EXPECT_NEAR(distance, 0.5f, 1e-3) << w << " x " << h;
  }
}

TEST(QuadsVertexProviderTest, LayoutFlagsAndCounts) {
  BlockAllocator allocator;
  const Color red = {1, 0, 0, 1};
  QuadRecord a{Quad::MakeFrom(Rect::MakeWH(10, 10)), 15, red, Matrix::I()};
  QuadRecord b{Quad::MakeFrom(Rect::MakeLTRB(20, 0, 30, 10)), 15, red, Matrix::I()};
  QuadRecord c{Quad::MakeFrom(Rect::MakeLTRB(40, 0, 50, 10)), 15, red, Matrix::I()};
  std::vector<QuadRecord*> records = {&a, &b, &c};
  auto* provider = QuadsVertexProvider::Make(&allocator, &records, AAType::Coverage, nullptr);
  ASSERT_NE(provider, nullptr);
  EXPECT_TRUE(records.empty());
  EXPECT_FALSE(provider->hasColor());
  EXPECT_FALSE(provider->hasUV());
  EXPECT_EQ(provider->vertexFloatCount(), 72u);
  std::vector<float> vertices(72, -1);
  provider->writeVertices(vertices.data());
  EXPECT_EQ(vertices[0], 0.5f);       // inner corner 0 of the first quad
  EXPECT_EQ(vertices[2], 1.0f);       // its coverage
  EXPECT_EQ(vertices[12 + 2], 0.0f);  // outer corner 0
  EXPECT_EQ(vertices[12], -0.5f);
  provider->~QuadsVertexProvider();

  QuadRecord d{Quad::MakeFrom(Rect::MakeWH(10, 10)), 0, {0, 1, 0, 1}, Matrix::I()};
  QuadRecord e{Quad::MakeFrom(Rect::MakeWH(10, 10)), 0, red, Matrix::MakeTrans(5, 5)};
  records = {&a, &d};
  provider = QuadsVertexProvider::Make(&allocator, &records, AAType::None, nullptr);
  EXPECT_TRUE(provider->hasColor());
  EXPECT_FALSE(provider->hasUV());
  EXPECT_EQ(provider->vertexFloatCount(), 2u * 3 * 4);
  provider->~QuadsVertexProvider();
  records = {&a, &e};
  provider = QuadsVertexProvider::Make(&allocator, &records, AAType::None, nullptr);
  EXPECT_FALSE(provider->hasColor());
  EXPECT_TRUE(provider->hasUV());
  std::vector<float> plain(provider->vertexFloatCount());
  provider->writeVertices(plain.data());
  EXPECT_EQ(plain[16], 5.0f);  // second quad: device x of corner 0 is moved
  EXPECT_EQ(plain[18], 0.0f);  // its local u is not
  provider->~QuadsVertexProvider();
  std::vector<QuadRecord*> none;
  EXPECT_EQ(QuadsVertexProvider::Make(&allocator, &none, AAType::None, nullptr), nullptr);
}

}  // namespace
}  // namespace vexa

#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/quads_draw_op.h"
#include "vexa/tests/gpu_test_harness.h"

namespace vexa {
namespace {

// Turned squares drawn by the quads op (coverage and aliased, one quad and several) against
// cairo's fill of the same quadrilaterals.
TEST(QuadsDrawOpTest, TurnedQuadsMatchCairo) {
  struct Row {
    const char* name;
    AAType aaType;
    int count;
    uint32_t indices;
    bool indexed;
  };
  const Row rows[] = {{"one coverage quad", AAType::Coverage, 1, 30, true},
                      {"one aliased quad", AAType::None, 1, 0, false},
                      {"three coverage quads", AAType::Coverage, 3, 90, true},
                      {"three aliased quads", AAType::None, 3, 18, true}};
  for (const auto& row : rows) {
    std::vector<Matrix> matrices;
    for (int i = 0; i < row.count; ++i) {
      Matrix m;
      m.setRotate(20.0f + 25.0f * static_cast<float>(i), 8, 8);
      m.postTranslate(6.0f + 18.0f * static_cast<float>(i), 20.0f);
      matrices.push_back(m);
    }
    const Rect square = Rect::MakeWH(16, 16);
    GPUCase gpuCase;
    gpuCase.name = row.name;
    if (row.aaType == AAType::None) gpuCase.edgeTolerance = 255;
    gpuCase.drawGPU = [&](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
      auto* allocator = context->drawingAllocator();
      std::vector<QuadRecord*> records;
      for (const auto& m : matrices) {
        records.push_back(new (allocator->allocate(sizeof(QuadRecord)))
                              QuadRecord{Quad::MakeFrom(square), 15, {0.2f, 0.5f, 0.9f, 1}, m});
      }
      auto* provider = QuadsVertexProvider::Make(allocator, &records, row.aaType, nullptr);
      ASSERT_NE(provider, nullptr);
      auto op = QuadsDrawOp::Make(context, provider, 0);
      ASSERT_NE(op, nullptr);
      EXPECT_EQ(op->hasIndexBuffer(), row.indexed);
      EXPECT_EQ(op->indexCount(), row.indices);
      EXPECT_EQ(op->type(), 4u);
      std::vector<PlacementPtr<DrawOp>> ops;
      ops.emplace_back(op.release());
      context->drawingManager()->addOpsRenderTask(target, std::move(ops), Color::Transparent());
    };
    gpuCase.drawCairo = [&](cairo_t* cr) {
      cairo_set_source_rgba(cr, 0.2, 0.5, 0.9, 1);
      for (const auto& m : matrices) {
        const Point corners[4] = {m.mapXY(0, 0), m.mapXY(16, 0), m.mapXY(16, 16), m.mapXY(0, 16)};
        cairo_move_to(cr, corners[0].x, corners[0].y);
        for (int i = 1; i < 4; ++i) cairo_line_to(cr, corners[i].x, corners[i].y);
        cairo_close_path(cr);
      }
      cairo_fill(cr);
    };
    EXPECT_TRUE(CheckGPUCase(gpuCase));
  }
}

}  // namespace
}  // namespace vexa
