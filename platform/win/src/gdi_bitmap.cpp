#include "platform/win/src/gdi_bitmap.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/win/src/window_system.h"

struct BitmapRecord {
  int width = 0;
  int height = 0;  // as given: negative for top-down
  std::vector<uint8_t> pixels;
};

namespace {

std::mutex bitmapMutex;
std::set<BitmapRecord*>& bitmaps() {
  static auto* live = new std::set<BitmapRecord*>;
  return *live;
}

}  // namespace

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 ||
      h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uint64_t rows = static_cast<uint64_t>(h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight);
  uint64_t bytes = rows * static_cast<uint64_t>(h.biWidth) * 4;
  if (bytes > (uint64_t{1} << 31)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto record = std::make_unique<BitmapRecord>();
  record->width = h.biWidth;
  record->height = h.biHeight;
  record->pixels.assign(static_cast<size_t>(bytes), 0);
  if (bits) *bits = record->pixels.data();
  std::lock_guard lock(bitmapMutex);
  bitmaps().insert(record.get());
  return record.release();
}

int GetObject(HGDIOBJ object, int size, void* out) {
  auto* record = static_cast<BitmapRecord*>(object);
  std::lock_guard lock(bitmapMutex);
  if (!bitmaps().count(record) || !out || size < static_cast<int>(sizeof(BITMAP))) return 0;
  BITMAP bitmap;
  bitmap.bmWidth = record->width;
  bitmap.bmHeight = record->height < 0 ? -record->height : record->height;
  bitmap.bmWidthBytes = record->width * 4;
  bitmap.bmPlanes = 1;
  bitmap.bmBitsPixel = 32;
  bitmap.bmBits = record->pixels.data();
  std::memcpy(out, &bitmap, sizeof bitmap);
  return sizeof(BITMAP);
}

namespace platform {

bool deleteBitmapObject(HGDIOBJ object) {
  auto* record = static_cast<BitmapRecord*>(object);
  std::lock_guard lock(bitmapMutex);
  if (!bitmaps().erase(record)) return false;
  delete record;
  return true;
}

int liveBitmapCount() {
  std::lock_guard lock(bitmapMutex);
  return static_cast<int>(bitmaps().size());
}

}  // namespace platform
