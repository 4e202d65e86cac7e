#pragma once

// Recording stand-ins for the GDI and GDI+ calls of the program's own small windows: painting
// (InvalidateRect, UpdateWindow, BeginPaint), fonts and text, brushes, icons from the program's
// resources, and GDI+ paths and images. Nothing is rasterised: each drawing call on a window's
// device context is recorded with its arguments, and tests read the record.
//
// Text is measured with a fixed metric so that layouts are reproducible: a character below
// U+0080 advances half the font's character height, any other character the full height, and a
// line is four thirds of the height (truncated). DT_WORDBREAK breaks at spaces, between
// characters at or above U+0080, and inside words longer than the line.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/src/win_types.h"

struct FontRecord;
using HFONT = FontRecord*;
struct BrushRecord;
using HBRUSH = BrushRecord*;
struct IconRecord;
using HICON = IconRecord*;
using HGDIOBJ = void*;
using HINSTANCE = void*;
using COLORREF = uint32_t;

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = FALSE;
  RECT rcPaint;
};

constexpr UINT WM_CTLCOLORSTATIC = 0x0138;

// Font weights, quality and character set.
constexpr int FW_MEDIUM = 500;
constexpr DWORD CLEARTYPE_QUALITY = 5;
constexpr DWORD DEFAULT_CHARSET = 1;

// DrawText formats.
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_CALCRECT = 0x0400;

constexpr int WHITE_BRUSH = 0;
constexpr int IMAGE_ICON = 1;
constexpr UINT LR_DEFAULTCOLOR = 0;

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// Sends WM_PAINT to the window when part of it is invalid (a window that was never painted is
// wholly invalid), then does the same for its children, front to back.
BOOL UpdateWindow(HWND window);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, const char* faceName);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int object);
HBRUSH CreateSolidBrush(COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF SetTextColor(HDC dc, COLORREF color);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// With DT_CALCRECT only measures (the rectangle's right and bottom are set); the height.
int DrawText(HDC dc, const char* text, int length, RECT* rect, UINT format);

constexpr const char* MAKEINTRESOURCE(int id) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(id));
}
// Icons of the program's resources (registered with platform::setIconResource); null when the
// resource is missing.
HANDLE LoadImage(HINSTANCE instance, const char* name, UINT type, int width, int height, UINT flags);
BOOL DestroyIcon(HICON icon);

namespace Gdiplus {

enum Status { Ok = 0, GenericError = 1, InvalidParameter = 2 };
enum SmoothingMode { SmoothingModeDefault = 0, SmoothingModeAntiAlias = 4 };
enum InterpolationMode { InterpolationModeDefault = 0, InterpolationModeHighQualityBicubic = 7 };
using ARGB = uint32_t;

struct GdiplusStartupInput {
  uint32_t GdiplusVersion = 1;
};
struct GdiplusStartupOutput {};
Status GdiplusStartup(uintptr_t* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);

class Color {
 public:
  Color(uint8_t a, uint8_t r, uint8_t g, uint8_t b)
      : argb_((ARGB(a) << 24) | (ARGB(r) << 16) | (ARGB(g) << 8) | b) {}
  ARGB GetValue() const { return argb_; }

 private:
  ARGB argb_;
};

class SolidBrush {
 public:
  explicit SolidBrush(const Color& color) : color_(color) {}
  Color color() const { return color_; }

 private:
  Color color_;
};

class GraphicsPath {
 public:
  struct Arc {
    float x, y, width, height, startAngle, sweepAngle;
  };
  Status AddArc(float x, float y, float width, float height, float startAngle, float sweepAngle);
  Status CloseFigure();
  const std::vector<Arc>& arcs() const { return arcs_; }
  bool closed() const { return closed_; }

 private:
  std::vector<Arc> arcs_;
  bool closed_ = false;
};

class Bitmap {
 public:
  static Bitmap* FromHICON(HICON icon);
  HICON icon() const { return icon_; }

 private:
  explicit Bitmap(HICON icon) : icon_(icon) {}
  HICON icon_;
};

class Graphics {
 public:
  explicit Graphics(HDC dc) : dc_(dc) {}
  Status SetSmoothingMode(SmoothingMode mode);
  Status SetInterpolationMode(InterpolationMode mode);
  Status FillPath(const SolidBrush* brush, const GraphicsPath* path);
  Status DrawImage(Bitmap* image, int x, int y, int width, int height);

 private:
  HDC dc_;
  SmoothingMode smoothing_ = SmoothingModeDefault;
  InterpolationMode interpolation_ = InterpolationModeDefault;
};

}  // namespace Gdiplus

namespace platform {

struct FontInfo {
  int height = 0;
  int weight = 0;
  DWORD quality = 0;
  DWORD charSet = 0;
  std::string face;
};
FontInfo fontInfo(HFONT font);
// Fonts created and not yet deleted (a leak check for windows that own fonts).
size_t liveFontCount();

struct PaintOp {
  enum class Kind { kFillRect, kText, kFillPath, kDrawImage };
  Kind kind = Kind::kFillRect;
  HWND window = nullptr;
  RECT rect;             // the filled area, the text's rectangle, the path's bounds, the image's place
  COLORREF color = 0;    // fills (GDI+ fills give their ARGB)
  std::string text;      // kText
  HFONT font = nullptr;  // kText
  UINT format = 0;       // kText
  bool antiAliased = false;
  bool highQuality = false;  // kDrawImage: bicubic
  size_t arcs = 0;           // kFillPath
  HICON icon = nullptr;      // kDrawImage
};
std::vector<PaintOp> paintOps();
void clearPaintOps();

// Makes icon resource `id` present or missing (LoadImage then fails).
void setIconResource(int id, bool present);
// Icons loaded and not yet destroyed.
size_t liveIconCount();
// True once GdiplusStartup has run in this process.
bool gdiplusStarted();

}  // namespace platform
