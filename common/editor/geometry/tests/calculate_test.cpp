#include "geometry/src/calculate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"

namespace geometry {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(CalculateTest, AngleBetweenPoints) {
  EXPECT_FLOAT_EQ(angleBetweenPoints({10, 0}, {0, 0}), 90);
  EXPECT_FLOAT_EQ(angleBetweenPoints({0, 0}, {0, 10}), 0);
  EXPECT_FLOAT_EQ(angleBetweenPoints({-10, 0}, {0, 0}), -90);
  EXPECT_FLOAT_EQ(angleBetweenPoints({0, 10}, {0, 0}), 180);
  EXPECT_EQ(angleBetweenPoints({0.005f, 0}, {0, 0}), 0);
  EXPECT_EQ(angleBetweenPoints({3, 3}, {3, 3}), 0);
}

TEST(CalculateTest, AngleBetweenVectorsAndLines) {
  EXPECT_FLOAT_EQ(angleBetweenVectors({1, 0}, {0, 1}), kPi / 2);
  EXPECT_EQ(angleBetweenVectors({0.001f, 0}, {0, 1}), 0);
  EXPECT_EQ(angleBetweenVectors({0, 1}, {0.001f, 0}), 0);
  EXPECT_FLOAT_EQ(angleBetweenVectors({1, 0}, {-2, 0}), kPi);
  EXPECT_FLOAT_EQ(angleBetweenLines({0, 0, 1, 0}, {5, 5, 5, 9}), kPi / 2);
}

TEST(CalculateTest, Rotation) {
  vexa::Matrix m;
  m.setRotate(30);
  EXPECT_NEAR(getRotationDegrees(m), 30, 1e-4);
  EXPECT_NEAR(getRotationRadians(m), kPi / 6, 1e-6);
  struct Case {
    float degrees;
    bool of90;
    bool of180;
  };
  for (const Case& c : {Case{0, true, true}, Case{90, true, false}, Case{-90.005f, true, false},
                        Case{179.995f, true, true}, Case{45, false, false}, Case{180, true, true}}) {
    vexa::Matrix r;
    r.setRotate(c.degrees);
    EXPECT_EQ(isRotationMultipleOf90(r), c.of90) << c.degrees;
    EXPECT_EQ(isRotationMultipleOf180(r), c.of180) << c.degrees;
  }
}

TEST(CalculateTest, MiterConversions) {
  EXPECT_NEAR(miterLimitFromAngle(90), 1.41421f, 1e-4);
  EXPECT_NEAR(miterLimitFromAngle(0), 15.9925f, 1e-3);
  EXPECT_NEAR(miterLimitFromAngle(7.17f), 15.9925f, 1e-3);
  EXPECT_LT(miterLimitFromAngle(0), 16);
  EXPECT_FLOAT_EQ(miterLimitFromAngle(180), 1);
  EXPECT_FLOAT_EQ(miterLimitFromAngle(200), 1);
  EXPECT_FLOAT_EQ(miterAngleFromLimit(1), 180);
  EXPECT_NEAR(miterAngleFromLimit(2), 60, 1e-4);
  EXPECT_NEAR(miterAngleFromLimit(4), 28.955f, 1e-3);
  EXPECT_NEAR(miterAngleFromLimit(16), 7.1666f, 1e-3);
  EXPECT_EQ(miterAngleFromLimit(20), miterAngleFromLimit(16));
  for (float angle : {10.0f, 45.0f, 90.0f, 150.0f}) {
    EXPECT_NEAR(miterAngleFromLimit(miterLimitFromAngle(angle)), angle, 1e-3) << angle;
  }
}

TEST(CalculateTest, ConcatAndRelativeMatrices) {
  const vexa::Matrix c = concat(vexa::Matrix::MakeTrans(10, 0), vexa::Matrix::MakeScale(2, 2));
  EXPECT_EQ(mapPoint({1, 1}, c), (vexa::Point{22, 2}));
  vexa::Matrix m = vexa::Matrix::MakeAll(2, 0.5f, 3, -1, 1.5f, 7, 0, 0, 1);
  const vexa::Matrix singular = vexa::Matrix::MakeAll(0, 0, 3, 0, 1, 4, 0, 0, 1);
  EXPECT_EQ(relativeMatrix(m, singular), m);
  const vexa::Matrix self = relativeMatrix(m, m);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(self[i], vexa::Matrix::I()[i], 1e-6) << i;
  EXPECT_EQ(mapPointInverse({5, 6}, singular), (vexa::Point{5, 6}));
  const vexa::Point back = mapPointInverse(mapPoint({5, 6}, m), m);
  EXPECT_NEAR(back.x, 5, 1e-5);
  EXPECT_NEAR(back.y, 6, 1e-5);
  const vexa::Rect r =
      mapRectInverse(mapRect({0, 0, 4, 2}, vexa::Matrix::MakeScale(2, 3)), vexa::Matrix::MakeScale(2, 3));
  EXPECT_EQ(r.right, 4);
  EXPECT_EQ(r.bottom, 2);
}

TEST(CalculateTest, ThreeDimensionalTransforms) {
  vexa::Matrix3D translate;
  translate.setRowColumn(0, 3, 10);
  vexa::Matrix3D scale;
  scale.setRowColumn(0, 0, 2);
  scale.setRowColumn(1, 1, 2);
  // Translation first, then the scale: (1, 1) goes to (22, 2).
  const vexa::Rect mapped = mapRect3D({1, 1, 1, 1}, concat3D(translate, scale));
  EXPECT_EQ(mapped.left, 22);
  EXPECT_EQ(mapped.top, 2);
  EXPECT_EQ(mapRect3D({1, 2, 3, 4}, vexa::Matrix3D::I()), (vexa::Rect{1, 2, 3, 4}));

  vexa::Matrix3D singular;
  singular.setRowColumn(0, 0, 0);
  EXPECT_EQ(relativeMatrix3D(translate, singular), translate);
  const vexa::Matrix3D self = relativeMatrix3D(scale, scale);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(self.getRowColumn(r, c), r == c ? 1 : 0, 1e-6);
    }
  }
}

