#include "vexa/src/core/image_info.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "vexa/src/core/color_space.h"

namespace vexa {

bool ImageInfo::IsValidSize(int width, int height) {
  // Unsigned on the value minus one, so zero and negative sizes fail too.
  return static_cast<uint32_t>(width) - 1 < static_cast<uint32_t>(kMaxDimension) &&
         static_cast<uint32_t>(height) - 1 < static_cast<uint32_t>(kMaxDimension);
}

int ImageInfo::GetBytesPerPixel(ColorType colorType) {
  switch (colorType) {
    case ColorType::Alpha8:
    case ColorType::Gray8:
      return 1;
    case ColorType::RGB565:
      return 2;
    case ColorType::RGBA8888:
    case ColorType::BGRA8888:
    case ColorType::RGBA1010102:
      return 4;
    case ColorType::RGBAHalfFloat:
      return 8;
    case ColorType::Unknown:
      break;
  }
  return 0;
}

ImageInfo ImageInfo::Make(int width, int height, ColorType colorType, AlphaType alphaType, size_t rowBytes,
                          std::shared_ptr<ColorSpace> colorSpace) {
  if (colorType == ColorType::Unknown || alphaType == AlphaType::Unknown || !IsValidSize(width, height)) {
    return {};
  }
  // A colour type without a pixel size cannot describe memory: reject it rather than hand out an
  // info whose rows are zero bytes long.
  int bytesPerPixel = GetBytesPerPixel(colorType);
  if (bytesPerPixel == 0) {
    return {};
  }
  if (static_cast<uint32_t>(alphaType) > static_cast<uint32_t>(AlphaType::Unpremultiplied)) {
    return {};
  }
  size_t minRowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
  if (rowBytes == 0) {
    rowBytes = minRowBytes;
  } else if (rowBytes < minRowBytes) {
    return {};
  }
  if (colorType == ColorType::RGB565) {
    alphaType = AlphaType::Opaque;
  } else if (colorType == ColorType::Alpha8) {
    alphaType = AlphaType::Premultiplied;
    colorSpace = nullptr;
  }
  return {width, height, colorType, alphaType, rowBytes, std::move(colorSpace)};
}

size_t ImageInfo::byteSize() const {
  if (isEmpty()) {
    return 0;
  }
  return static_cast<size_t>(height_ - 1) * rowBytes_ + minRowBytes();
}

ImageInfo ImageInfo::makeIntersect(int x, int y, int width, int height) const {
  int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + width, width_);
  int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + height, height_);
  int64_t newWidth = right - std::max(x, 0);
  int64_t newHeight = bottom - std::max(y, 0);
  if (newWidth <= 0 || newHeight <= 0) {
    return {};
  }
  return Make(static_cast<int>(newWidth), static_cast<int>(newHeight), colorType_, alphaType_, rowBytes_,
              colorSpace_);
}

ImageInfo ImageInfo::makeWH(int width, int height) const {
  return Make(width, height, colorType_, alphaType_, 0, colorSpace_);
}

ImageInfo ImageInfo::makeColorSpace(std::shared_ptr<ColorSpace> colorSpace) const {
  return Make(width_, height_, colorType_, alphaType_, rowBytes_, std::move(colorSpace));
}

ImageInfo ImageInfo::makeAlphaType(AlphaType alphaType) const {
  return Make(width_, height_, colorType_, alphaType, rowBytes_, colorSpace_);
}

ImageInfo ImageInfo::makeColorType(ColorType colorType) const {
  return Make(width_, height_, colorType, alphaType_, 0, colorSpace_);
}

const void* ImageInfo::computeOffset(const void* pixels, int x, int y) const {
  if (pixels == nullptr) {
    return nullptr;
  }
  if (width_ <= 0) {
    return pixels;
  }
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  return static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * rowBytes_ +
         static_cast<size_t>(x) * static_cast<size_t>(bytesPerPixel());
}

void ImageInfo::clearPixels(void* pixels) const {
  if (pixels == nullptr || isEmpty()) {
    return;
  }
  size_t rowLength = minRowBytes();
  if (rowLength == rowBytes_) {
    std::memset(pixels, 0, rowLength * static_cast<size_t>(height_));
    return;
  }
  auto* row = static_cast<uint8_t*>(pixels);
  for (int y = 0; y < height_; ++y, row += rowBytes_) {
    std::memset(row, 0, rowLength);
  }
}

