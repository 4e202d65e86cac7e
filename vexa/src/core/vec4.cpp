// Compiled once per highway target through foreach_target.h; the code between the
// HWY_BEFORE_NAMESPACE markers is instantiated for each target.
#ifndef HWY_COMPILE_ALL_ATTAINABLE
#define HWY_COMPILE_ALL_ATTAINABLE
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "vexa/src/core/vec4.cpp"
#include "vexa/src/core/vec4.h"

#include <cmath>

#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace vexa {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// One lane per vector: the portable form, with the unordered lane test (a NaN lane is set).
template <typename F>
HWY_INLINE Vec4 Lanes(F f) {
  Vec4 r;
  for (int i = 0; i < 4; ++i) r[i] = f(i);
  return r;
}
HWY_INLINE bool IsSet(float v) {
  return !(v == 0);
}
HWY_INLINE float One(bool set) {
  return set ? 1.0f : 0.0f;
}

Vec4 AddImpl(const Vec4& a, const Vec4& b) {
  return Lanes([&](int i) { return a[i] + b[i]; });
}
Vec4 SubImpl(const Vec4& a, const Vec4& b) {
  return Lanes([&](int i) { return a[i] - b[i]; });
}
Vec4 MulImpl(const Vec4& a, const Vec4& b) {
  return Lanes([&](int i) { return a[i] * b[i]; });
}
Vec4 DivImpl(const Vec4& a, const Vec4& b) {
  return Lanes([&](int i) { return a[i] / b[i]; });
}
Vec4 MinImpl(const Vec4& a, const Vec4& b) {
  return Lanes([&](int i) { return a[i] < b[i] ? a[i] : b[i]; });
}
Vec4 MaxImpl(const Vec4& a, const Vec4& b) {
  return Lanes([&](int i) { return a[i] > b[i] ? a[i] : b[i]; });
}
Vec4 SelectImpl(const Vec4& cond, const Vec4& a, const Vec4& b) {
  return Lanes([&](int i) { return IsSet(cond[i]) ? a[i] : b[i]; });
}
bool AnyImpl(const Vec4& a) {
  return IsSet(a[0]) || IsSet(a[1]) || IsSet(a[2]) || IsSet(a[3]);
}
bool AllImpl(const Vec4& a) {
  return IsSet(a[0]) && IsSet(a[1]) && IsSet(a[2]) && IsSet(a[3]);
}
Vec4 AbsImpl(const Vec4& a) {
  return Lanes([&](int i) { return std::fabs(a[i]); });
}
Vec4 SqrtImpl(const Vec4& a) {
  return Lanes([&](int i) { return std::sqrt(a[i]); });
}
Vec4 OrImpl(const Vec4& a, const Vec4& b) {
  return Lanes([&](int i) { return One(IsSet(a[i]) || IsSet(b[i])); });
}
Vec4 AndImpl(const Vec4& a, const Vec4& b) {
  return Lanes([&](int i) { return One(IsSet(a[i]) && IsSet(b[i])); });
}
Vec4 NegImpl(const Vec4& a) {
  return Lanes([&](int i) { return -a[i]; });
}
Vec4 MulScalarImpl(const Vec4& a, float s) {
  return Lanes([&](int i) { return a[i] * s; });
}
Vec4 DivScalarImpl(const Vec4& a, float s) {
  return Lanes([&](int i) { return a[i] / s; });
}
Vec4 ScalarDivImpl(float s, const Vec4& a) {
  return Lanes([&](int i) { return s / a[i]; });
}
Vec4 GreaterEqualImpl(const Vec4& a, float s) {
  return Lanes([&](int i) { return One(a[i] >= s); });
}
Vec4 LessImpl(const Vec4& a, float s) {
  return Lanes([&](int i) { return One(a[i] < s); });
}
#else
using D = hn::FixedTag<float, 4>;

HWY_INLINE hn::Vec<D> LoadVec(const Vec4& v) {
  return hn::Load(D(), v.values);
}

HWY_INLINE Vec4 StoreVec(hn::Vec<D> v) {
  Vec4 result;
  hn::Store(v, D(), result.values);
  return result;
}

