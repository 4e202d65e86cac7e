#include <algorithm>
#include <cmath>

#include "colorprofile/color_profile.h"

namespace colorprofile {

namespace {

bool isFinite(const TransferFunction& tf) {
  return std::isfinite(tf.g) && std::isfinite(tf.a) && std::isfinite(tf.b) && std::isfinite(tf.c) &&
         std::isfinite(tf.d) && std::isfinite(tf.e) && std::isfinite(tf.f);
}

float evalPQish(const TransferFunction& tf, float x) {
  float xc = std::pow(x, tf.c);
  float num = std::fmax(tf.a + tf.b * xc, 0.0f);
  float den = tf.d + tf.e * xc;
  return std::pow(num / den, tf.f);
}

float evalHLGish(const TransferFunction& tf, float x) {
  float k = tf.f + 1.0f;
  float y = x * tf.a <= 1.0f ? std::pow(x * tf.a, tf.b) : std::exp((x - tf.e) * tf.c) + tf.d;
  return k * y;
}

float evalHLGinvish(const TransferFunction& tf, float x) {
  float k = tf.f + 1.0f;
  x /= k;
  return x <= 1.0f ? tf.a * std::pow(x, tf.b) : tf.c * std::log(x - tf.d) + tf.e;
}

// The normalised curves the PQ and HLG forms stand for.
const TransferFunction kPQish = {-2.0f,         -107 / 128.0f,  1.0f,          32 / 2523.0f,
                                 2413 / 128.0f, -2392 / 128.0f, 8192 / 1305.0f};
const TransferFunction kHLGish = {-3.0f,           2.0f, 2.0f, 1 / 0.17883277f, 0.28466892f, 0.55991073f,
                                  1 / 12.0f - 1.0f};

}  // namespace

TFType classify(const TransferFunction& tf) {
  if (!isFinite(tf)) {
    return TFType::Invalid;
  }
  if (tf.g < 0 && static_cast<float>(static_cast<int>(tf.g)) == tf.g) {
    switch (static_cast<int>(tf.g)) {
      case -2:
        return TFType::PQish;
      case -3:
        return tf.a > 0 && tf.b > 0 && tf.c > 0 ? TFType::HLGish : TFType::Invalid;
      case -4:
        return tf.a > 0 && tf.b > 0 && tf.c > 0 ? TFType::HLGinvish : TFType::Invalid;
      case -5:
        return tf.a > 0 ? TFType::PQ : TFType::Invalid;
      case -6:
        return tf.a > 0 && tf.b > 0 && tf.c > 0 ? TFType::HLG : TFType::Invalid;
      default:
        return TFType::Invalid;
    }
  }
  // Ordinary form: non-negative parameters where a negative one would fold the curve back.
  if (tf.g < 0 || tf.a < 0 || tf.c < 0 || tf.d < 0 || tf.a * tf.d + tf.b < 0) {
    return TFType::Invalid;
  }
  return TFType::SRGBish;
}

float eval(const TransferFunction& tf, float x) {
  float sign = x < 0 ? -1.0f : 1.0f;
  x *= sign;
  switch (classify(tf)) {
    case TFType::SRGBish:
      return sign * (x < tf.d ? tf.c * x + tf.f : std::pow(tf.a * x + tf.b, tf.g) + tf.e);
    case TFType::PQish:
      return sign * evalPQish(tf, x);
    case TFType::HLGish:
      return sign * evalHLGish(tf, x);
    case TFType::HLGinvish:
      return sign * evalHLGinvish(tf, x);
    case TFType::PQ:
      return sign * evalPQish(kPQish, x);
    case TFType::HLG:
      return sign * evalHLGish(kHLGish, x);
    case TFType::Invalid:
      break;
  }
  return 0.0f;
}

bool invert(const TransferFunction& tf, TransferFunction* inverse) {
  TransferFunction inv;
  switch (classify(tf)) {
    case TFType::Invalid:
    case TFType::PQ:
    case TFType::HLG:
      return false;
    case TFType::PQish:
      if (tf.f == 0 || tf.c == 0) {
        return false;
      }
      inv = {-2.0f, -tf.a, tf.d, 1.0f / tf.f, tf.b, -tf.e, 1.0f / tf.c};
      break;
    case TFType::HLGish:
    case TFType::HLGinvish:
      // Same breakpoints; the power and exponential segments swap for their inverses.
      inv = {classify(tf) == TFType::HLGish ? -4.0f : -3.0f,
             1.0f / tf.a,
             1.0f / tf.b,
             1.0f / tf.c,
             tf.d,
             tf.e,
             tf.f};
      break;
    case TFType::SRGBish: {
      // The linear segment covers [0, d); its image is [f, c*d + f).
      float dL = tf.c * tf.d + tf.f;
      float dR = std::pow(tf.a * tf.d + tf.b, tf.g) + tf.e;
      // A discontinuous curve has no inverse that one parametric form can express.
      if (tf.d > 0 && std::fabs(dL - dR) > 1 / 512.0f) {
        return false;
      }
      if (tf.d > 0) {
        if (tf.c <= 0) {
          return false;
        }
        inv.c = 1.0f / tf.c;
        inv.f = -tf.f / tf.c;
        inv.d = dL;
      }
      if (tf.d >= 1.0f) {
        // All of [0, 1] is on the linear segment; the power segment is never reached.
        inv.g = 1.0f;
        inv.a = 1.0f;
        inv.b = 0.0f;
        inv.e = 0.0f;
        break;
      }
      if (tf.a <= 0 || tf.g <= 0) {
        return false;
      }
      inv.g = 1.0f / tf.g;
      inv.a = std::pow(1.0f / tf.a, tf.g);
      inv.b = -inv.a * tf.e;
      inv.e = -tf.b / tf.a;
      if (!isFinite(inv)) {
        return false;
      }
      break;
    }
  }
  *inverse = inv;
  return true;
}

const TransferFunction& sRGBTransferFunction() {
  static const TransferFunction tf = {2.4f, 1 / 1.055f, 0.055f / 1.055f, 1 / 12.92f, 0.04045f, 0.0f, 0.0f};
  return tf;
}

const TransferFunction& identityTransferFunction() {
  static const TransferFunction tf = {1.0f, 1.0f, 0, 0, 0, 0, 0};
  return tf;
}

const Matrix3x3& sRGBToXYZD50() {
  static const Matrix3x3 m = {{
      {0.436065674f, 0.385147095f, 0.143066406f},
      {0.222488403f, 0.716873169f, 0.060607910f},
      {0.013916016f, 0.097076416f, 0.714096069f},
  }};
  return m;
}

bool invert(const Matrix3x3& src, Matrix3x3* inverse) {
  // Computed in double: float cofactors lose too much for the near-singular gamuts of real files.
  double a[3][3];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      a[r][c] = src.vals[r][c];
    }
  }
  double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
  if (det == 0 || !std::isfinite(det)) {
    return false;
  }
  double inv = 1.0 / det;
  double out[3][3] = {
      {c00, a[0][2] * a[2][1] - a[0][1] * a[2][2], a[0][1] * a[1][2] - a[0][2] * a[1][1]},
      {c01, a[0][0] * a[2][2] - a[0][2] * a[2][0], a[0][2] * a[1][0] - a[0][0] * a[1][2]},
      {c02, a[0][1] * a[2][0] - a[0][0] * a[2][1], a[0][0] * a[1][1] - a[0][1] * a[1][0]},
  };
  Matrix3x3 result;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      double v = out[r][c] * inv;
      if (!std::isfinite(static_cast<float>(v))) {
        return false;
      }
      result.vals[r][c] = static_cast<float>(v);
    }
  }
  *inverse = result;
  return true;
}