class CapturingSink : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override {
    messages.emplace_back(entry.text_message());
    lines.push_back(entry.source_line());
    severities.push_back(entry.log_severity());
  }
  std::vector<std::string> messages;
  std::vector<int> lines;
  std::vector<absl::LogSeverity> severities;
};

TEST(CalculateTest, RelativePointThroughA3DTransform) {
  const std::optional<vexa::Point> same = calculateRelativePoint({3, 4}, vexa::Matrix3D::I());
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(*same, (vexa::Point{3, 4}));

  // Perspective: w = 1 + 0.01 x; the solution must project back onto p.
  vexa::Matrix3D m;
  m.setRowColumn(0, 0, 2);
  m.setRowColumn(0, 3, 5);
  m.setRowColumn(3, 0, 0.01f);
  const std::optional<vexa::Point> local = calculateRelativePoint({20, 7}, m);
  ASSERT_TRUE(local.has_value());
  const float w = 0.01f * local->x + 1;
  EXPECT_NEAR((2 * local->x + 5) / w, 20, 1e-4);
  EXPECT_NEAR(local->y / w, 7, 1e-4);

  CapturingSink sink;
  absl::AddLogSink(&sink);
  vexa::Matrix3D flat;
  for (int r = 0; r < 4; ++r) {
    flat.setRowColumn(r, 0, 0);
    flat.setRowColumn(r, 1, 0);
  }
  EXPECT_FALSE(calculateRelativePoint({1, 1}, flat).has_value());
  absl::RemoveLogSink(&sink);
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0], "[calculateRelativePoint] Singular matrix, cannot solve for local coordinates");
  EXPECT_EQ(sink.lines[0], 478);
  EXPECT_EQ(sink.severities[0], absl::LogSeverity::kWarning);
}

TEST(CalculateTest, Bounds) {
  EXPECT_EQ(boundsOfQuads({}), (vexa::Rect{0, 0, 0, 0}));
  const Quad q{vexa::Point{1, 5}, {3, 5}, {3, 9}, {1, 9}};
  EXPECT_EQ(boundsOfQuads(std::span<const Quad>(&q, 1)), (vexa::Rect{1, 5, 3, 9}));
  const Quad withNan{vexa::Point{NAN, 5}, {3, NAN}, {2, 9}, {1, 9}};
  EXPECT_EQ(boundsOfQuads(std::span<const Quad>(&withNan, 1)), (vexa::Rect{1, 5, 3, 9}));
  vexa::Matrix rotate;
  rotate.setRotate(90);
  const vexa::Rect rotated = transformedBounds({10, 20}, rotate);
  EXPECT_NEAR(rotated.left, -20, 1e-5);
  EXPECT_NEAR(rotated.right, 0, 1e-5);
  EXPECT_NEAR(rotated.bottom, 10, 1e-5);
  EXPECT_EQ(transformedBounds3D({10, 20}, vexa::Matrix3D::I()), (vexa::Rect{0, 0, 10, 20}));
  vexa::Matrix3D shift;
  shift.setRowColumn(0, 3, 5);
  shift.setRowColumn(3, 3, 2);
  EXPECT_EQ(transformedBounds3D({10, 20}, shift), (vexa::Rect{2.5f, 0, 7.5f, 10}));
  EXPECT_EQ(rectCenter({0, 0, 10, 4}), (vexa::Point{5, 2}));
}