// The set-lane test: the AVX-512 builds compare ordered (a NaN lane is unset), every other build
// unordered (a NaN lane is set).
HWY_INLINE hn::Mask<D> IsSet(hn::Vec<D> v) {
  const auto zero = hn::Zero(D());
#if HWY_TARGET <= HWY_AVX3
  return hn::Or(hn::Lt(v, zero), hn::Gt(v, zero));
#else
  return hn::Not(hn::Eq(v, zero));
#endif
}

HWY_INLINE Vec4 OneWhere(hn::Mask<D> mask) {
  return StoreVec(hn::IfThenElseZero(mask, hn::Set(D(), 1.0f)));
}

Vec4 AddImpl(const Vec4& a, const Vec4& b) {
  return StoreVec(hn::Add(LoadVec(a), LoadVec(b)));
}
Vec4 SubImpl(const Vec4& a, const Vec4& b) {
  return StoreVec(hn::Sub(LoadVec(a), LoadVec(b)));
}
Vec4 MulImpl(const Vec4& a, const Vec4& b) {
  return StoreVec(hn::Mul(LoadVec(a), LoadVec(b)));
}
Vec4 DivImpl(const Vec4& a, const Vec4& b) {
  return StoreVec(hn::Div(LoadVec(a), LoadVec(b)));
}
Vec4 MinImpl(const Vec4& a, const Vec4& b) {
  const auto va = LoadVec(a);
  const auto vb = LoadVec(b);
  return StoreVec(hn::IfThenElse(hn::Lt(va, vb), va, vb));
}
Vec4 MaxImpl(const Vec4& a, const Vec4& b) {
  const auto va = LoadVec(a);
  const auto vb = LoadVec(b);
  return StoreVec(hn::IfThenElse(hn::Gt(va, vb), va, vb));
}
Vec4 SelectImpl(const Vec4& cond, const Vec4& a, const Vec4& b) {
  return StoreVec(hn::IfThenElse(IsSet(LoadVec(cond)), LoadVec(a), LoadVec(b)));
}
bool AnyImpl(const Vec4& a) {
  return !hn::AllFalse(D(), IsSet(LoadVec(a)));
}
bool AllImpl(const Vec4& a) {
  return hn::AllTrue(D(), IsSet(LoadVec(a)));
}
Vec4 AbsImpl(const Vec4& a) {
  return StoreVec(hn::Abs(LoadVec(a)));
}
Vec4 SqrtImpl(const Vec4& a) {
  return StoreVec(hn::Sqrt(LoadVec(a)));
}
Vec4 OrImpl(const Vec4& a, const Vec4& b) {
  return OneWhere(hn::Or(IsSet(LoadVec(a)), IsSet(LoadVec(b))));
}
Vec4 AndImpl(const Vec4& a, const Vec4& b) {
  return OneWhere(hn::And(IsSet(LoadVec(a)), IsSet(LoadVec(b))));
}
Vec4 NegImpl(const Vec4& a) {
  return StoreVec(hn::Neg(LoadVec(a)));
}
Vec4 MulScalarImpl(const Vec4& a, float s) {
  return StoreVec(hn::Mul(LoadVec(a), hn::Set(D(), s)));
}
Vec4 DivScalarImpl(const Vec4& a, float s) {
  return StoreVec(hn::Div(LoadVec(a), hn::Set(D(), s)));
}
Vec4 ScalarDivImpl(float s, const Vec4& a) {
  return StoreVec(hn::Div(hn::Set(D(), s), LoadVec(a)));
}
Vec4 GreaterEqualImpl(const Vec4& a, float s) {
  return OneWhere(hn::Ge(LoadVec(a), hn::Set(D(), s)));
}
Vec4 LessImpl(const Vec4& a, float s) {
  return OneWhere(hn::Lt(LoadVec(a), hn::Set(D(), s)));
}
#endif

