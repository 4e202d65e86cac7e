#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "colorprofile/color_profile.h"
#include "lcms_context_p.h"

namespace colorprofile {

namespace {

constexpr int kTableSamples = 4096;

struct ToneCurveFree {
  void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using ToneCurveHandle = std::unique_ptr<cmsToneCurve, ToneCurveFree>;

// Ordinary parametric curves map onto the ICC form with offsets; every other curve is sampled.
ToneCurveHandle toneCurve(cmsContext context, const Curve& curve) {
  if (curve.parametric && classify(curve.fn) == TFType::SRGBish) {
    const TransferFunction& f = curve.fn;
    const cmsFloat64Number params[7] = {f.g, f.a, f.b, f.c, f.d, f.e, f.f};
    return ToneCurveHandle(cmsBuildParametricToneCurve(context, 5, params));
  }
  std::vector<cmsFloat32Number> samples(kTableSamples);
  for (int i = 0; i < kTableSamples; ++i) {
    samples[i] = eval(curve, static_cast<float>(i) / (kTableSamples - 1));
  }
  return ToneCurveHandle(cmsBuildTabulatedToneCurveFloat(context, kTableSamples, samples.data()));
}

// A matrix-and-curves display profile of `profile`, or the profile's own bytes when it has them.
ProfileHandle openRGBProfile(cmsContext context, const Profile& profile) {
  if (!profile.bytes.empty()) {
    ProfileHandle handle(cmsOpenProfileFromMemTHR(context, profile.bytes.data(),
                                                  static_cast<cmsUInt32Number>(profile.bytes.size())));
    if (handle && cmsGetColorSpace(handle.get()) != cmsSigRgbData) {
      handle.reset();
    }
    return handle;
  }
  if (!profile.hasTrc || !profile.hasToXYZD50) {
    return nullptr;
  }
  ProfileHandle handle(cmsCreateProfilePlaceholder(context));
  if (!handle) {
    return nullptr;
  }
  cmsSetProfileVersion(handle.get(), 4.3);
  cmsSetDeviceClass(handle.get(), cmsSigDisplayClass);
  cmsSetColorSpace(handle.get(), cmsSigRgbData);
  cmsSetPCS(handle.get(), cmsSigXYZData);
  const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  bool ok = cmsWriteTag(handle.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ()) != 0;
  for (int i = 0; i < 3 && ok; ++i) {
    const Matrix3x3& m = profile.toXYZD50;
    cmsCIEXYZ column = {m.vals[0][i], m.vals[1][i], m.vals[2][i]};
    ToneCurveHandle curve = toneCurve(context, profile.trc[i]);
    ok = curve != nullptr && cmsWriteTag(handle.get(), colorants[i], &column) != 0 &&
         cmsWriteTag(handle.get(), curves[i], curve.get()) != 0;
  }
  if (!ok) {
    handle.reset();
  }
  return handle;
}

}  // namespace

struct CmykTransform::State {
  QuietContext context;
  cmsHTRANSFORM transform = nullptr;

  ~State() {
    if (transform != nullptr) {
      cmsDeleteTransform(transform);
    }
  }
};

CmykTransform::CmykTransform(std::unique_ptr<State> state) : state_(std::move(state)) {}

CmykTransform::~CmykTransform() = default;

std::unique_ptr<CmykTransform> CmykTransform::Make(const Profile& cmyk, const Profile* dst,
                                                   PixelFormat dstFormat) {
  if (cmyk.bytes.empty() || cmyk.dataColorSpace != cmsSigCmykData ||
      (dstFormat != PixelFormat::RGBA_8888 && dstFormat != PixelFormat::BGRA_8888)) {
    return nullptr;
  }
  auto state = std::make_unique<State>();
  cmsContext context = state->context.get();
  if (context == nullptr) {
    return nullptr;
  }
  ProfileHandle source(
      cmsOpenProfileFromMemTHR(context, cmyk.bytes.data(), static_cast<cmsUInt32Number>(cmyk.bytes.size())));
  if (!source || cmsGetColorSpace(source.get()) != cmsSigCmykData) {
    return nullptr;
  }
  ProfileHandle destination = openRGBProfile(context, dst != nullptr ? *dst : sRGBProfile());
  if (!destination) {
    return nullptr;
  }
  // No cache: the one-pixel cache is written by every call, which would keep apply to one thread.
  state->transform = cmsCreateTransformTHR(context, source.get(), TYPE_CMYK_8_REV, destination.get(),
                                           dstFormat == PixelFormat::BGRA_8888 ? TYPE_BGRA_8 : TYPE_RGBA_8,
                                           INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
  if (state->transform == nullptr) {
    return nullptr;
  }
  return std::unique_ptr<CmykTransform>(new CmykTransform(std::move(state)));
}

void CmykTransform::apply(const void* src, void* dst, size_t count) const {
  // Each chunk is copied aside first, so the output may overwrite the input.
  constexpr size_t kChunk = 256;
  uint8_t input[kChunk * 4];
  const auto* from = static_cast<const uint8_t*>(src);
  auto* to = static_cast<uint8_t*>(dst);
  while (count > 0) {
    size_t n = std::min(count, kChunk);
    std::memcpy(input, from, n * 4);
    cmsDoTransform(state_->transform, input, to, static_cast<cmsUInt32Number>(n));
    for (size_t i = 0; i < n; ++i) {
      to[4 * i + 3] = 255;
    }
    from += n * 4;
    to += n * 4;
    count -= n;
  }
}

}  // namespace colorprofile
