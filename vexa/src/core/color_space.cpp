#include "vexa/src/core/color_space.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vexa/src/core/data.h"
#include "vexa/src/core/hash.h"
#include "vexa/src/core/image_info.h"
#include "vexa/src/core/print_error.h"

namespace vexa {

namespace NamedTransferFn {
const TransferFunction kSRGB = {2.4f, 0.94786727f, 0.052132700f, 0.077399381f, 0.04045f, 0.0f, 0.0f};
const TransferFunction kLinear = {1.0f, 1.0f, 0, 0, 0, 0, 0};
const TransferFunction k2Dot2 = {2.2f, 1.0f, 0, 0, 0, 0, 0};
}  // namespace NamedTransferFn

namespace NamedGamut {
const ColorMatrix33 kSRGB = {{{0.436065674f, 0.385147095f, 0.143066406f},
                              {0.222488403f, 0.716873169f, 0.060607910f},
                              {0.013916016f, 0.097076416f, 0.714096069f}}};
const ColorMatrix33 kDisplayP3 = {{{0.515102029f, 0.291965008f, 0.157152995f},
                                   {0.241181999f, 0.692236006f, 0.066581897f},
                                   {-0.001049410f, 0.041881800f, 0.784377992f}}};
const ColorMatrix33 kRec2020 = {{{0.673458993f, 0.165661007f, 0.125100002f},
                                 {0.279033005f, 0.675337970f, 0.045628801f},
                                 {-0.001931390f, 0.029979400f, 0.797161996f}}};
}  // namespace NamedGamut

namespace {

constexpr float kAlmostEqualTolerance = 1.0f / 2048.0f;

bool nearlyEqual(float a, float b, float tolerance) {
  return std::fabs(a - b) <= tolerance;
}

bool transferFnNear(const TransferFunction& x, const TransferFunction& y, float tolerance) {
  return nearlyEqual(x.g, y.g, tolerance) && nearlyEqual(x.a, y.a, tolerance) &&
         nearlyEqual(x.b, y.b, tolerance) && nearlyEqual(x.c, y.c, tolerance) &&
         nearlyEqual(x.d, y.d, tolerance) && nearlyEqual(x.e, y.e, tolerance) &&
         nearlyEqual(x.f, y.f, tolerance);
}

bool gamutNear(const ColorMatrix33& x, const ColorMatrix33& y, float tolerance) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (!nearlyEqual(x.vals[r][c], y.vals[r][c], tolerance)) {
        return false;
      }
    }
  }
  return true;
}

std::shared_ptr<ColorSpace> makeShared(const TransferFunction& tf, const ColorMatrix33& m) {
  return std::make_shared<ColorSpace>(tf, m);
}

}  // namespace

bool TransferFnAlmostEqual(const TransferFunction& x, const TransferFunction& y) {
  return transferFnNear(x, y, kAlmostEqualTolerance);
}

bool GamutAlmostEqual(const ColorMatrix33& x, const ColorMatrix33& y) {
  return gamutNear(x, y, kAlmostEqualTolerance);
}

bool ColorPrimaries::toXYZD50(ColorMatrix33* out) const {
  return colorprofile::primariesToXYZD50(rx, ry, gx, gy, bx, by, wx, wy, out);
}

ColorSpace::ColorSpace(const TransferFunction& transferFn, const ColorMatrix33& toXYZD50)
    : transferFn_(transferFn), toXYZD50_(toXYZD50) {
  static_assert(sizeof(TransferFunction) == 28 && sizeof(ColorMatrix33) == 36);
  transferFnHash_ = static_cast<uint32_t>(HashBytes(&transferFn_, sizeof(transferFn_), 0));
  toXYZD50Hash_ = static_cast<uint32_t>(HashBytes(&toXYZD50_, sizeof(toXYZD50_), 0));
}

std::shared_ptr<ColorSpace> ColorSpace::MakeSRGB() {
  static const auto instance = makeShared(NamedTransferFn::kSRGB, NamedGamut::kSRGB);
  return instance;
}

std::shared_ptr<ColorSpace> ColorSpace::MakeSRGBLinear() {
  static const auto instance = makeShared(NamedTransferFn::kLinear, NamedGamut::kSRGB);
  return instance;
}