TEST(CalculateTest, PointsSegmentsAndQuads) {
  EXPECT_EQ(pointAlongSegment({0, 0}, {10, 0}, 1.5f), (vexa::Point{0, 0}));
  EXPECT_EQ(pointAlongSegment({0, 0}, {10, 0}, 0.25f), (vexa::Point{2.5f, 0}));
  EXPECT_EQ(pointAlongSegment({3, 3}, {3, 3}, 0.5f), (vexa::Point{3, 3}));
  EXPECT_FLOAT_EQ(distanceToSegment({5, 5}, {0, 0}, {10, 0}), 5);
  EXPECT_FLOAT_EQ(distanceToSegment({15, 0}, {0, 0}, {10, 0}), 5);
  EXPECT_FLOAT_EQ(distanceToSegment({3, 4}, {0, 0}, {0, 0}), 5);
  EXPECT_TRUE(rectContainsPoint({10, 5}, {0, 0, 10, 10}));
  EXPECT_FALSE(rectContainsPointStrict({10, 5}, {0, 0, 10, 10}));
  EXPECT_FALSE(rectContainsPoint({NAN, 5}, {0, 0, 10, 10}));
  EXPECT_FALSE(rectContainsPointStrict({5, NAN}, {0, 0, 10, 10}));

  const Quad box{vexa::Point{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  EXPECT_EQ(hitQuadEdge({50, 0}, box, 4, 4), QuadEdge::kTop);
  EXPECT_EQ(hitQuadEdge({0, 0}, box, 4, 4), QuadEdge::kLeft);
  EXPECT_EQ(hitQuadEdge({50, 50}, box, 4, 4), QuadEdge::kNone);
  EXPECT_EQ(hitQuadEdge({102, 50}, box, 4, 4), QuadEdge::kRight);
  EXPECT_EQ(hitQuadEdge({50, 103}, box, 1, 4), QuadEdge::kBottom);
  EXPECT_EQ(hitQuadEdge({50, 103}, box, 4, 1), QuadEdge::kNone);
  const std::array<float, 4> edges = edgeDistances({50, 10}, box);
  EXPECT_FLOAT_EQ(edges[0], 50);
  EXPECT_FLOAT_EQ(edges[1], 10);
  EXPECT_FLOAT_EQ(edges[2], 50);
  EXPECT_FLOAT_EQ(edges[3], 90);
  EXPECT_FLOAT_EQ(cornerDistances({0, 0}, box)[2], 100 * std::sqrt(2.0f));
}

TEST(CalculateTest, Vectors) {
  EXPECT_EQ(normalize({0, 0}), (vexa::Point{0, 0}));
  EXPECT_EQ(normalize({3, 4}), (vexa::Point{0.6f, 0.8f}));
  EXPECT_EQ(cross({1, 2}, {3, 4}), -2);
  vexa::Matrix m = vexa::Matrix::MakeScale(3, 0.5f);
  m.postRotate(30);
  m.postTranslate(7, 8);
  const vexa::Matrix pure = removeScale(m);
  vexa::Matrix rotation;
  rotation.setRotate(30);
  EXPECT_NEAR(pure.getScaleX(), rotation.getScaleX(), 1e-6);
  EXPECT_NEAR(pure.getSkewX(), rotation.getSkewX(), 1e-6);
  EXPECT_NEAR(pure.getSkewY(), rotation.getSkewY(), 1e-6);
  EXPECT_NEAR(pure.getScaleY(), rotation.getScaleY(), 1e-6);
  EXPECT_EQ(pure.getTranslateX(), 7);
  EXPECT_EQ(pure.getTranslateY(), 8);
  EXPECT_EQ(pure.storedTypeMask(), 0x80u);
  const vexa::Matrix degenerate = removeScale(vexa::Matrix::MakeAll(0, 0, 1, 0, 0, 2, 0.1f, 0, 1));
  EXPECT_EQ(degenerate.getScaleX(), 1);
  EXPECT_EQ(degenerate.getScaleY(), 1);
  EXPECT_EQ(degenerate.getPersp0(), 0);
}

TEST(CalculateTest, SnappingChoiceAndAspect) {
  EXPECT_EQ(roundToHalf(1.26f), 1.5f);
  EXPECT_EQ(roundToHalf(0.25f), 0.5f);
  EXPECT_EQ(roundToHalf(-0.25f), -0.5f);
  EXPECT_EQ(roundToEven(5), 6);
  EXPECT_EQ(roundToEven(1), 2);
  EXPECT_EQ(roundToEven(3), 4);
  EXPECT_EQ(smallerNonZero(0, 3, 0.001f), 3);
  EXPECT_EQ(smallerNonZero(-2, 3, 0.001f), -2);
  EXPECT_EQ(smallerNonZero(3, -3, 0.001f), -3);
  EXPECT_EQ(smallerNonZero(0.0005f, -0.001f, 0.001f), 0);
  EXPECT_EQ(smallerNonZero(4, 0, 0.001f), 4);
  EXPECT_FLOAT_EQ(heightForWidth(50, {100, 40}), 20);
  EXPECT_FLOAT_EQ(heightForWidth(50, {0, 40}), 50 * 40 / 1e-6f);
  EXPECT_EQ(heightForWidth(50, {INFINITY, 40}), 0);
  EXPECT_EQ(heightForWidth(50, {NAN, 40}), 0);
  EXPECT_FLOAT_EQ(widthForHeight(20, {100, 40}), 50);
  EXPECT_EQ(widthForHeight(20, {100, INFINITY}), 0);
  EXPECT_LT(widthForHeight(20, {100, -5}), 0);  // negative sizes stay negative
}

}  // namespace
}  // namespace geometry
