#include "vexa/src/core/vec4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "hwy/targets.h"
#include "vexa/src/core/matrix_kernels.h"

namespace vexa {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Lane-by-lane reference. `nanIsSet` is the lane rule of the target under test.
struct Reference {
  bool nanIsSet;
  bool set(float v) const { return std::isnan(v) ? nanIsSet : v != 0; }
};

bool SameBits(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof(float)) == 0;
}

void ExpectLanes(const Vec4& actual, const Vec4& expected, const std::string& what) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(SameBits(actual[i], expected[i]))
        << what << " lane " << i << ": " << actual[i] << " expected " << expected[i];
  }
}

template <typename F>
Vec4 PerLane(F f) {
  Vec4 r;
  for (int i = 0; i < 4; ++i) r[i] = f(i);
  return r;
}

// Every compiled target against the reference over operands with zeros, signed zeros, NaNs,
// infinities and ordinary values.
TEST(Vec4Test, EveryTargetMatchesScalar) {
  const auto targets = kernels::AvailableTargets();
  ASSERT_FALSE(targets.empty());
  std::mt19937 rng(7);
  const float specials[] = {0.0f, -0.0f, 1.0f, -2.5f, kNaN, INFINITY, -INFINITY, 3e-39f, 1e30f};
  std::uniform_real_distribution<float> u(-10, 10);
  std::uniform_int_distribution<int> pick(0, 2 * static_cast<int>(std::size(specials)) - 1);
  auto draw = [&]() {
    int k = pick(rng);
    return k < static_cast<int>(std::size(specials)) ? specials[k] : u(rng);
  };
  for (int64_t target : targets) {
    kernels::ForceTarget(target);
    SCOPED_TRACE(hwy::TargetName(target));
    ASSERT_EQ(Vec4Target(), target);
    const Reference ref{!(target <= HWY_AVX3)};
    for (int round = 0; round < 300; ++round) {
      const Vec4 a(draw(), draw(), draw(), draw());
      const Vec4 b(draw(), draw(), draw(), draw());
      const Vec4 c(draw(), draw(), draw(), draw());
      const float s = draw();
      using Binary = std::function<float(float, float)>;
      const std::pair<const char*, std::pair<Vec4, Binary>> binaries[] = {
          {"+", {a + b, [](float x, float y) { return x + y; }}},
          {"-", {a - b, [](float x, float y) { return x - y; }}},
          {"*", {a * b, [](float x, float y) { return x * y; }}},
          {"/", {a / b, [](float x, float y) { return x / y; }}},
          {"Min", {Min(a, b), [](float x, float y) { return x < y ? x : y; }}},
          {"Max", {Max(a, b), [](float x, float y) { return x > y ? x : y; }}},
          {"Or", {Or(a, b), [&](float x, float y) { return ref.set(x) || ref.set(y) ? 1.0f : 0.0f; }}},
          {"And", {And(a, b), [&](float x, float y) { return ref.set(x) && ref.set(y) ? 1.0f : 0.0f; }}},
          {"*s", {a * s, [&](float x, float) { return x * s; }}},
          {"s*", {s * a, [&](float x, float) { return s * x; }}},
          {"/s", {a / s, [&](float x, float) { return x / s; }}},
          {"s/", {s / a, [&](float x, float) { return s / x; }}},
          {">=", {GreaterEqual(a, s), [&](float x, float) { return x >= s ? 1.0f : 0.0f; }}},
          {"<", {Less(a, s), [&](float x, float) { return x < s ? 1.0f : 0.0f; }}},
          {"neg", {-a, [](float x, float) { return -x; }}},
          {"Abs", {Abs(a), [](float x, float) { return std::fabs(x); }}},
          {"Sqrt", {Sqrt(a), [](float x, float) { return std::sqrt(x); }}},
      };
      for (const auto& [name, pair] : binaries) {
        ExpectLanes(pair.first, PerLane([&](int i) { return pair.second(a[i], b[i]); }), name);
      }
      ExpectLanes(Select(c, a, b), PerLane([&](int i) { return ref.set(c[i]) ? a[i] : b[i]; }), "Select");
      bool any = false, all = true;
      for (int i = 0; i < 4; ++i) {
        any = any || ref.set(c[i]);
        all = all && ref.set(c[i]);
      }
      EXPECT_EQ(Any(c), any);
      EXPECT_EQ(All(c), all);
    }
  }
  kernels::ForceTarget(0);
}

TEST(Vec4Test, LaneTestsAndComparisons) {
  EXPECT_FALSE(Any(Vec4(0, 0, 0, 0)));
  EXPECT_TRUE(Any(Vec4(0, -0.0f, 0, 3)));
  EXPECT_FALSE(All(Vec4(1, 2, 3, 0)));
  EXPECT_TRUE(All(Vec4(1, 2, 3, 4)));
  ExpectLanes(Or(Vec4(0, 2, 0, 0), Vec4(0, 0, 0, -1)), Vec4(0, 1, 0, 1), "Or");
  ExpectLanes(And(Vec4(0, 2, 0, 0), Vec4(0, 0, 0, -1)), Vec4(0, 0, 0, 0), "And");
  ExpectLanes(GreaterEqual(Vec4(1, 2, 3, 4), 3), Vec4(0, 0, 1, 1), "GreaterEqual");
  ExpectLanes(Less(Vec4(1, 2, 3, 4), 3), Vec4(1, 1, 0, 0), "Less");
  // Comparisons with a scalar are false for NaN on every target.
  ExpectLanes(GreaterEqual(Vec4(kNaN, 5, kNaN, -5), 0), Vec4(0, 1, 0, 0), "GreaterEqual NaN");
  ExpectLanes(Less(Vec4(kNaN, 5, kNaN, -5), 0), Vec4(0, 0, 0, 1), "Less NaN");
}

TEST(Vec4Test, NearlyEqualAndAccessors) {
  EXPECT_TRUE(NearlyEqual(Vec4(1, 1, 1, 1), Vec4(1.0002f, 1, 1, 1)));
  EXPECT_FALSE(NearlyEqual(Vec4(1, 1, 1, 1), Vec4(1.0003f, 1, 1, 1)));
  EXPECT_FALSE(NearlyEqual(Vec4(1, 1, 1, 1), Vec4(1, 1, 1, kNaN)));
  EXPECT_TRUE(NearlyEqual(Vec3{1, 2, 3}, Vec3{1, 2.0002f, 3}));
  EXPECT_FALSE(NearlyEqual(Vec3{1, 2, 3}, Vec3{1, 2, 3.0003f}));
  Vec4 v(1, 2, 3, 4);
  v[2] = 9;
  EXPECT_EQ(v[2], 9);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&v) % 16, 0u);
  Point p = Point{6, -3} / 2;
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, -1.5f);
}

}  // namespace
}  // namespace vexa