std::shared_ptr<ColorSpace> ColorSpace::MakeDisplayP3() {
  static const auto instance = makeShared(NamedTransferFn::kSRGB, NamedGamut::kDisplayP3);
  return instance;
}

std::shared_ptr<ColorSpace> ColorSpace::MakeRGB(const TransferFunction& transferFn,
                                                const ColorMatrix33& toXYZD50) {
  constexpr float kTfTolerance = 0.001f;
  constexpr float kGamutTolerance = 0.01f;
  if (colorprofile::classify(transferFn) == colorprofile::TFType::Invalid) {
    return nullptr;
  }
  const TransferFunction& tf = transferFn;
  if (transferFnNear(tf, NamedTransferFn::kSRGB, kTfTolerance)) {
    if (gamutNear(toXYZD50, NamedGamut::kSRGB, kGamutTolerance)) {
      return MakeSRGB();
    }
    return makeShared(NamedTransferFn::kSRGB, toXYZD50);
  }
  bool linear = false;
  if (nearlyEqual(tf.a, 1, kTfTolerance) && nearlyEqual(tf.b, 0, kTfTolerance)) {
    if (nearlyEqual(tf.e, 0, kTfTolerance) && nearlyEqual(tf.g, 2.2f, kTfTolerance) && tf.d <= 0) {
      return makeShared(NamedTransferFn::k2Dot2, toXYZD50);
    }
    if (nearlyEqual(tf.e, 0, kTfTolerance) && nearlyEqual(tf.g, 1, kTfTolerance) && tf.d <= 0) {
      linear = true;
    }
  }
  // A linear segment that covers the whole range also makes the curve linear.
  if (nearlyEqual(tf.c, 1, kTfTolerance) && nearlyEqual(tf.f, 0, kTfTolerance) && tf.d >= 1) {
    linear = true;
  }
  if (linear) {
    if (gamutNear(toXYZD50, NamedGamut::kSRGB, kGamutTolerance)) {
      return MakeSRGBLinear();
    }
    return makeShared(NamedTransferFn::kLinear, toXYZD50);
  }
  return makeShared(transferFn, toXYZD50);
}

std::shared_ptr<ColorSpace> ColorSpace::MakeFromCICP(int primaries, int transferCharacteristics) {
  TransferFunction tf;
  switch (transferCharacteristics) {
    case 1:
    case 6:
    case 11:
    case 14:
    case 15:
      tf = {2.2222223f, 0.9096724f, 0.0903276f, 0.2222222f, 0.0812429f, 0, 0};
      break;
    case 4:
      tf = NamedTransferFn::k2Dot2;
      break;
    case 5:
      tf = {2.8f, 1, 0, 0, 0, 0, 0};
      break;
    case 7:
      tf = {2.2222223f, 0.8996267f, 0.1003733f, 0.25f, 0.0912863f, 0, 0};
      break;
    case 8:
      tf = NamedTransferFn::kLinear;
      break;
    case 13:
      tf = NamedTransferFn::kSRGB;
      break;
    case 17:
      tf = {2.6f, 1.0340805f, 0, 0, 0, 0, 0};
      break;
    default:
      return nullptr;
  }
  constexpr float kD65x = 0.3127f;
  constexpr float kD65y = 0.3290f;
  constexpr float kCx = 0.310f;
  constexpr float kCy = 0.316f;
  ColorPrimaries p;
  switch (primaries) {
    case 1:  // BT.709
      p = {0.640f, 0.330f, 0.300f, 0.600f, 0.150f, 0.060f, kD65x, kD65y};
      break;
    case 4:  // BT.470 System M
      p = {0.670f, 0.330f, 0.210f, 0.710f, 0.140f, 0.080f, kCx, kCy};
      break;
    case 5:  // BT.470 System B, G
      p = {0.640f, 0.330f, 0.290f, 0.600f, 0.150f, 0.060f, kD65x, kD65y};
      break;
    case 6:  // SMPTE 170M
    case 7:  // SMPTE 240M
      p = {0.630f, 0.340f, 0.310f, 0.595f, 0.155f, 0.070f, kD65x, kD65y};
      break;
    case 8:  // generic film
      p = {0.681f, 0.319f, 0.243f, 0.692f, 0.145f, 0.049f, kCx, kCy};
      break;
    case 9:  // BT.2020
      p = {0.708f, 0.292f, 0.170f, 0.797f, 0.131f, 0.046f, kD65x, kD65y};
      break;
    case 10:  // SMPTE ST 428-1 (CIE XYZ)
      p = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f / 3.0f, 1.0f / 3.0f};
      break;
    case 11:  // SMPTE RP 431-2
      p = {0.680f, 0.320f, 0.265f, 0.690f, 0.150f, 0.060f, 0.314f, 0.351f};
      break;
    case 12:  // SMPTE EG 432-1
      p = {0.680f, 0.320f, 0.265f, 0.690f, 0.150f, 0.060f, kD65x, kD65y};
      break;
    case 22:  // EBU Tech 3213-E
      p = {0.630f, 0.340f, 0.295f, 0.605f, 0.155f, 0.077f, kD65x, kD65y};
      break;
    default:
      return nullptr;
  }
  ColorMatrix33 toXYZD50;
  if (!p.toXYZD50(&toXYZD50)) {
    return nullptr;
  }
  return MakeRGB(tf, toXYZD50);
}

