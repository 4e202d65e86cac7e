#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <numbers>
#include <random>

#include "dataproc/src/tree/node_geometry.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "entity/src/pools/entity_pools.h"
#include "geometry/src/node_transform_3d.h"

namespace dataproc {
namespace {

using testing::plainId;
using Mat3 = Eigen::Matrix3d;
using Mat4 = Eigen::Matrix4d;

struct Affine {
  double a, c, e, b, d, f;  // scaleX, skewX, transX, skewY, scaleY, transY
};

void setTransform(entity::SharedProperty& p, const Affine& t) {
  auto m = std::make_shared<Schema::Matrix>();
  m->set_m00(float(t.a));
  m->set_m01(float(t.c));
  m->set_m02(float(t.e));
  m->set_m10(float(t.b));
  m->set_m11(float(t.d));
  m->set_m12(float(t.f));
  p.set(12, entity::obtainGlobalEntityPools()->intern<Schema::Matrix>(12, m));
}
void setSize(entity::SharedProperty& p, double w, double h) {
  auto v = std::make_shared<Schema::Vector>();
  v->set_x(float(w));
  v->set_y(float(h));
  p.set(11, entity::obtainGlobalEntityPools()->intern<Schema::Vector>(11, v));
}
void set3D(entity::SharedProperty& p, double rx, double ry, double depth) {
  auto pools = entity::obtainGlobalEntityPools();
  p.set(389, 1);
  auto posture = std::make_shared<Schema::Posture>();
  posture->set_field1(float(rx));
  posture->set_field2(float(ry));
  p.set(390, pools->intern<Schema::Posture>(390, posture));
  auto origin = std::make_shared<Schema::Vector>();
  origin->set_x(0.5f);
  origin->set_y(0.5f);
  p.set(392, pools->intern<Schema::Vector>(392, origin));
  float d = float(depth);
  uint32_t word;
  std::memcpy(&word, &d, 4);
  p.set(391, word);
}

Mat3 eigen(const Affine& t) {
  Mat3 m;
  m << t.a, t.c, t.e, t.b, t.d, t.f, 0, 0, 1;
  return m;
}
Mat4 embed(const Mat3& m) {
  Mat4 out = Mat4::Identity();
  out(0, 0) = m(0, 0);
  out(0, 1) = m(0, 1);
  out(0, 3) = m(0, 2);
  out(1, 0) = m(1, 0);
  out(1, 1) = m(1, 1);
  out(1, 3) = m(1, 2);
  return out;
}
Mat4 translate(double x, double y, double z) {
  Mat4 t = Mat4::Identity();
  t(0, 3) = x;
  t(1, 3) = y;
  t(2, 3) = z;
  return t;
}
Mat4 rotate(const Eigen::Vector3d& axis, double degrees) {
  Mat4 r = Mat4::Identity();
  r.block<3, 3>(0, 0) = Eigen::AngleAxisd(degrees * std::numbers::pi / 180, axis).toRotationMatrix();
  return r;
}
// The independent 3D placement, in double precision.
Mat4 independent(const Affine& t, double w, double h, double rx, double ry, double depth) {
  double px = 0.5 * w, py = 0.5 * h;
  Eigen::Vector3d mapped = eigen(t) * Eigen::Vector3d(px, py, 1);
  Mat4 linear = Mat4::Identity();
  linear(0, 0) = t.a;
  linear(0, 1) = t.c;
  linear(1, 0) = t.b;
  linear(1, 1) = t.d;
  linear = linear * rotate({1, 0, 0}, rx) * rotate({0, 1, 0}, ry);
  linear = translate(0, 0, depth) * linear;
  return translate(px, py, 0) * translate(mapped.x() - px, mapped.y() - py, 0) * linear *
         translate(-px, -py, 0);
}

void expectNear(const vexa::Matrix3D& actual, const Mat4& expected, double tolerance) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(actual.getRowColumn(r, c), expected(r, c), tolerance * (1 + std::abs(expected(r, c))))
          << "row " << r << " column " << c;
    }
  }
}

