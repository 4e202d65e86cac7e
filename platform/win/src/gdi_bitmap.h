#pragma once

// GDI bitmaps of the window layer: device-independent sections whose pixels live in memory the
// caller can write, and the object calls that read and delete them. There is no drawing here.

#include <cstdint>

#include "platform/win/src/win_types.h"

struct BitmapRecord;
using HBITMAP = BitmapRecord*;
using HGDIOBJ = void*;

struct BITMAPINFOHEADER {
  DWORD biSize = 0;
  int32_t biWidth = 0;
  int32_t biHeight = 0;  // negative: rows run top-down
  uint16_t biPlanes = 0;
  uint16_t biBitCount = 0;
  DWORD biCompression = 0;
  DWORD biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};

struct RGBQUAD {
  uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct BITMAP {
  int32_t bmType = 0;
  int32_t bmWidth = 0;
  int32_t bmHeight = 0;
  int32_t bmWidthBytes = 0;
  uint16_t bmPlanes = 0;
  uint16_t bmBitsPixel = 0;
  void* bmBits = nullptr;
};

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;

// Only 32-bit BI_RGB sections with one plane are made; anything else fails with
// ERROR_INVALID_PARAMETER. `bits` receives the first row in memory (top row for top-down).
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
BOOL DeleteObject(HGDIOBJ object);
// Fills a BITMAP for a live bitmap; the bytes written, 0 for an unknown object.
int GetObject(HGDIOBJ object, int size, void* out);

namespace platform {
// Deletes a DIB section made by CreateDIBSection; false for any other object. DeleteObject
// (gdi.cpp) ends here for bitmaps.
bool deleteBitmapObject(HGDIOBJ object);
// The number of bitmaps alive, for leak checks.
int liveBitmapCount();
}  // namespace platform
