#include <algorithm>
#include <cmath>
#include <cstring>

#include "colorprofile/color_profile.h"

namespace colorprofile {

namespace {

struct Pixel {
  float r, g, b, a;
};

float clamp01(float v) {
  // NaN becomes 0 so that it never reaches an integer conversion.
  return v > 0 ? (v < 1 ? v : 1) : 0;
}

uint32_t toUnorm(float v, float max) {
  return static_cast<uint32_t>(clamp01(v) * max + 0.5f);
}

Pixel load(const uint8_t* p, PixelFormat format) {
  switch (format) {
    case PixelFormat::A_8:
      return {0, 0, 0, p[0] / 255.0f};
    case PixelFormat::G_8: {
      float v = p[0] / 255.0f;
      return {v, v, v, 1};
    }
    case PixelFormat::BGR_565: {
      uint16_t w = static_cast<uint16_t>(p[0] | (p[1] << 8));
      return {((w >> 11) & 31) / 31.0f, ((w >> 5) & 63) / 63.0f, (w & 31) / 31.0f, 1};
    }
    case PixelFormat::RGBA_8888:
      return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    case PixelFormat::BGRA_8888:
      return {p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, p[3] / 255.0f};
    case PixelFormat::RGBA_1010102: {
      uint32_t w;
      std::memcpy(&w, p, 4);
      return {(w & 1023) / 1023.0f, ((w >> 10) & 1023) / 1023.0f, ((w >> 20) & 1023) / 1023.0f,
              (w >> 30) / 3.0f};
    }
    case PixelFormat::RGBA_hhhh: {
      uint16_t h[4];
      std::memcpy(h, p, 8);
      return {halfToFloat(h[0]), halfToFloat(h[1]), halfToFloat(h[2]), halfToFloat(h[3])};
    }
  }
  return {0, 0, 0, 0};
}

void store(uint8_t* p, PixelFormat format, const Pixel& px) {
  switch (format) {
    case PixelFormat::A_8:
      p[0] = static_cast<uint8_t>(toUnorm(px.a, 255));
      return;
    case PixelFormat::G_8:
      // Grey as the Rec. 709 luma of the encoded values.
      p[0] = static_cast<uint8_t>(toUnorm(0.2126f * px.r + 0.7152f * px.g + 0.0722f * px.b, 255));
      return;
    case PixelFormat::BGR_565: {
      uint32_t w = (toUnorm(px.r, 31) << 11) | (toUnorm(px.g, 63) << 5) | toUnorm(px.b, 31);
      p[0] = static_cast<uint8_t>(w & 0xFF);
      p[1] = static_cast<uint8_t>(w >> 8);
      return;
    }
    case PixelFormat::RGBA_8888:
      p[0] = static_cast<uint8_t>(toUnorm(px.r, 255));
      p[1] = static_cast<uint8_t>(toUnorm(px.g, 255));
      p[2] = static_cast<uint8_t>(toUnorm(px.b, 255));
      p[3] = static_cast<uint8_t>(toUnorm(px.a, 255));
      return;
    case PixelFormat::BGRA_8888:
      p[0] = static_cast<uint8_t>(toUnorm(px.b, 255));
      p[1] = static_cast<uint8_t>(toUnorm(px.g, 255));
      p[2] = static_cast<uint8_t>(toUnorm(px.r, 255));
      p[3] = static_cast<uint8_t>(toUnorm(px.a, 255));
      return;
    case PixelFormat::RGBA_1010102: {
      uint32_t w = toUnorm(px.r, 1023) | (toUnorm(px.g, 1023) << 10) | (toUnorm(px.b, 1023) << 20) |
                   (toUnorm(px.a, 3) << 30);
      std::memcpy(p, &w, 4);
      return;
    }
    case PixelFormat::RGBA_hhhh: {
      uint16_t h[4] = {floatToHalf(px.r), floatToHalf(px.g), floatToHalf(px.b), floatToHalf(px.a)};
      std::memcpy(p, h, 8);
      return;
    }
  }
}

// Encoding (linear to encoded) for one channel: the parametric inverse when there is one, else
// a table inverted by bisection over the forward curve.
struct Encoder {
  bool parametric = true;
  TransferFunction inverse;
  std::vector<float> table;