// Chains document -> page -> n nested nodes of given types with random transforms; some nodes
// carry an independent 3D transform.
TEST(NodeGeometryTest, AbsoluteTransformsMatchEigenOverRandomTrees) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  const uint32_t types[] = {4, 3, 5, 4, 6, 3, 4, 6};
  for (int tree = 0; tree < 40; ++tree) {
    SCOPED_TRACE(tree);
    testing::TreeFixture f;
    f.add(1, 1);
    auto page = f.add(2, 2, 1, "O");
    setTransform(*page->ownProperty(), {2, 0, 500, 0, 2, 500});  // a page's transform never counts
    Mat3 expected2D = Mat3::Identity();
    Mat4 expected3D = Mat4::Identity();
    uint32_t parent = 2;
    int depth = 2 + tree % 7;
    NodePtr leaf;
    for (int level = 0; level < depth; ++level) {
      uint32_t id = 100 + level;
      uint32_t type = types[(tree + level) % 8];
      double angle = unit(rng) * std::numbers::pi;
      double scale = 0.5 + (unit(rng) + 1) / 2;
      Affine t{scale * std::cos(angle), -scale * std::sin(angle), 100 * unit(rng),
               scale * std::sin(angle), scale * std::cos(angle),  100 * unit(rng)};
      double w = 50 + 50 * (unit(rng) + 1), h = 50 + 50 * (unit(rng) + 1);
      leaf = f.add(id, type, parent, "O");
      setTransform(*leaf->ownProperty(), t);
      setSize(*leaf->ownProperty(), w, h);
      Mat4 own = embed(eigen(t));
      if ((tree + level) % 3 == 0) {
        double rx = 40 * unit(rng), ry = 40 * unit(rng), z = 20 * unit(rng);
        set3D(*leaf->ownProperty(), rx, ry, z);
        own = independent(t, w, h, rx, ry, z);
      }
      expected2D = expected2D * eigen(t);
      // Walking up, a frame flattens what lies below it before its own transform applies: the
      // expectation is built from the leaf upwards at the end.
      (void)own;
      parent = id;
    }
    // Recompute the 3D expectation leaf-first to apply the frames' flattening.
    Mat4 acc = Mat4::Identity();
    for (int level = depth - 1; level >= 0; --level) {
      NodePtr n = f.tree->getNodeImpl(plainId(100 + level));
      vexa::Matrix m = entity::getNodeTransform(n);
      Affine t{m.getScaleX(), m.getSkewX(),  m.getTranslateX(),
               m.getSkewY(),  m.getScaleY(), m.getTranslateY()};
      Mat4 own = embed(eigen(t));
      if (nodeFlag(*n, 389)) {
        vexa::Point size = entity::getNodeSize(n);
        uint32_t word = 0;
        n->getInto(391, word);
        float z;
        std::memcpy(&z, &word, 4);
        auto pools = entity::globalEntityPools();
        n->getInto(390, word);
        const Schema::Posture* posture = pools->typedPoolForField<Schema::Posture>(390)->get(word);
        own = independent(t, size.x, size.y, posture->field1(), posture->field2(), z);
      }
      if (nodeTypeOf(n) == 4) acc.row(2) << 0, 0, 1, 0;
      acc = own * acc;
    }
    expected3D = acc;
    NodeBounding bound(leaf, f.tree);
    vexa::Matrix actual = bound.absoluteTransform();
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(actual.get(r * 3 + c), expected2D(r, c), 1e-3 * (1 + std::abs(expected2D(r, c))));
      }
    }
    expectNear(bound.absoluteTransform3D(), expected3D, 2e-3);
  }
}

TEST(NodeGeometryTest, UnusableValuesAndReferenceFrames) {
  testing::TreeFixture f;
  f.add(1, 1);
  f.add(2, 2, 1, "O");
  auto frame = f.add(10, 4, 2, "O");
  setTransform(*frame->ownProperty(), {1, 0, 100, 0, 1, 200});
  auto group = f.add(11, 3, 10, "O");
  setTransform(*group->ownProperty(), {1, 0, 5, 0, 1, 5});
  auto rect = f.add(12, 6, 11, "O");
  setTransform(*rect->ownProperty(), {1, 0, 10, 0, 1, 20});
  setSize(*rect->ownProperty(), 30, 40);
  NodeBounding bound(rect, f.tree);
  EXPECT_FLOAT_EQ(bound.relativeX(), 15);
  EXPECT_FLOAT_EQ(bound.relativeY(), 25);
  EXPECT_FLOAT_EQ(bound.absoluteX(), 115);
  EXPECT_FLOAT_EQ(bound.absoluteY(), 225);
  vexa::Rect box = bound.absoluteBounds();
  EXPECT_FLOAT_EQ(box.right, 145);
  EXPECT_FLOAT_EQ(box.bottom, 265);
  auto bad = f.add(13, 6, 11, "P");
  setSize(*bad->ownProperty(), std::nan(""), 10);
  setTransform(*bad->ownProperty(), {1, 0, INFINITY, 0, 1, 0});
  EXPECT_EQ(entity::getNodeSize(bad).x, 0);
  EXPECT_TRUE(entity::getNodeTransform(bad).isIdentity());
  // Children bounds skip the unusable node.
  vexa::Rect children = NodeBounding(group, f.tree).childrenBounds();
  EXPECT_FLOAT_EQ(children.left, 10);
  EXPECT_FLOAT_EQ(children.bottom, 60);
}

