#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "colorprofile/color_profile.h"

namespace vexa {

class Data;

using TransferFunction = colorprofile::TransferFunction;
using ColorMatrix33 = colorprofile::Matrix3x3;

// CIE xy chromaticities of the three primaries and the white point.
struct ColorPrimaries {
  float rx, ry, gx, gy, bx, by, wx, wy;
  // RGB to XYZ D50 (Bradford adaptation of the white point); false when degenerate.
  bool toXYZD50(ColorMatrix33* toXYZD50) const;
};

// An RGB colour space: a parametric transfer function (encoded to linear) and a matrix from linear
// RGB to XYZ D50. Immutable and shared between threads; a null ColorSpace pointer means sRGB
// wherever one is accepted. Two colour spaces are equal when both member hashes are equal.
class ColorSpace : public std::enable_shared_from_this<ColorSpace> {
 public:
  // Shared instances, made once on first use.
  static std::shared_ptr<ColorSpace> MakeSRGB();
  static std::shared_ptr<ColorSpace> MakeSRGBLinear();
  static std::shared_ptr<ColorSpace> MakeDisplayP3();

  // Null when the transfer function is invalid. Input close to sRGB or linear sRGB gives those
  // shared instances; a curve close to gamma 2.2 or linear is replaced by the exact constant.
  static std::shared_ptr<ColorSpace> MakeRGB(const TransferFunction& transferFn,
                                             const ColorMatrix33& toXYZD50);
  // Null for profiles without curves and a matrix, or with curves that are not sRGB-like.
  static std::shared_ptr<ColorSpace> MakeFromICC(const void* bytes, size_t length);
  // ITU-T H.273 colour primaries and transfer characteristics codes; null for unsupported codes.
  static std::shared_ptr<ColorSpace> MakeFromCICP(int primaries, int transferCharacteristics);

  static bool Equals(const ColorSpace* a, const ColorSpace* b);
  static bool Equals(const std::shared_ptr<ColorSpace>& a, const std::shared_ptr<ColorSpace>& b) {
    return Equals(a.get(), b.get());
  }

  ColorSpace(const TransferFunction& transferFn, const ColorMatrix33& toXYZD50);

  TransferFunction transferFunction() const { return transferFn_; }
  bool toXYZD50(ColorMatrix33* toXYZD50) const {
    *toXYZD50 = toXYZD50_;
    return true;
  }
  const ColorMatrix33& toXYZD50Matrix() const { return toXYZD50_; }
  uint32_t transferFnHash() const { return transferFnHash_; }
  uint32_t toXYZD50Hash() const { return toXYZD50Hash_; }
  // (transferFnHash << 32) | toXYZD50Hash.
  uint64_t hash() const { return (static_cast<uint64_t>(transferFnHash_) << 32) | toXYZD50Hash_; }

  // Linear to encoded; the inverse sRGB curve when the function has no inverse. Computed once.
  TransferFunction invTransferFunction() const;
  // Takes this space's linear RGB to dst's linear RGB.
  ColorMatrix33 gamutTransformTo(const ColorSpace* dst) const;
  colorprofile::Profile toSkcmsProfile() const;
  // An ICC 4.3 display profile of this space.
  std::shared_ptr<Data> toICCProfile() const;

 private:
  void computeLazyDstFields() const;

  uint32_t transferFnHash_ = 0;
  uint32_t toXYZD50Hash_ = 0;
  TransferFunction transferFn_;
  ColorMatrix33 toXYZD50_;
  mutable TransferFunction invTransferFn_;
  mutable ColorMatrix33 fromXYZD50_;
  // 0 not computed, 1 being computed, 2 ready.
  mutable std::atomic<uint8_t> lazyState_{0};
};

// False when dst is null; otherwise whether src (null = sRGB) differs from dst.
bool NeedConvertColorSpace(const std::shared_ptr<ColorSpace>& src, const std::shared_ptr<ColorSpace>& dst);

// Every one of the 7 (9) coefficients within 2^-11.
bool TransferFnAlmostEqual(const TransferFunction& x, const TransferFunction& y);
bool GamutAlmostEqual(const ColorMatrix33& x, const ColorMatrix33& y);

// The ICC 'mluc' element with one en-US record of `text` (each byte one UTF-16 unit, high byte 0),
// zero-padded to a multiple of 4 bytes. A null text counts as empty.
std::shared_ptr<Data> MakeICCTextElement(const char* text);
// The same element, under the name the profile writer's callers use.
std::shared_ptr<Data> MakeICCTextTag(const char* text);

enum class ColorType : int32_t;
enum class AlphaType : int32_t;
// Converts a pixel buffer from srcColorSpace (null = sRGB) to dstColorSpace in place; nothing
// when dstColorSpace is null or equal to the source.
void ConvertColorSpaceInPlace(int width, int height, ColorType colorType, AlphaType alphaType,
                              size_t rowBytes, const std::shared_ptr<ColorSpace>& srcColorSpace,
                              const std::shared_ptr<ColorSpace>& dstColorSpace, void* pixels);

namespace NamedTransferFn {
extern const TransferFunction kSRGB;
extern const TransferFunction kLinear;
extern const TransferFunction k2Dot2;
}  // namespace NamedTransferFn

namespace NamedGamut {
extern const ColorMatrix33 kSRGB;
extern const ColorMatrix33 kDisplayP3;
extern const ColorMatrix33 kRec2020;
}  // namespace NamedGamut

}  // namespace vexa
