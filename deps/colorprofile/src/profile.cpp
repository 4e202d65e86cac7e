#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "colorprofile/color_profile.h"
#include "lcms_context_p.h"

namespace colorprofile {

namespace {

void quietErrorHandler(cmsContext, cmsUInt32Number, const char*) {}

constexpr uint32_t kRGBSignature = 0x52474220;  // 'RGB '
constexpr uint32_t kXYZSignature = 0x58595A20;  // 'XYZ '

// lcms numbers the ICC parametric types 0..4 as 1..5.
bool curveFromLcms(const cmsToneCurve* lcmsCurve, Curve* curve) {
  int type = cmsGetToneCurveParametricType(lcmsCurve);
  const cmsFloat64Number* p = type != 0 ? cmsGetToneCurveParams(lcmsCurve) : nullptr;
  if (p != nullptr) {
    TransferFunction tf;
    tf.g = static_cast<float>(p[0]);
    switch (type) {
      case 1:
        tf.a = 1;
        break;
      case 2:  // (aX+b)^g for X >= -b/a, else 0
        if (p[1] == 0) return false;
        tf.a = static_cast<float>(p[1]);
        tf.b = static_cast<float>(p[2]);
        tf.d = static_cast<float>(-p[2] / p[1]);
        break;
      case 3:  // (aX+b)^g + c for X >= -b/a, else c
        if (p[1] == 0) return false;
        tf.a = static_cast<float>(p[1]);
        tf.b = static_cast<float>(p[2]);
        tf.d = static_cast<float>(-p[2] / p[1]);
        tf.e = static_cast<float>(p[3]);
        tf.f = static_cast<float>(p[3]);
        break;
      case 4:  // (aX+b)^g for X >= d, else cX
        tf.a = static_cast<float>(p[1]);
        tf.b = static_cast<float>(p[2]);
        tf.c = static_cast<float>(p[3]);
        tf.d = static_cast<float>(p[4]);
        break;
      case 5:  // (aX+b)^g + e for X >= d, else cX + f
        tf.a = static_cast<float>(p[1]);
        tf.b = static_cast<float>(p[2]);
        tf.c = static_cast<float>(p[3]);
        tf.d = static_cast<float>(p[4]);
        tf.e = static_cast<float>(p[5]);
        tf.f = static_cast<float>(p[6]);
        break;
      default:
        p = nullptr;
        break;
    }
    if (p != nullptr) {
      curve->parametric = true;
      curve->fn = tf;
      curve->table.clear();
      return classify(tf) == TFType::SRGBish;
    }
  }
  cmsUInt32Number n = cmsGetToneCurveEstimatedTableEntries(lcmsCurve);
  const cmsUInt16Number* table = cmsGetToneCurveEstimatedTable(lcmsCurve);
  if (n == 0 || table == nullptr) {
    return false;
  }
  curve->parametric = false;
  curve->table.resize(n);
  for (cmsUInt32Number i = 0; i < n; ++i) {
    curve->table[i] = static_cast<float>(table[i]) / 65535.0f;
  }
  return true;
}

}  // namespace

QuietContext::QuietContext() : context_(cmsCreateContext(nullptr, nullptr)) {
  if (context_ != nullptr) {
    cmsSetLogErrorHandlerTHR(context_, quietErrorHandler);
  }
}

QuietContext::~QuietContext() {
  if (context_ != nullptr) {
    cmsDeleteContext(context_);
  }
}

bool parse(const void* bytes, size_t length, Profile* profile) {
  if (bytes == nullptr || length < 132 || length > UINT32_MAX) {
    return false;
  }
  QuietContext context;
  if (context.get() == nullptr) {
    return false;
  }
  ProfileHandle handle(cmsOpenProfileFromMemTHR(context.get(), bytes, static_cast<cmsUInt32Number>(length)));
  bool ok = false;
  if (handle) {
    Profile result;
    result.dataColorSpace = cmsGetColorSpace(handle.get());
    result.pcs = cmsGetPCS(handle.get());
    result.hasA2B = cmsIsTag(handle.get(), cmsSigAToB0Tag) || cmsIsTag(handle.get(), cmsSigAToB1Tag);
    const cmsTagSignature trcTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    const cmsTagSignature xyzTags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    bool trcOk = true;
    for (int i = 0; i < 3 && trcOk; ++i) {
      auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(handle.get(), trcTags[i]));
      trcOk = curve != nullptr && curveFromLcms(curve, &result.trc[i]);
    }
    result.hasTrc = trcOk;
    bool xyzOk = true;
    for (int i = 0; i < 3 && xyzOk; ++i) {
      auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(handle.get(), xyzTags[i]));
      if (xyz == nullptr) {
        xyzOk = false;
        break;
      }
      result.toXYZD50.vals[0][i] = static_cast<float>(xyz->X);
      result.toXYZD50.vals[1][i] = static_cast<float>(xyz->Y);
      result.toXYZD50.vals[2][i] = static_cast<float>(xyz->Z);
    }
    result.hasToXYZD50 = xyzOk && result.pcs == kXYZSignature;
    result.bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
    *profile = std::move(result);
    ok = true;
  }
  handle.reset();
  return ok;
}

Profile makeProfile(const TransferFunction& tf, const Matrix3x3& toXYZD50) {
  Profile p;
  p.dataColorSpace = kRGBSignature;
  p.pcs = kXYZSignature;
  p.hasTrc = true;
  for (auto& curve : p.trc) {
    curve.parametric = true;
    curve.fn = tf;
  }
  p.hasToXYZD50 = true;
  p.toXYZD50 = toXYZD50;
  return p;
}

const Profile& sRGBProfile() {
  static const Profile profile = makeProfile(sRGBTransferFunction(), sRGBToXYZD50());
  return profile;
}

bool approximatelyEqualProfiles(const Profile& a, const Profile& b) {
  if (!a.bytes.empty() && a.bytes == b.bytes) {
    return true;
  }
  if (a.dataColorSpace != b.dataColorSpace || !a.hasTrc || !b.hasTrc || !a.hasToXYZD50 || !b.hasToXYZD50) {
    return false;
  }
  // Test colours through each profile into sRGB, compared in 8-bit units.
  constexpr int kSteps = 6;
  uint8_t src[kSteps * kSteps * kSteps * 4];
  int n = 0;
  for (int r = 0; r < kSteps; ++r) {
    for (int g = 0; g < kSteps; ++g) {
      for (int bl = 0; bl < kSteps; ++bl) {
        src[n * 4 + 0] = static_cast<uint8_t>(r * 51);
        src[n * 4 + 1] = static_cast<uint8_t>(g * 51);
        src[n * 4 + 2] = static_cast<uint8_t>(bl * 51);
        src[n * 4 + 3] = 255;
        ++n;
      }
    }
  }
  uint8_t viaA[sizeof(src)];
  uint8_t viaB[sizeof(src)];
  if (!transform(src, PixelFormat::RGBA_8888, AlphaFormat::Unpremul, &a, viaA, PixelFormat::RGBA_8888,
                 AlphaFormat::Unpremul, &sRGBProfile(), n) ||
      !transform(src, PixelFormat::RGBA_8888, AlphaFormat::Unpremul, &b, viaB, PixelFormat::RGBA_8888,
                 AlphaFormat::Unpremul, &sRGBProfile(), n)) {
    return false;
  }
  for (size_t i = 0; i < sizeof(src); ++i) {
    if (std::abs(static_cast<int>(viaA[i]) - static_cast<int>(viaB[i])) > 1) {
      return false;
    }
  }
  return true;
}

}  // namespace colorprofile