std::shared_ptr<ColorSpace> ColorSpace::MakeFromICC(const void* bytes, size_t length) {
  colorprofile::Profile profile;
  if (!colorprofile::parse(bytes, length, &profile)) {
    return nullptr;
  }
  if (!profile.hasTrc || !profile.hasToXYZD50) {
    return nullptr;
  }
  if (colorprofile::approximatelyEqualProfiles(profile, colorprofile::sRGBProfile())) {
    return MakeSRGB();
  }
  ColorMatrix33 inverse;
  if (!colorprofile::invert(profile.toXYZD50, &inverse)) {
    return nullptr;
  }
  const auto& trc = profile.trc;
  if (trc[0].parametric && trc[1].parametric && trc[2].parametric &&
      std::memcmp(&trc[0].fn, &trc[1].fn, sizeof(TransferFunction)) == 0 &&
      std::memcmp(&trc[0].fn, &trc[2].fn, sizeof(TransferFunction)) == 0) {
    return MakeRGB(trc[0].fn, profile.toXYZD50);
  }
  TransferFunction invSRGB;
  colorprofile::invert(NamedTransferFn::kSRGB, &invSRGB);
  for (const auto& curve : trc) {
    if (!colorprofile::areApproximateInverses(curve, invSRGB)) {
      return nullptr;
    }
  }
  return MakeRGB(NamedTransferFn::kSRGB, profile.toXYZD50);
}

bool ColorSpace::Equals(const ColorSpace* a, const ColorSpace* b) {
  if (a == b) {
    return true;
  }
  if (a == nullptr || b == nullptr) {
    return false;
  }
  return a->transferFnHash_ == b->transferFnHash_ && a->toXYZD50Hash_ == b->toXYZD50Hash_;
}

bool NeedConvertColorSpace(const std::shared_ptr<ColorSpace>& src, const std::shared_ptr<ColorSpace>& dst) {
  if (dst == nullptr) {
    return false;
  }
  const ColorSpace* source = src != nullptr ? src.get() : ColorSpace::MakeSRGB().get();
  return !ColorSpace::Equals(source, dst.get());
}

void ColorSpace::computeLazyDstFields() const {
  if (lazyState_.load(std::memory_order_acquire) == 2) {
    return;
  }
  uint8_t expected = 0;
  if (lazyState_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
    if (!colorprofile::invert(toXYZD50_, &fromXYZD50_)) {
      // The message names the library's own source location, which log readers search for.
      if (!colorprofile::invert(NamedGamut::kSRGB, &fromXYZD50_)) {
        FatalError("vexa/src/core/ColorSpace", 819, "colorprofile::invert(NamedGamut::kSRGB, &fromXYZD50_)");
      }
    }
    if (!colorprofile::invert(transferFn_, &invTransferFn_)) {
      colorprofile::invert(NamedTransferFn::kSRGB, &invTransferFn_);
    }
    lazyState_.store(2, std::memory_order_release);
    return;
  }
  while (lazyState_.load(std::memory_order_acquire) != 2) {
    std::this_thread::yield();
  }
}

TransferFunction ColorSpace::invTransferFunction() const {
  computeLazyDstFields();
  return invTransferFn_;
}

ColorMatrix33 ColorSpace::gamutTransformTo(const ColorSpace* dst) const {
  dst->computeLazyDstFields();
  return colorprofile::concat(dst->fromXYZD50_, toXYZD50_);
}