int64_t Vec4TargetImpl() {
  return HWY_TARGET;
}

}  // namespace HWY_NAMESPACE
}  // namespace vexa
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vexa {

HWY_EXPORT(AddImpl);
HWY_EXPORT(SubImpl);
HWY_EXPORT(MulImpl);
HWY_EXPORT(DivImpl);
HWY_EXPORT(MinImpl);
HWY_EXPORT(MaxImpl);
HWY_EXPORT(SelectImpl);
HWY_EXPORT(AnyImpl);
HWY_EXPORT(AllImpl);
HWY_EXPORT(AbsImpl);
HWY_EXPORT(SqrtImpl);
HWY_EXPORT(OrImpl);
HWY_EXPORT(AndImpl);
HWY_EXPORT(NegImpl);
HWY_EXPORT(MulScalarImpl);
HWY_EXPORT(DivScalarImpl);
HWY_EXPORT(ScalarDivImpl);
HWY_EXPORT(GreaterEqualImpl);
HWY_EXPORT(LessImpl);
HWY_EXPORT(Vec4TargetImpl);

Vec4 operator+(const Vec4& a, const Vec4& b) {
  return HWY_DYNAMIC_DISPATCH(AddImpl)(a, b);
}
Vec4 operator-(const Vec4& a, const Vec4& b) {
  return HWY_DYNAMIC_DISPATCH(SubImpl)(a, b);
}
Vec4 operator*(const Vec4& a, const Vec4& b) {
  return HWY_DYNAMIC_DISPATCH(MulImpl)(a, b);
}
Vec4 operator/(const Vec4& a, const Vec4& b) {
  return HWY_DYNAMIC_DISPATCH(DivImpl)(a, b);
}
Vec4 operator-(const Vec4& a) {
  return HWY_DYNAMIC_DISPATCH(NegImpl)(a);
}
Vec4 operator*(const Vec4& a, float s) {
  return HWY_DYNAMIC_DISPATCH(MulScalarImpl)(a, s);
}
Vec4 operator*(float s, const Vec4& a) {
  return HWY_DYNAMIC_DISPATCH(MulScalarImpl)(a, s);
}
Vec4 operator/(const Vec4& a, float s) {
  return HWY_DYNAMIC_DISPATCH(DivScalarImpl)(a, s);
}
Vec4 operator/(float s, const Vec4& a) {
  return HWY_DYNAMIC_DISPATCH(ScalarDivImpl)(s, a);
}
Vec4 Min(const Vec4& a, const Vec4& b) {
  return HWY_DYNAMIC_DISPATCH(MinImpl)(a, b);
}
Vec4 Max(const Vec4& a, const Vec4& b) {
  return HWY_DYNAMIC_DISPATCH(MaxImpl)(a, b);
}
Vec4 Select(const Vec4& cond, const Vec4& a, const Vec4& b) {
  return HWY_DYNAMIC_DISPATCH(SelectImpl)(cond, a, b);
}
bool Any(const Vec4& a) {
  return HWY_DYNAMIC_DISPATCH(AnyImpl)(a);
}
bool All(const Vec4& a) {
  return HWY_DYNAMIC_DISPATCH(AllImpl)(a);
}
Vec4 Abs(const Vec4& a) {
  return HWY_DYNAMIC_DISPATCH(AbsImpl)(a);
}
Vec4 Sqrt(const Vec4& a) {
  return HWY_DYNAMIC_DISPATCH(SqrtImpl)(a);
}
Vec4 Or(const Vec4& a, const Vec4& b) {
  return HWY_DYNAMIC_DISPATCH(OrImpl)(a, b);
}
Vec4 And(const Vec4& a, const Vec4& b) {
  return HWY_DYNAMIC_DISPATCH(AndImpl)(a, b);
}
Vec4 GreaterEqual(const Vec4& a, float s) {
  return HWY_DYNAMIC_DISPATCH(GreaterEqualImpl)(a, s);
}
Vec4 Less(const Vec4& a, float s) {
  return HWY_DYNAMIC_DISPATCH(LessImpl)(a, s);
}

int64_t Vec4Target() {
  return HWY_DYNAMIC_DISPATCH(Vec4TargetImpl)();
}

namespace {
constexpr float kNearlyEqualTolerance = 1.0f / 4096.0f;

bool Near(float a, float b) {
  return std::fabs(a - b) <= kNearlyEqualTolerance;
}
}  // namespace

bool NearlyEqual(const Vec3& a, const Vec3& b) {
  return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z);
}

bool NearlyEqual(const Vec4& a, const Vec4& b) {
  for (int i = 0; i < 4; ++i) {
    if (!Near(a[i], b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace vexa
#endif  // HWY_ONCE
