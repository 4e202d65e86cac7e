#pragma once
// CEF's image: one picture held at one or more scale factors, each a bitmap of its own pixel
// size. Sizes are in density-independent pixels (those of the scale-1 representation).

#include <cstddef>
#include <vector>

#include "platform/cef/src/cef_ref_ptr.h"
#include "platform/cef/src/cef_values.h"

enum cef_color_type_t {
  CEF_COLOR_TYPE_RGBA_8888 = 0,
  CEF_COLOR_TYPE_BGRA_8888 = 1,
};

enum cef_alpha_type_t {
  CEF_ALPHA_TYPE_OPAQUE = 0,
  CEF_ALPHA_TYPE_PREMULTIPLIED = 1,
  CEF_ALPHA_TYPE_POSTMULTIPLIED = 2,
};

class CefImage : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefImage> CreateImage();

  bool IsEmpty();
  // Width and height in density-independent pixels; 0 when empty.
  size_t GetWidth();
  size_t GetHeight();
  bool HasRepresentation(float scaleFactor);
  // Adds the representation for `scaleFactor`; `pixelData` holds pixelWidth x pixelHeight
  // pixels, rows without padding. False for malformed sizes, a scale factor already present, or
  // sizes that do not agree with the representations already added.
  bool AddBitmap(float scaleFactor, int pixelWidth, int pixelHeight, cef_color_type_t colorType,
                 cef_alpha_type_t alphaType, const void* pixelData, size_t pixelDataSize);
  // The representation closest to `scaleFactor` (the smallest at or above it, else the largest),
  // converted to the given layout; null when empty.
  CefRefPtr<CefBinaryValue> GetAsBitmap(float scaleFactor, cef_color_type_t colorType,
                                        cef_alpha_type_t alphaType, int& pixelWidth, int& pixelHeight);

 private:
  struct Representation {
    float scale = 1;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bgraPremultiplied;
  };
  std::vector<Representation> representations_;  // by rising scale
  size_t width_ = 0;
  size_t height_ = 0;

  IMPLEMENT_REFCOUNTING(CefImage);
};
