#include "vexa/src/core/matrix.h"

#include <cmath>
#include <cstring>

#include "vexa/src/core/matrix_kernels.h"

namespace vexa {

namespace {

constexpr float kNearlyZero = 1.0f / (1 << 12);
// 2^-36: the determinant below which a matrix is treated as singular.
constexpr double kSingularDet = 1.0 / (1ull << 36);

// Float bits with -0 folded to 0, so that "nonzero" means neither +0 nor -0 (NaN is nonzero).
inline int32_t zeroFolded(float v) {
  int32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits & 0x7FFFFFFF ? bits : 0;
}

inline bool isZero(float v) {
  return zeroFolded(v) == 0;
}

void sinCosForDegrees(float degrees, float* sinValue, float* cosValue) {
  float radians = degrees * 0.017453292f;
  float s = std::sin(radians);
  float c = std::cos(radians);
  // Snap tiny values so that multiples of 90 degrees give exact 0 and +-1 entries.
  *sinValue = std::fabs(s) <= kNearlyZero ? 0.0f : s;
  *cosValue = std::fabs(c) <= kNearlyZero ? 0.0f : c;
}

// The determinant of the 2x2 part, or of the whole 3x3 (expanded along the first row), in double.
double determinant(const float* m, bool perspective) {
  if (perspective) {
    return static_cast<double>(m[0]) * (static_cast<double>(m[4]) * m[8] - static_cast<double>(m[5]) * m[7]) +
           static_cast<double>(m[1]) * (static_cast<double>(m[5]) * m[6] - static_cast<double>(m[3]) * m[8]) +
           static_cast<double>(m[2]) * (static_cast<double>(m[3]) * m[7] - static_cast<double>(m[4]) * m[6]);
  }
  return static_cast<double>(m[0]) * m[4] - static_cast<double>(m[1]) * m[3];
}

// The eigenvalues of the symmetric product of the 2x2 part with its transpose (the squared
// singular values); false when either is not finite.
bool squaredScales(const float* m, float* smaller, float* larger) {
  float a = m[0] * m[0] + m[3] * m[3];
  float b = m[0] * m[1] + m[3] * m[4];
  float c = m[1] * m[1] + m[4] * m[4];
  if (b * b <= 5.9604645e-8f) {
    *larger = a > c ? a : c;
    *smaller = a > c ? c : a;
  } else {
    float mid = (a + c) * 0.5f;
    float half = std::sqrt((a - c) * (a - c) + 4 * b * b) * 0.5f;
    *larger = mid + half;
    *smaller = mid - half;
  }
  return *larger * 0 == 0 && *smaller * 0 == 0;
}

// Column lengths of the 2x2 part, in double.
void columnLengths(const float* m, double* sx, double* sy) {
  *sx = std::sqrt(static_cast<double>(m[0]) * m[0] + static_cast<double>(m[3]) * m[3]);
  *sy = std::sqrt(static_cast<double>(m[1]) * m[1] + static_cast<double>(m[4]) * m[4]);
}

// target = target * m (pre) or m * target, skipped when m's type says identity.
void concatUnlessIdentity(Matrix* target, const Matrix& m, bool pre) {
  if ((m.getType() & 0x0F) == 0) {
    return;
  }
  if (pre) {
    target->preConcat(m);
  } else {
    target->postConcat(m);
  }
}

}  // namespace

const Matrix& Matrix::I() {
  static constexpr Matrix identity(1, 0, 0, 0, 1, 0, 0, 0, 1, RectStaysRectMask);
  return identity;
}

Matrix Matrix::MakeTrans(float dx, float dy) {
  Matrix m;
  m.setTranslate(dx, dy);
  return m;
}

Matrix Matrix::MakeScale(float sx, float sy) {
  Matrix m;
  m.setScale(sx, sy);
  return m;
}

Matrix Matrix::MakeAll(float scaleX, float skewX, float transX, float skewY, float scaleY, float transY,
                       float persp0, float persp1, float persp2) {
  Matrix m;
  m.setAll(scaleX, skewX, transX, skewY, scaleY, transY, persp0, persp1, persp2);
  return m;
}

Matrix Matrix::MakeRectToRect(const Rect& src, const Rect& dst) {
  if (src.isEmpty()) {
    return I();
  }
  if (dst.isEmpty()) {
    // Everything collapses: nothing of the source stays visible.
    Matrix m;
    m.setAll(0, 0, 0, 0, 0, 0, 0, 0, 1);
    return m;
  }
  float sx = dst.width() / src.width();
  float sy = dst.height() / src.height();
  Matrix m;
  m.setAll(sx, 0, dst.left - src.left * sx, 0, sy, dst.top - src.top * sy);
  return m;
}

Matrix Matrix::Concat(const Matrix& a, const Matrix& b) {
  Matrix result;
  result.setConcat(a, b);
  return result;
}

uint32_t Matrix::computeTypeMask() const {
  const float* m = values_;
  uint32_t mask = (m[kMTransX] != 0 || m[kMTransY] != 0) ? TranslateMask : 0u;
  if (m[kMPersp0] != 0 || m[kMPersp1] != 0 || m[kMPersp2] != 1) {
    return mask | ScaleMask | AffineMask | PerspectiveMask;
  }
  bool skewX = !isZero(m[kMSkewX]);
  bool skewY = !isZero(m[kMSkewY]);
  bool scaleX = !isZero(m[kMScaleX]);
  bool scaleY = !isZero(m[kMScaleY]);
  if (skewX || skewY) {
    mask |= ScaleMask | AffineMask;
    if (skewX && skewY && !scaleX && !scaleY) {
      mask |= RectStaysRectMask;
    }
    return mask;
  }
  if (m[kMScaleX] != 1 || m[kMScaleY] != 1) {
    mask |= ScaleMask;
  }
  if (scaleX && scaleY) {
    mask |= RectStaysRectMask;
  }
  return mask;
}

uint32_t Matrix::getType() const {
  if (typeMask_ & UnknownMask) {
    typeMask_ = computeTypeMask();
  }
  return typeMask_;
}

void Matrix::reset() {
  *this = I();
}

void Matrix::setAll(float scaleX, float skewX, float transX, float skewY, float scaleY, float transY) {
  setAll(scaleX, skewX, transX, skewY, scaleY, transY, 0, 0, 1);
}

void Matrix::setAll(float scaleX, float skewX, float transX, float skewY, float scaleY, float transY,
                    float persp0, float persp1, float persp2) {
  values_[kMScaleX] = scaleX;
  values_[kMSkewX] = skewX;
  values_[kMTransX] = transX;
  values_[kMSkewY] = skewY;
  values_[kMScaleY] = scaleY;
  values_[kMTransY] = transY;
  values_[kMPersp0] = persp0;
  values_[kMPersp1] = persp1;
  values_[kMPersp2] = persp2;
  typeMask_ = UnknownMask;
}

void Matrix::setTranslate(float dx, float dy) {
  *this = I();
  if (dx != 0 || dy != 0) {
    values_[kMTransX] = dx;
    values_[kMTransY] = dy;
    typeMask_ = TranslateMask | RectStaysRectMask;
  }
}

void Matrix::setScale(float sx, float sy) {
  *this = I();
  if (sx == 1 && sy == 1) {
    return;
  }
  values_[kMScaleX] = sx;
  values_[kMScaleY] = sy;
  typeMask_ = ScaleMask | ((sx != 0 && sy != 0) ? RectStaysRectMask : 0u);
}

void Matrix::setScale(float sx, float sy, float px, float py) {
  setAll(sx, 0, px - sx * px, 0, sy, py - sy * py);
}

void Matrix::setSkew(float kx, float ky) {
  setAll(1, kx, 0, ky, 1, 0);
}

void Matrix::setSinCos(float sinValue, float cosValue) {
  setAll(cosValue, -sinValue, 0, sinValue, cosValue, 0);
}

void Matrix::setSinCos(float sinValue, float cosValue, float px, float py) {
  float oneMinusCos = 1 - cosValue;
  setAll(cosValue, -sinValue, sinValue * py + oneMinusCos * px, sinValue, cosValue,
         oneMinusCos * py - sinValue * px);
}

void Matrix::setRotate(float degrees) {
  float s;
  float c;
  sinCosForDegrees(degrees, &s, &c);
  setSinCos(s, c);
}

void Matrix::setRotate(float degrees, float px, float py) {
  float s;
  float c;
  sinCosForDegrees(degrees, &s, &c);
  setSinCos(s, c, px, py);
}

void Matrix::setConcat(const Matrix& a, const Matrix& b) {
  constexpr uint32_t kTypeOrUnknown = 0x8F;
  if ((a.typeMask_ & kTypeOrUnknown) == 0) {
    *this = b;
    return;
  }
  if ((b.typeMask_ & kTypeOrUnknown) == 0) {
    *this = a;
    return;
  }
  uint32_t aType = a.getType();
  uint32_t bType = b.getType();
  if ((aType | bType) & PerspectiveMask) {
    kernels::ConcatMatrix(a.values_, b.values_, values_);
    typeMask_ = UnknownMask;
    return;
  }
  const float* x = a.values_;
  const float* y = b.values_;
  if ((aType | bType) & AffineMask) {
    float sx = x[0] * y[0] + x[1] * y[3];
    float kx = x[0] * y[1] + x[1] * y[4];
    float tx = x[0] * y[2] + x[1] * y[5] + x[2];
    float ky = x[3] * y[0] + x[4] * y[3];
    float sy = x[3] * y[1] + x[4] * y[4];
    float ty = x[3] * y[2] + x[4] * y[5] + x[5];
    setAll(sx, kx, tx, ky, sy, ty);
    return;
  }
  float sx = x[kMScaleX] * y[kMScaleX];
  float tx = x[kMScaleX] * y[kMTransX] + x[kMTransX];
  float sy = x[kMScaleY] * y[kMScaleY];
  float ty = x[kMScaleY] * y[kMTransY] + x[kMTransY];
  values_[kMScaleX] = sx;
  values_[kMSkewX] = 0;
  values_[kMTransX] = tx;
  values_[kMSkewY] = 0;
  values_[kMScaleY] = sy;
  values_[kMTransY] = ty;
  values_[kMPersp0] = 0;
  values_[kMPersp1] = 0;
  values_[kMPersp2] = 1;
  uint32_t mask = (tx != 0 || ty != 0) ? TranslateMask : 0u;
  if (sx != 1 || sy != 1) {
    mask |= ScaleMask;
  }
  if (sx != 0 && sy != 0) {
    mask |= RectStaysRectMask;
  }
  typeMask_ = mask;
}

void Matrix::updateTranslateMask() {
  if (values_[kMTransX] != 0 || values_[kMTransY] != 0) {
    typeMask_ |= TranslateMask;
  } else {
    typeMask_ &= ~static_cast<uint32_t>(TranslateMask);
  }
}

void Matrix::preTranslate(float dx, float dy) {
  uint32_t mask = getType();
  if (mask & PerspectiveMask) {
    concatUnlessIdentity(this, MakeTrans(dx, dy), true);
    return;
  }
  if (mask & (ScaleMask | AffineMask)) {
    values_[kMTransX] += values_[kMScaleX] * dx + values_[kMSkewX] * dy;
    values_[kMTransY] += values_[kMSkewY] * dx + values_[kMScaleY] * dy;
  } else {
    values_[kMTransX] += dx;
    values_[kMTransY] += dy;
  }
  updateTranslateMask();
  typeMask_ &= ~static_cast<uint32_t>(PerspectiveMask);
}

void Matrix::postTranslate(float dx, float dy) {
  if (getType() & PerspectiveMask) {
    concatUnlessIdentity(this, MakeTrans(dx, dy), false);
    return;
  }
  values_[kMTransX] += dx;
  values_[kMTransY] += dy;
  updateTranslateMask();
}

void Matrix::preScale(float sx, float sy) {
  if (sx == 1 && sy == 1) {
    return;
  }
  values_[kMScaleX] *= sx;
  values_[kMSkewY] *= sx;
  values_[kMPersp0] *= sx;
  values_[kMSkewX] *= sy;
  values_[kMScaleY] *= sy;
  values_[kMPersp1] *= sy;
  // The stored mask is updated as is; an unknown mask keeps its 0x80 bit for the next reader.
  if ((typeMask_ & (AffineMask | PerspectiveMask)) == 0 && values_[kMScaleX] == 1 && values_[kMScaleY] == 1) {
    typeMask_ &= ~static_cast<uint32_t>(ScaleMask | AffineMask | PerspectiveMask);
  } else {
    typeMask_ |= ScaleMask;
    if (sx == 0 || sy == 0) {
      typeMask_ &= ~static_cast<uint32_t>(RectStaysRectMask);
    }
  }
}

void Matrix::preScale(float sx, float sy, float px, float py) {
  if (sx == 1 && sy == 1) {
    return;
  }
  Matrix m;
  m.setScale(sx, sy, px, py);
  preConcat(m);
}

void Matrix::postScale(float sx, float sy) {
  if (sx == 1 && sy == 1) {
    return;
  }
  postConcat(MakeScale(sx, sy));
}

void Matrix::postScale(float sx, float sy, float px, float py) {
  if (sx == 1 && sy == 1) {
    return;
  }
  Matrix m;
  m.setScale(sx, sy, px, py);
  postConcat(m);
}

void Matrix::preRotate(float degrees) {
  Matrix r;
  r.setRotate(degrees);
  concatUnlessIdentity(this, r, true);
}

void Matrix::preRotate(float degrees, float px, float py) {
  Matrix r;
  r.setRotate(degrees, px, py);
  concatUnlessIdentity(this, r, true);
}

void Matrix::postRotate(float degrees) {
  Matrix r;
  r.setRotate(degrees);
  concatUnlessIdentity(this, r, false);
}

void Matrix::postRotate(float degrees, float px, float py) {
  Matrix r;
  r.setRotate(degrees, px, py);
  concatUnlessIdentity(this, r, false);
}

void Matrix::preSkew(float kx, float ky) {
  if (kx == 0 && ky == 0) {
    return;
  }
  Matrix k;
  k.setSkew(kx, ky);
  preConcat(k);
}

void Matrix::postSkew(float kx, float ky) {
  if (kx == 0 && ky == 0) {
    return;
  }
  Matrix k;
  k.setSkew(kx, ky);
  postConcat(k);
}

bool Matrix::invert(Matrix* inverse) const {
  uint32_t mask = getType();
  const float* m = values_;
  if ((mask & 0x0F) == 0 || (mask & 0x0F) == TranslateMask) {
    if (inverse != nullptr) {
      float tx = m[kMTransX];
      float ty = m[kMTransY];
      inverse->setTranslate(-tx, -ty);
    }
    return true;
  }
  if ((mask & (AffineMask | PerspectiveMask)) == 0) {
    if (m[kMScaleX] == 0 || m[kMScaleY] == 0) {
      return false;
    }
    if (inverse != nullptr) {
      float invX = 1 / m[kMScaleX];
      float invY = 1 / m[kMScaleY];
      float tx = -m[kMTransX] * invX;
      float ty = -m[kMTransY] * invY;
      *inverse = I();
      inverse->values_[kMScaleX] = invX;
      inverse->values_[kMScaleY] = invY;
      inverse->values_[kMTransX] = tx;
      inverse->values_[kMTransY] = ty;
      inverse->typeMask_ = (mask & 0x0F) | RectStaysRectMask;
    }
    return true;
  }
  bool perspective = (mask & PerspectiveMask) != 0;
  double det = determinant(m, perspective);
  // A NaN or infinite determinant has no meaningful inverse: report failure instead of writing
  // a matrix of NaNs as a success.
  if (!std::isfinite(det) || std::fabs(det) <= kSingularDet) {
    return false;
  }
  if (inverse == nullptr) {
    return true;
  }
  double invDet = 1.0 / det;
  float out[9];
  if (perspective) {
    out[0] =
        static_cast<float>((static_cast<double>(m[4]) * m[8] - static_cast<double>(m[5]) * m[7]) * invDet);
    out[1] =
        static_cast<float>((static_cast<double>(m[2]) * m[7] - static_cast<double>(m[1]) * m[8]) * invDet);
    out[2] =
        static_cast<float>((static_cast<double>(m[1]) * m[5] - static_cast<double>(m[2]) * m[4]) * invDet);
    out[3] =
        static_cast<float>((static_cast<double>(m[5]) * m[6] - static_cast<double>(m[3]) * m[8]) * invDet);
    out[4] =
        static_cast<float>((static_cast<double>(m[0]) * m[8] - static_cast<double>(m[2]) * m[6]) * invDet);
    out[5] =
        static_cast<float>((static_cast<double>(m[2]) * m[3] - static_cast<double>(m[0]) * m[5]) * invDet);
    out[6] =
        static_cast<float>((static_cast<double>(m[3]) * m[7] - static_cast<double>(m[4]) * m[6]) * invDet);
    out[7] =
        static_cast<float>((static_cast<double>(m[1]) * m[6] - static_cast<double>(m[0]) * m[7]) * invDet);
    out[8] =
        static_cast<float>((static_cast<double>(m[0]) * m[4] - static_cast<double>(m[1]) * m[3]) * invDet);
  } else {
    out[0] = static_cast<float>(m[kMScaleY] * invDet);
    out[1] = static_cast<float>(-m[kMSkewX] * invDet);
    out[2] = static_cast<float>(
        (static_cast<double>(m[kMSkewX]) * m[kMTransY] - static_cast<double>(m[kMScaleY]) * m[kMTransX]) *
        invDet);
    out[3] = static_cast<float>(-m[kMSkewY] * invDet);
    out[4] = static_cast<float>(m[kMScaleX] * invDet);
    out[5] = static_cast<float>(
        (static_cast<double>(m[kMSkewY]) * m[kMTransX] - static_cast<double>(m[kMScaleX]) * m[kMTransY]) *
        invDet);
    out[6] = 0;
    out[7] = 0;
    out[8] = 1;
  }
  std::memcpy(inverse->values_, out, sizeof(out));
  inverse->typeMask_ = mask;
  return true;
}

bool Matrix::invertible() const {
  double det = determinant(values_, (getType() & PerspectiveMask) != 0);
  return std::isfinite(det) && std::fabs(det) > kSingularDet;
}

void Matrix::mapPoints(Point dst[], const Point src[], int count) const {
  if (count <= 0) {
    return;
  }
  uint32_t mask = getType() & 0x0F;
  if (mask == 0) {
    if (dst != src) {
      std::memmove(dst, src, sizeof(Point) * static_cast<size_t>(count));
    }
  } else if (mask == TranslateMask) {
    kernels::TransPoints(values_, dst, src, count);
  } else if (mask < AffineMask) {
    kernels::ScalePoints(values_, dst, src, count);
  } else if (mask < PerspectiveMask) {
    kernels::AffinePoints(values_, dst, src, count);
  } else {
    kernels::PerspPoints(values_, dst, src, count);
  }
}

void Matrix::mapXY(float x, float y, Point* result) const {
  Point p = {x, y};
  mapPoints(result, &p, 1);
}

void Matrix::mapHomogeneous(float x, float y, float z, float result[3]) const {
  kernels::MapHomogeneousPoint(values_, x, y, z, result);
}

void Matrix::mapRect(Rect* dst, const Rect& src) const {
  kernels::MapRect(values_, getType(), src, dst);
}

float Matrix::getMinScale() const {
  float smaller;
  float larger;
  if (!squaredScales(values_, &smaller, &larger)) {
    return 0;
  }
  return std::sqrt(std::max(0.0f, smaller));
}

float Matrix::getMaxScale() const {
  float smaller;
  float larger;
  if (!squaredScales(values_, &smaller, &larger)) {
    return 0;
  }
  return std::sqrt(std::max(0.0f, larger));
}

Point Matrix::getAxisScales() const {
  double sx;
  double sy;
  columnLengths(values_, &sx, &sy);
  return {static_cast<float>(sx), static_cast<float>(sy)};
}

bool Matrix::hasNonIdentityScale() const {
  double sx;
  double sy;
  columnLengths(values_, &sx, &sy);
  return sx != 1.0 || sy != 1.0;
}

bool Matrix::isFinite() const {
  float accumulator = 0;
  for (float v : values_) {
    accumulator *= v;
  }
  return accumulator == 0;
}

bool operator==(const Matrix& a, const Matrix& b) {
  for (int i = 0; i < 9; ++i) {
    if (!(a.values_[i] == b.values_[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace vexa