  bool init(const Curve& curve) {
    if (curve.parametric && invert(curve.fn, &inverse)) {
      parametric = true;
      return true;
    }
    parametric = false;
    constexpr int kSize = 4096;
    table.resize(kSize);
    for (int i = 0; i < kSize; ++i) {
      float y = static_cast<float>(i) / (kSize - 1);
      float lo = 0, hi = 1;
      bool increasing = eval(curve, 1.0f) >= eval(curve, 0.0f);
      for (int step = 0; step < 24; ++step) {
        float mid = 0.5f * (lo + hi);
        bool below = eval(curve, mid) < y;
        if (below == increasing) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
      table[i] = 0.5f * (lo + hi);
    }
    return true;
  }

  float operator()(float x) const {
    if (parametric) {
      return eval(inverse, x);
    }
    float pos = clamp01(x) * static_cast<float>(table.size() - 1);
    auto lo = static_cast<size_t>(pos);
    if (lo >= table.size() - 1) {
      return table.back();
    }
    float t = pos - static_cast<float>(lo);
    return table[lo] + t * (table[lo + 1] - table[lo]);
  }
};

bool sameColour(const Profile& a, const Profile& b) {
  if (&a == &b) {
    return true;
  }
  if (std::memcmp(&a.toXYZD50, &b.toXYZD50, sizeof(Matrix3x3)) != 0) {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (a.trc[i].parametric != b.trc[i].parametric || a.trc[i].table != b.trc[i].table ||
        std::memcmp(&a.trc[i].fn, &b.trc[i].fn, sizeof(TransferFunction)) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

size_t bytesPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::A_8:
    case PixelFormat::G_8:
      return 1;
    case PixelFormat::BGR_565:
      return 2;
    case PixelFormat::RGBA_8888:
    case PixelFormat::BGRA_8888:
    case PixelFormat::RGBA_1010102:
      return 4;
    case PixelFormat::RGBA_hhhh:
      return 8;
  }
  return 0;
}

namespace {

bool isByteChannels(PixelFormat format) {
  return format == PixelFormat::RGBA_8888 || format == PixelFormat::BGRA_8888 || format == PixelFormat::G_8;
}

}  // namespace

struct PixelTransform::State {
  PixelFormat srcFormat = PixelFormat::RGBA_8888;
  PixelFormat dstFormat = PixelFormat::RGBA_8888;
  AlphaFormat srcAlpha = AlphaFormat::Unpremul;
  AlphaFormat dstAlpha = AlphaFormat::Unpremul;
  Profile from;
  Profile to;
  bool convert = false;
  bool alphaOnly = false;
  Matrix3x3 gamut;
  Encoder encoders[3];
  // Linear values of the 256 codes of 8-bit sources, per channel (only with convert).
  bool useDecodeTable = false;
  float decodeTable[3][256] = {};
  // For 8-bit destinations: the linear value at which each channel's code k+1 begins, so that
  // encoding and quantising is a search instead of a power per channel.
  bool useEncodeThresholds = false;
  float encodeThresholds[3][255] = {};
};

PixelTransform::PixelTransform() = default;
PixelTransform::~PixelTransform() = default;

bool PixelTransform::init(PixelFormat srcFormat, AlphaFormat srcAlpha, const Profile* srcProfile,
                          PixelFormat dstFormat, AlphaFormat dstAlpha, const Profile* dstProfile) {
  auto state = std::make_unique<State>();
  state->srcFormat = srcFormat;
  state->dstFormat = dstFormat;
  state->srcAlpha = srcAlpha;
  state->dstAlpha = dstAlpha;
  state->from = srcProfile != nullptr ? *srcProfile : sRGBProfile();
  state->to = dstProfile != nullptr ? *dstProfile : sRGBProfile();
  state->convert = !sameColour(state->from, state->to);
  state->alphaOnly = srcFormat == PixelFormat::A_8 || dstFormat == PixelFormat::A_8;
  if (state->convert) {
    const Profile& from = state->from;
    const Profile& to = state->to;
    if (!from.hasTrc || !from.hasToXYZD50 || !to.hasTrc || !to.hasToXYZD50) {
      return false;
    }
    Matrix3x3 fromXYZ;
    if (!invert(to.toXYZD50, &fromXYZ)) {
      return false;
    }
    state->gamut = concat(fromXYZ, from.toXYZD50);
    for (int c = 0; c < 3; ++c) {
      state->encoders[c].init(to.trc[c]);
    }
    if (isByteChannels(srcFormat) && srcAlpha != AlphaFormat::PremulAsEncoded) {
      state->useDecodeTable = true;
      for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) {
          state->decodeTable[c][i] = eval(from.trc[c], static_cast<float>(i) / 255.0f);
        }
      }
    }
    if ((dstFormat == PixelFormat::RGBA_8888 || dstFormat == PixelFormat::BGRA_8888) &&
        dstAlpha != AlphaFormat::PremulAsEncoded) {
      bool sorted = true;
      for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 255; ++k) {
          float t = eval(to.trc[c], (static_cast<float>(k) + 0.5f) / 255.0f);
          state->encodeThresholds[c][k] = t;
          if (!std::isfinite(t) || (k > 0 && !(t > state->encodeThresholds[c][k - 1]))) {
            sorted = false;
          }
        }
      }
      state->useEncodeThresholds = sorted;
    }
  }
  state_ = std::move(state);
  return true;
}