colorprofile::Profile ColorSpace::toSkcmsProfile() const {
  return colorprofile::makeProfile(transferFn_, toXYZD50_);
}

// ICC profile writer -------------------------------------------------------------------------

namespace {

constexpr uint32_t signature(const char s[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) | static_cast<uint8_t>(s[3]);
}

void writeU32(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v >> 24));
  out->push_back(static_cast<uint8_t>(v >> 16));
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}

void writeU16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}

int32_t toS15Fixed16(float v) {
  double scaled = std::floor(static_cast<double>(v) * 65536.0 + 0.5);
  if (!(scaled >= -2147483520.0)) {  // NaN clamps to the low end as well
    scaled = -2147483520.0;
  }
  if (scaled > 2147483520.0) {
    scaled = 2147483520.0;
  }
  return static_cast<int32_t>(scaled);
}

std::vector<uint8_t> textElement(const std::string& text) {
  std::vector<uint8_t> out;
  writeU32(&out, signature("mluc"));
  writeU32(&out, 0);
  writeU32(&out, 1);
  writeU32(&out, 12);
  writeU16(&out, static_cast<uint16_t>(('e' << 8) | 'n'));
  writeU16(&out, static_cast<uint16_t>(('U' << 8) | 'S'));
  writeU32(&out, static_cast<uint32_t>(2 * text.size()));
  writeU32(&out, 28);
  for (char c : text) {
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(c));
  }
  while (out.size() % 4 != 0) {
    out.push_back(0);
  }
  return out;
}

std::vector<uint8_t> xyzElement(float x, float y, float z) {
  std::vector<uint8_t> out;
  writeU32(&out, signature("XYZ "));
  writeU32(&out, 0);
  writeU32(&out, static_cast<uint32_t>(toS15Fixed16(x)));
  writeU32(&out, static_cast<uint32_t>(toS15Fixed16(y)));
  writeU32(&out, static_cast<uint32_t>(toS15Fixed16(z)));
  return out;
}

std::vector<uint8_t> curveElement(const TransferFunction& fn) {
  std::vector<uint8_t> out;
  writeU32(&out, signature("para"));
  writeU32(&out, 0);
  bool gammaOnly = fn.a == 1 && fn.b == 0 && fn.c == 0 && fn.d == 0 && fn.e == 0 && fn.f == 0;
  writeU16(&out, gammaOnly ? 0 : 4);
  writeU16(&out, 0);
  writeU32(&out, static_cast<uint32_t>(toS15Fixed16(fn.g)));
  if (!gammaOnly) {
    for (float v : {fn.a, fn.b, fn.c, fn.d, fn.e, fn.f}) {
      writeU32(&out, static_cast<uint32_t>(toS15Fixed16(v)));
    }
  }
  return out;
}

std::string describe(const TransferFunction& fn, const ColorMatrix33& gamut, bool srgbLike, uint64_t hash) {
  if (TransferFnAlmostEqual(fn, NamedTransferFn::kSRGB) && GamutAlmostEqual(gamut, NamedGamut::kSRGB)) {
    return "sRGB";
  }
  if (srgbLike) {
    const char* tfName = nullptr;
    if (TransferFnAlmostEqual(fn, NamedTransferFn::kSRGB)) {
      tfName = "sRGB";
    } else if (TransferFnAlmostEqual(fn, NamedTransferFn::k2Dot2)) {
      tfName = "2.2";
    } else if (TransferFnAlmostEqual(fn, NamedTransferFn::kLinear)) {
      tfName = "Linear";
    }
    const char* gamutName = nullptr;
    if (GamutAlmostEqual(gamut, NamedGamut::kSRGB)) {
      gamutName = "sRGB";
    } else if (GamutAlmostEqual(gamut, NamedGamut::kDisplayP3)) {
      gamutName = "Display P3";
    } else if (GamutAlmostEqual(gamut, NamedGamut::kRec2020)) {
      gamutName = "Rec2020";
    }
    if (tfName != nullptr && gamutName != nullptr) {
      return std::string(gamutName) + " Gamut with " + tfName + " Transfer";
    }
  }
  return "Corvane/VEXA/" + std::to_string(hash);
}

}  // namespace

