#include "platform/cef/src/cef_image.h"

#include <algorithm>
#include <cmath>

namespace {

unsigned char premultiply(unsigned char c, unsigned char a) {
  return static_cast<unsigned char>((c * a + 127) / 255);
}

unsigned char unpremultiply(unsigned char c, unsigned char a) {
  if (a == 0) return 0;
  return static_cast<unsigned char>(std::min(255, (c * 255 + a / 2) / a));
}

}  // namespace

CefRefPtr<CefImage> CefImage::CreateImage() {
  return new CefImage;
}

bool CefImage::IsEmpty() {
  return representations_.empty();
}

size_t CefImage::GetWidth() {
  return width_;
}

size_t CefImage::GetHeight() {
  return height_;
}

bool CefImage::HasRepresentation(float scaleFactor) {
  return std::any_of(representations_.begin(), representations_.end(),
                     [&](const Representation& r) { return r.scale == scaleFactor; });
}

bool CefImage::AddBitmap(float scaleFactor, int pixelWidth, int pixelHeight, cef_color_type_t colorType,
                         cef_alpha_type_t alphaType, const void* pixelData, size_t pixelDataSize) {
  if (!pixelData || pixelWidth <= 0 || pixelHeight <= 0 || !(scaleFactor > 0)) return false;
  size_t count = static_cast<size_t>(pixelWidth) * static_cast<size_t>(pixelHeight);
  if (count > (SIZE_MAX / 4) || pixelDataSize != count * 4 || HasRepresentation(scaleFactor)) return false;
  size_t dipWidth = static_cast<size_t>(std::lround(pixelWidth / scaleFactor));
  size_t dipHeight = static_cast<size_t>(std::lround(pixelHeight / scaleFactor));
  if (!IsEmpty() && (dipWidth != width_ || dipHeight != height_)) return false;
  Representation r;
  r.scale = scaleFactor;
  r.width = pixelWidth;
  r.height = pixelHeight;
  r.bgraPremultiplied.resize(count * 4);
  const auto* in = static_cast<const unsigned char*>(pixelData);
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* p = in + i * 4;
    unsigned char* q = r.bgraPremultiplied.data() + i * 4;
    unsigned char b = colorType == CEF_COLOR_TYPE_BGRA_8888 ? p[0] : p[2];
    unsigned char g = p[1];
    unsigned char red = colorType == CEF_COLOR_TYPE_BGRA_8888 ? p[2] : p[0];
    unsigned char a = alphaType == CEF_ALPHA_TYPE_OPAQUE ? 255 : p[3];
    if (alphaType == CEF_ALPHA_TYPE_POSTMULTIPLIED) {
      b = premultiply(b, a);
      g = premultiply(g, a);
      red = premultiply(red, a);
    }
    q[0] = b;
    q[1] = g;
    q[2] = red;
    q[3] = a;
  }
  width_ = dipWidth;
  height_ = dipHeight;
  auto at = std::find_if(representations_.begin(), representations_.end(),
                         [&](const Representation& other) { return other.scale > scaleFactor; });
  representations_.insert(at, std::move(r));
  return true;
}

CefRefPtr<CefBinaryValue> CefImage::GetAsBitmap(float scaleFactor, cef_color_type_t colorType,
                                                cef_alpha_type_t alphaType, int& pixelWidth,
                                                int& pixelHeight) {
  if (IsEmpty()) return nullptr;
  const Representation* chosen = &representations_.back();
  for (const Representation& r : representations_) {
    if (r.scale >= scaleFactor) {
      chosen = &r;
      break;
    }
  }
  std::vector<unsigned char> out(chosen->bgraPremultiplied);
  for (size_t i = 0; i < out.size(); i += 4) {
    unsigned char* p = &out[i];
    if (alphaType == CEF_ALPHA_TYPE_POSTMULTIPLIED) {
      for (int c = 0; c < 3; ++c) p[c] = unpremultiply(p[c], p[3]);
    }
    if (colorType == CEF_COLOR_TYPE_RGBA_8888) std::swap(p[0], p[2]);
  }
  pixelWidth = chosen->width;
  pixelHeight = chosen->height;
  return CefBinaryValue::Create(out.data(), out.size());
}