void PixelTransform::apply(const void* src, void* dst, size_t count) const {
  if (state_ == nullptr) {
    return;
  }
  const State& s = *state_;
  const auto* in = static_cast<const uint8_t*>(src);
  auto* out = static_cast<uint8_t*>(dst);
  size_t inStride = bytesPerPixel(s.srcFormat);
  size_t outStride = bytesPerPixel(s.dstFormat);
  for (size_t i = 0; i < count; ++i) {
    Pixel px = load(in + i * inStride, s.srcFormat);
    if (s.srcAlpha == AlphaFormat::Opaque) {
      px.a = 1;
    }
    if (!s.alphaOnly) {
      if (s.srcAlpha == AlphaFormat::PremulAsEncoded) {
        float inv = 1.0f / px.a;
        if (!std::isfinite(inv)) {
          inv = 0;
        }
        px.r *= inv;
        px.g *= inv;
        px.b *= inv;
      }
      if (s.convert) {
        float lr, lg, lb;
        if (s.useDecodeTable) {
          lr = s.decodeTable[0][static_cast<int>(px.r * 255.0f + 0.5f)];
          lg = s.decodeTable[1][static_cast<int>(px.g * 255.0f + 0.5f)];
          lb = s.decodeTable[2][static_cast<int>(px.b * 255.0f + 0.5f)];
        } else {
          lr = eval(s.from.trc[0], px.r);
          lg = eval(s.from.trc[1], px.g);
          lb = eval(s.from.trc[2], px.b);
        }
        const auto& m = s.gamut.vals;
        float linear[3] = {m[0][0] * lr + m[0][1] * lg + m[0][2] * lb,
                           m[1][0] * lr + m[1][1] * lg + m[1][2] * lb,
                           m[2][0] * lr + m[2][1] * lg + m[2][2] * lb};
        float encoded[3];
        for (int c = 0; c < 3; ++c) {
          if (s.useEncodeThresholds) {
            float x = linear[c] == linear[c] ? linear[c] : 0.0f;  // NaN encodes as 0
            const float* t = s.encodeThresholds[c];
            int code = static_cast<int>(std::upper_bound(t, t + 255, x) - t);
            encoded[c] = static_cast<float>(code) / 255.0f;
          } else {
            encoded[c] = s.encoders[c](linear[c]);
          }
        }
        px.r = encoded[0];
        px.g = encoded[1];
        px.b = encoded[2];
      }
      if (s.dstAlpha == AlphaFormat::PremulAsEncoded) {
        px.r *= px.a;
        px.g *= px.a;
        px.b *= px.a;
      }
    }
    if (s.dstAlpha == AlphaFormat::Opaque) {
      px.a = 1;
    }
    store(out + i * outStride, s.dstFormat, px);
  }
}

bool transform(const void* src, PixelFormat srcFormat, AlphaFormat srcAlpha, const Profile* srcProfile,
               void* dst, PixelFormat dstFormat, AlphaFormat dstAlpha, const Profile* dstProfile,
               size_t count) {
  PixelTransform xf;
  if (!xf.init(srcFormat, srcAlpha, srcProfile, dstFormat, dstAlpha, dstProfile)) {
    return false;
  }
  xf.apply(src, dst, count);
  return true;
}

float halfToFloat(uint16_t h) {
  uint32_t sign = static_cast<uint32_t>(h & 0x8000) << 16;
  uint32_t exponent = (h >> 10) & 0x1F;
  uint32_t mantissa = h & 0x3FF;
  uint32_t bits;
  if (exponent == 0) {
    if (mantissa == 0) {
      bits = sign;
    } else {
      // Subnormal half: normalise into a float.
      int e = -1;
      do {
        ++e;
        mantissa <<= 1;
      } while ((mantissa & 0x400) == 0);
      bits = sign | static_cast<uint32_t>(127 - 15 - e) << 23 | (mantissa & 0x3FF) << 13;
    }
  } else if (exponent == 31) {
    bits = sign | 0x7F800000 | mantissa << 13;
  } else {
    bits = sign | (exponent + 112) << 23 | mantissa << 13;
  }
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

uint16_t floatToHalf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  uint32_t sign = (bits >> 16) & 0x8000;
  uint32_t absBits = bits & 0x7FFFFFFF;
  if (absBits > 0x7F800000) {
    return static_cast<uint16_t>(sign | 0x7E00);
  }
  if (absBits >= 0x47800000) {  // 65536 and above round to infinity
    // Values in [65520, 65536) also overflow under round-to-nearest.
    return static_cast<uint16_t>(sign | 0x7C00);
  }
  if (absBits < 0x38800000) {  // below the smallest normal half: subnormal or zero
    float a;
    std::memcpy(&a, &absBits, 4);
    auto m = static_cast<uint32_t>(std::nearbyint(a * 16777216.0f));  // units of 2^-24
    return static_cast<uint16_t>(sign | m);
  }
  uint32_t exponent = ((absBits >> 23) - 112) << 10;
  uint32_t mantissa = (absBits >> 13) & 0x3FF;
  uint32_t rest = absBits & 0x1FFF;
  uint32_t h = exponent | mantissa;
  // Round half to even; a carry out of the mantissa correctly bumps the exponent.
  if (rest > 0x1000 || (rest == 0x1000 && (h & 1))) {
    ++h;
  }
  return static_cast<uint16_t>(sign | h);
}

}  // namespace colorprofile