TEST(NodeGeometryTest, GroupAndFrameMaskRules) {
  testing::TreeFixture f;
  f.add(1, 1);
  f.add(2, 2, 1, "O");
  auto group = f.add(10, 3, 2, "O");
  // Children: mask M at x 0, shape S1 at x 100, frame F (mask disabled) at x 200, shape S2 at 300.
  auto child = [&](uint32_t id, uint32_t type, float x, bool mask, bool maskDisabled, bool visible) {
    auto n = f.add(id, type, 10, std::string(1, char('A' + id % 20)));
    setTransform(*n->ownProperty(), {1, 0, x, 0, 1, 0});
    setSize(*n->ownProperty(), 10, 10);
    if (mask) n->ownProperty()->set(13, 1);
    if (maskDisabled) n->ownProperty()->set(40, 1);
    if (!visible) n->ownProperty()->set(6, 0);
    return n;
  };
  struct Case {
    bool maskVisible;
    float groupRight;  // the right edge of the group's box
    float frameRight;
  };
  for (const Case& c : {Case{true, 310, 210}, Case{false, 310, 210}}) {
    std::vector<NodePtr> kids{child(20, 6, 0, true, false, c.maskVisible),
                              child(21, 6, 100, false, false, true), child(22, 4, 200, false, true, true),
                              child(23, 6, 300, false, false, true)};
    GroupBounding g(group, kids, f.tree);
    g.update();
    EXPECT_FLOAT_EQ(g.boundBox().right, c.groupRight);
    // A hidden mask starts no masking: S1 counts, and the left edge is S1's.
    EXPECT_FLOAT_EQ(g.boundBox().left, c.maskVisible ? 0 : 100);
    FrameBounding fr(group, {kids[0], kids[1], kids[2]}, f.tree);
    fr.update();
    EXPECT_FLOAT_EQ(fr.boundBox().left, 0);  // the mask counts, visible or not
    EXPECT_FLOAT_EQ(fr.boundBox().right, c.frameRight);
  }
  GroupBounding none(group, {}, f.tree);
  none.update();
  EXPECT_FLOAT_EQ(none.boundBox().width(), 0);
  BooleanBounding boolean(group, {f.tree->getNodeImpl(plainId(21))}, f.tree);
  boolean.update();
  EXPECT_FLOAT_EQ(boolean.boundBox().left, 100);  // no delegate: the union of the children
}

TEST(NodeGeometryTest, IndependentTransformEdgeCases) {
  auto view = std::make_shared<entity::SharedProperty>();
  set3D(*view, 0, 0, 0);
  vexa::Matrix m = vexa::Matrix::MakeTrans(10, 20);
  vexa::Matrix3D flat = geometry::makeIndependentTransform3D(m, vexa::Point::Make(100, 50), view);
  vexa::Point3 p = flat.mapPoint(100, 50, 0);
  EXPECT_NEAR(p.x, 110, 1e-4);
  EXPECT_NEAR(p.y, 70, 1e-4);
  set3D(*view, 0, 90, 0);
  vexa::Point3 q =
      geometry::makeIndependentTransform3D(m, vexa::Point::Make(100, 50), view).mapPoint(100, 25, 0);
  EXPECT_NEAR(q.x, 60, 1e-3);
  EXPECT_NEAR(q.y, 45, 1e-3);
  EXPECT_NEAR(std::abs(q.z), 50, 1e-3);
  EXPECT_TRUE(geometry::makeIndependentTransform3D(m, vexa::Point::Make(1, 1), nullptr) ==
              vexa::Matrix3D::I());
}

}  // namespace
}  // namespace dataproc
