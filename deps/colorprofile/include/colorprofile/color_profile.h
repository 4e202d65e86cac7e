#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace colorprofile {

// Parametric transfer function: for |x| < d: c*x + f, otherwise (a*x + b)^g + e, mirrored for
// negative x. A negative integer g marks one of the special forms (see TFType).
struct TransferFunction {
  float g = 0, a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
};

// Row-major 3x3 matrix.
struct Matrix3x3 {
  float vals[3][3] = {};
};

// Classification of a transfer function. The numeric values are stored in GPU program keys.
enum class TFType : uint32_t {
  Invalid = 0,
  SRGBish = 1,    // the ordinary parametric form
  PQish = 2,      // g = -2: ((a + b*x^c) / (d + e*x^c))^f
  HLGish = 3,     // g = -3: (f+1) * (x*a <= 1 ? (x*a)^b : exp((x-e)*c) + d)
  HLGinvish = 4,  // g = -4: the inverse of HLGish
  PQ = 5,         // g = -5: a = reference white luminance in nits
  HLG = 6,        // g = -6: a = reference white, b = peak luminance, c = system gamma
};

TFType classify(const TransferFunction& tf);
float eval(const TransferFunction& tf, float x);
// Inverse (linear to encoded); false when the function has none.
bool invert(const TransferFunction& tf, TransferFunction* inverse);

bool invert(const Matrix3x3& m, Matrix3x3* inverse);
// a * b.
Matrix3x3 concat(const Matrix3x3& a, const Matrix3x3& b);
// Bradford-adapted RGB-to-XYZ-D50 matrix of CIE xy chromaticities; false when degenerate.
bool primariesToXYZD50(float rx, float ry, float gx, float gy, float bx, float by, float wx, float wy,
                       Matrix3x3* toXYZD50);

const TransferFunction& sRGBTransferFunction();
const TransferFunction& identityTransferFunction();
const Matrix3x3& sRGBToXYZD50();

// One channel's curve: parametric or a table of samples over [0, 1].
struct Curve {
  bool parametric = true;
  TransferFunction fn;
  std::vector<float> table;
};
float eval(const Curve& curve, float x);
// Every point of `curve`, mapped through `inverse`, comes back within 1/512.
bool areApproximateInverses(const Curve& curve, const TransferFunction& inverse);

// The parts of an RGB display profile that conversion uses.
struct Profile {
  uint32_t dataColorSpace = 0;  // ICC signature, 'RGB ' for the profiles we convert
  uint32_t pcs = 0;             // 'XYZ ' or 'Lab '
  bool hasTrc = false;
  Curve trc[3];
  bool hasToXYZD50 = false;
  Matrix3x3 toXYZD50;
  bool hasA2B = false;
  std::vector<uint8_t> bytes;  // the parsed bytes, for exact comparison; empty for built profiles
};

// Parses an ICC profile with Little CMS. False when lcms rejects it.
bool parse(const void* bytes, size_t length, Profile* profile);
// A profile from a parametric function and a gamut.
Profile makeProfile(const TransferFunction& tf, const Matrix3x3& toXYZD50);
const Profile& sRGBProfile();
// Identical bytes, or test colours converted through both land within one 8-bit unit.
bool approximatelyEqualProfiles(const Profile& a, const Profile& b);

enum class PixelFormat {
  A_8,
  G_8,
  BGR_565,  // little-endian word: red in bits 11-15, green 5-10, blue 0-4
  RGBA_8888,
  BGRA_8888,
  RGBA_1010102,  // red in bits 0-9, green 10-19, blue 20-29, alpha 30-31
  RGBA_hhhh,     // four IEEE half floats
};

enum class AlphaFormat {
  Opaque = 0,  // alpha read as 1 and written as 1
  Unpremul = 1,
  PremulAsEncoded = 2,  // colour multiplied by alpha in the encoded space
};

size_t bytesPerPixel(PixelFormat format);

// A pixel conversion prepared once (curve inverses, lookup tables) and applied to any number of
// pixel runs, such as the rows of an image. Immutable after init, so apply may run on several
// threads at once.
class PixelTransform {
 public:
  PixelTransform();
  ~PixelTransform();
  PixelTransform(const PixelTransform&) = delete;
  PixelTransform& operator=(const PixelTransform&) = delete;

  // Profiles must carry curves and a matrix (null means sRGB). False when one cannot be used.
  bool init(PixelFormat srcFormat, AlphaFormat srcAlpha, const Profile* srcProfile, PixelFormat dstFormat,
            AlphaFormat dstAlpha, const Profile* dstProfile);
  // Converts `count` pixels; src and dst may be the same memory when both formats have the same
  // pixel size.
  void apply(const void* src, void* dst, size_t count) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Converts `count` pixels in one call (see PixelTransform). False when a profile cannot be used.
bool transform(const void* src, PixelFormat srcFormat, AlphaFormat srcAlpha, const Profile* srcProfile,
               void* dst, PixelFormat dstFormat, AlphaFormat dstAlpha, const Profile* dstProfile,
               size_t count);

// Converts 8-bit CMYK pixels through a CMYK profile to 8-bit RGBA or BGRA under an RGB profile
// (perceptual intent), alpha written as 255. The ink bytes are taken as JPEG decoders deliver
// Adobe CMYK: 255 is no ink, 0 full ink. Immutable once made, so apply may run on several threads.
class CmykTransform {
 public:
  // Null when `cmyk` is not a CMYK profile parsed from bytes, when `dst` (null means sRGB) is
  // neither parsed from bytes nor carries curves and a matrix, when dstFormat is not RGBA_8888 or
  // BGRA_8888, or when Little CMS cannot link the two.
  static std::unique_ptr<CmykTransform> Make(const Profile& cmyk, const Profile* dst, PixelFormat dstFormat);
  ~CmykTransform();
  CmykTransform(const CmykTransform&) = delete;
  CmykTransform& operator=(const CmykTransform&) = delete;

  // Converts `count` 4-byte pixels; src and dst may be the same memory.
  void apply(const void* src, void* dst, size_t count) const;

 private:
  struct State;
  explicit CmykTransform(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

float halfToFloat(uint16_t h);
uint16_t floatToHalf(float f);

}  // namespace colorprofile