namespace {

bool toPixelFormat(ColorType colorType, colorprofile::PixelFormat* format) {
  using colorprofile::PixelFormat;
  switch (colorType) {
    case ColorType::Alpha8:
      *format = PixelFormat::A_8;
      return true;
    case ColorType::RGBA8888:
      *format = PixelFormat::RGBA_8888;
      return true;
    case ColorType::BGRA8888:
      *format = PixelFormat::BGRA_8888;
      return true;
    case ColorType::RGB565:
      *format = PixelFormat::BGR_565;
      return true;
    case ColorType::Gray8:
      *format = PixelFormat::G_8;
      return true;
    case ColorType::RGBAHalfFloat:
      *format = PixelFormat::RGBA_hhhh;
      return true;
    case ColorType::RGBA1010102:
      *format = PixelFormat::RGBA_1010102;
      return true;
    case ColorType::Unknown:
      break;
  }
  return false;
}

bool toAlphaFormat(AlphaType alphaType, colorprofile::AlphaFormat* format) {
  using colorprofile::AlphaFormat;
  switch (alphaType) {
    case AlphaType::Opaque:
      *format = AlphaFormat::Opaque;
      return true;
    case AlphaType::Premultiplied:
      *format = AlphaFormat::PremulAsEncoded;
      return true;
    case AlphaType::Unpremultiplied:
      *format = AlphaFormat::Unpremul;
      return true;
    case AlphaType::Unknown:
      break;
  }
  return false;
}

}  // namespace

void CopyPixels(const ImageInfo& srcInfo, const void* srcPixels, const ImageInfo& dstInfo, void* dstPixels,
                bool flipY) {
  if (srcPixels == nullptr || dstPixels == nullptr || srcInfo.isEmpty() || dstInfo.isEmpty()) {
    return;
  }
  int rows = dstInfo.height();
  auto* dstRow = static_cast<uint8_t*>(dstPixels);
  const auto* srcRow = static_cast<const uint8_t*>(srcPixels);
  auto srcStep = static_cast<ptrdiff_t>(srcInfo.rowBytes());
  if (flipY) {
    srcRow += srcInfo.rowBytes() * static_cast<size_t>(rows - 1);
    srcStep = -srcStep;
  }
  if (srcInfo.colorType() == dstInfo.colorType() && srcInfo.alphaType() == dstInfo.alphaType() &&
      !NeedConvertColorSpace(srcInfo.colorSpace(), dstInfo.colorSpace()) && srcPixels != dstPixels) {
    size_t rowLength = static_cast<size_t>(dstInfo.bytesPerPixel()) * static_cast<size_t>(dstInfo.width());
    if (rowLength == srcInfo.rowBytes() && rowLength == dstInfo.rowBytes() && !flipY) {
      std::memcpy(dstPixels, srcPixels, rowLength * static_cast<size_t>(rows));
      return;
    }
    for (int y = 0; y < rows; ++y) {
      std::memcpy(dstRow, srcRow, rowLength);
      dstRow += dstInfo.rowBytes();
      srcRow += srcStep;
    }
    return;
  }
  colorprofile::PixelFormat srcFormat;
  colorprofile::PixelFormat dstFormat;
  colorprofile::AlphaFormat srcAlpha;
  colorprofile::AlphaFormat dstAlpha;
  if (!toPixelFormat(srcInfo.colorType(), &srcFormat) || !toPixelFormat(dstInfo.colorType(), &dstFormat) ||
      !toAlphaFormat(srcInfo.alphaType(), &srcAlpha) || !toAlphaFormat(dstInfo.alphaType(), &dstAlpha)) {
    return;
  }
  auto srcSpace = srcInfo.colorSpace() != nullptr ? srcInfo.colorSpace() : ColorSpace::MakeSRGB();
  auto dstSpace = dstInfo.colorSpace() != nullptr ? dstInfo.colorSpace() : srcSpace;
  auto srcProfile = srcSpace->toSkcmsProfile();
  auto dstProfile = dstSpace->toSkcmsProfile();
  // Flipping in place would overwrite rows before they are read: convert from a copy.
  std::unique_ptr<uint8_t[]> copy;
  if (flipY && srcPixels == dstPixels) {
    size_t bytes = srcInfo.rowBytes() * static_cast<size_t>(rows);
    copy.reset(new (std::nothrow) uint8_t[bytes]);
    if (!copy) {
      return;
    }
    std::memcpy(copy.get(), srcPixels, bytes);
    srcRow = copy.get() + srcInfo.rowBytes() * static_cast<size_t>(rows - 1);
  }
  colorprofile::PixelTransform transform;
  if (!transform.init(srcFormat, srcAlpha, &srcProfile, dstFormat, dstAlpha, &dstProfile)) {
    return;
  }
  for (int y = 0; y < rows; ++y) {
    transform.apply(srcRow, dstRow, static_cast<size_t>(dstInfo.width()));
    dstRow += dstInfo.rowBytes();
    srcRow += srcStep;
  }
}

float HalfToFloat(uint16_t half) {
  uint32_t sign = static_cast<uint32_t>(half & 0x8000) << 16;
  uint32_t exponent = (half >> 10) & 0x1F;
  uint32_t mantissa = half & 0x3FF;
  uint32_t bits;
  if (exponent == 0) {
    bits = sign;
  } else if (exponent == 31) {
    bits = sign | 0x7F800000 | (mantissa << 13);
  } else {
    bits = sign | (((exponent << 10) | mantissa) << 13);
    bits += 0x38000000;
  }
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

uint32_t NextPowerOfTwo(uint32_t n) {
  if (n == 1) {
    return 1;
  }
  uint32_t m = n - 1;
  int leading = m == 0 ? 32 : __builtin_clz(m);
  return 1u << ((32 - leading) % 32);
}

}  // namespace vexa