Matrix3x3 concat(const Matrix3x3& a, const Matrix3x3& b) {
  Matrix3x3 m;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      m.vals[r][c] = a.vals[r][0] * b.vals[0][c] + a.vals[r][1] * b.vals[1][c] + a.vals[r][2] * b.vals[2][c];
    }
  }
  return m;
}

bool primariesToXYZD50(float rx, float ry, float gx, float gy, float bx, float by, float wx, float wy,
                       Matrix3x3* toXYZD50) {
  if (wy == 0) {
    return false;
  }
  // Columns are the chromaticities as xyz; each is scaled so that RGB (1,1,1) lands on the white.
  Matrix3x3 primaries = {{{rx, gx, bx}, {ry, gy, by}, {1 - rx - ry, 1 - gx - gy, 1 - bx - by}}};
  Matrix3x3 primariesInv;
  if (!invert(primaries, &primariesInv)) {
    return false;
  }
  float wXYZ[3] = {wx / wy, 1.0f, (1 - wx - wy) / wy};
  float s[3];
  for (int r = 0; r < 3; ++r) {
    s[r] = primariesInv.vals[r][0] * wXYZ[0] + primariesInv.vals[r][1] * wXYZ[1] +
           primariesInv.vals[r][2] * wXYZ[2];
  }
  Matrix3x3 toXYZ;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      toXYZ.vals[r][c] = primaries.vals[r][c] * s[c];
    }
  }
  // Bradford adaptation from the white point to D50.
  const Matrix3x3 bradford = {
      {{0.8951f, 0.2664f, -0.1614f}, {-0.7502f, 1.7135f, 0.0367f}, {0.0389f, -0.0685f, 1.0296f}}};
  Matrix3x3 bradfordInv;
  if (!invert(bradford, &bradfordInv)) {
    return false;
  }
  const float d50[3] = {0.9642f, 1.0f, 0.8249f};
  float srcCone[3];
  float dstCone[3];
  for (int r = 0; r < 3; ++r) {
    srcCone[r] =
        bradford.vals[r][0] * wXYZ[0] + bradford.vals[r][1] * wXYZ[1] + bradford.vals[r][2] * wXYZ[2];
    dstCone[r] = bradford.vals[r][0] * d50[0] + bradford.vals[r][1] * d50[1] + bradford.vals[r][2] * d50[2];
  }
  Matrix3x3 scale;
  for (int i = 0; i < 3; ++i) {
    if (srcCone[i] == 0) {
      return false;
    }
    scale.vals[i][i] = dstCone[i] / srcCone[i];
  }
  Matrix3x3 adapt = concat(bradfordInv, concat(scale, bradford));
  Matrix3x3 result = concat(adapt, toXYZ);
  for (auto& row : result.vals) {
    for (float v : row) {
      if (!std::isfinite(v)) {
        return false;
      }
    }
  }
  *toXYZD50 = result;
  return true;
}

float eval(const Curve& curve, float x) {
  if (curve.parametric) {
    return eval(curve.fn, x);
  }
  if (curve.table.empty()) {
    return x;
  }
  if (curve.table.size() == 1) {
    return curve.table[0];
  }
  float clamped = std::fmin(std::fmax(x, 0.0f), 1.0f);
  float pos = clamped * static_cast<float>(curve.table.size() - 1);
  auto lo = static_cast<size_t>(pos);
  if (lo >= curve.table.size() - 1) {
    return curve.table.back();
  }
  float t = pos - static_cast<float>(lo);
  return curve.table[lo] + t * (curve.table[lo + 1] - curve.table[lo]);
}

bool areApproximateInverses(const Curve& curve, const TransferFunction& inverse) {
  size_t n = curve.parametric ? 256 : std::max<size_t>(curve.table.size(), 2);
  for (size_t i = 0; i < n; ++i) {
    float x = static_cast<float>(i) / static_cast<float>(n - 1);
    float y = eval(curve, x);
    if (std::fabs(eval(inverse, y) - x) > 1 / 512.0f) {
      return false;
    }
  }
  return true;
}

}  // namespace colorprofile