std::shared_ptr<Data> MakeICCTextElement(const char* text) {
  auto bytes = textElement(text != nullptr ? text : "");
  return Data::MakeWithCopy(bytes.data(), bytes.size());
}

std::shared_ptr<Data> MakeICCTextTag(const char* text) {
  return MakeICCTextElement(text);
}

std::shared_ptr<Data> ColorSpace::toICCProfile() const {
  bool srgbLike = colorprofile::classify(transferFn_) == colorprofile::TFType::SRGBish;
  struct Tag {
    uint32_t signature;
    std::vector<uint8_t> body;  // empty: shares the previous tag's body
  };
  std::vector<Tag> tags;
  tags.push_back({signature("desc"), textElement(describe(transferFn_, toXYZD50_, srgbLike, hash()))});
  const char* columns[3] = {"rXYZ", "gXYZ", "bXYZ"};
  for (int c = 0; c < 3; ++c) {
    tags.push_back({signature(columns[c]),
                    xyzElement(toXYZD50_.vals[0][c], toXYZD50_.vals[1][c], toXYZD50_.vals[2][c])});
  }
  std::vector<uint8_t> whitePoint;
  writeU32(&whitePoint, signature("XYZ "));
  writeU32(&whitePoint, 0);
  writeU32(&whitePoint, 0x0000F6D6);
  writeU32(&whitePoint, 0x00010000);
  writeU32(&whitePoint, 0x0000D32D);
  tags.push_back({signature("wtpt"), whitePoint});
  if (srgbLike) {
    for (const char* name : {"rTRC", "gTRC", "bTRC"}) {
      auto body = curveElement(transferFn_);
      if (tags.back().body == body || (tags.back().body.empty() && tags.size() > 1)) {
        body.clear();
      }
      tags.push_back({signature(name), std::move(body)});
    }
  }
  tags.push_back({signature("cprt"), textElement("Corvane Inc. 2025")});

  size_t tableEnd = 132 + 12 * tags.size();
  size_t total = tableEnd;
  for (const auto& tag : tags) {
    total += tag.body.size();
  }
  std::vector<uint8_t> out;
  out.reserve(total);
  writeU32(&out, static_cast<uint32_t>(total));
  writeU32(&out, 0);
  writeU32(&out, 0x04300000);
  writeU32(&out, signature("mntr"));
  writeU32(&out, signature("RGB "));
  writeU32(&out, signature("XYZ "));
  for (uint16_t v : {2025, 9, 23, 0, 0, 0}) {
    writeU16(&out, v);
  }
  writeU32(&out, signature("acsp"));
  out.resize(out.size() + 24, 0);
  writeU32(&out, 1);
  writeU32(&out, 0x0000F6D6);
  writeU32(&out, 0x00010000);
  writeU32(&out, 0x0000D32D);
  out.resize(out.size() + 48, 0);
  writeU32(&out, static_cast<uint32_t>(tags.size()));
  size_t offset = tableEnd;
  size_t lastOffset = 0;
  size_t lastSize = 0;
  for (const auto& tag : tags) {
    writeU32(&out, tag.signature);
    if (!tag.body.empty()) {
      lastOffset = offset;
      lastSize = tag.body.size();
      offset += tag.body.size();
    }
    writeU32(&out, static_cast<uint32_t>(lastOffset));
    writeU32(&out, static_cast<uint32_t>(lastSize));
  }
  for (const auto& tag : tags) {
    out.insert(out.end(), tag.body.begin(), tag.body.end());
  }
  return Data::MakeWithCopy(out.data(), out.size());
}

void ConvertColorSpaceInPlace(int width, int height, ColorType colorType, AlphaType alphaType,
                              size_t rowBytes, const std::shared_ptr<ColorSpace>& srcColorSpace,
                              const std::shared_ptr<ColorSpace>& dstColorSpace, void* pixels) {
  if (!NeedConvertColorSpace(srcColorSpace, dstColorSpace)) {
    return;
  }
  auto srcInfo = ImageInfo::Make(width, height, colorType, alphaType, rowBytes, srcColorSpace);
  auto dstInfo = ImageInfo::Make(width, height, colorType, alphaType, rowBytes, dstColorSpace);
  if (srcInfo.isEmpty() || dstInfo.isEmpty()) {
    return;
  }
  CopyPixels(srcInfo, pixels, dstInfo, pixels, false);
}

}  // namespace vexa
