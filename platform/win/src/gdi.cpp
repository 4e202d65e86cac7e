#include "platform/win/src/gdi.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/win/src/gdi_bitmap.h"
#include "platform/win/src/window_system.h"

struct FontRecord {
  platform::FontInfo info;
};
struct BrushRecord {
  COLORREF color = 0;
};
struct IconRecord {
  int id = 0;
};

namespace {

struct GdiState {
  std::recursive_mutex mutex;
  std::map<HWND, RECT> invalid;
  std::map<HDC, HWND> dcWindows;
  std::map<HDC, HFONT> selectedFonts;
  std::set<HFONT> fonts;
  std::set<HBRUSH> brushes;
  std::set<HICON> icons;
  std::set<int> iconResources;
  BrushRecord whiteBrush{RGB(255, 255, 255)};
  std::vector<platform::PaintOp> ops;
  bool gdiplus = false;
};

GdiState& gdi() {
  static GdiState* s = new GdiState;
  return *s;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// Marks a window that has been painted once; it goes with the window.
constexpr const char* kPaintedProp = "platform.gdi.painted";

RECT unite(const RECT& a, const RECT& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

HWND windowOf(HDC dc) {
  auto it = gdi().dcWindows.find(dc);
  return it == gdi().dcWindows.end() ? nullptr : it->second;
}

void record(platform::PaintOp op, HDC dc) {
  Lock lock(gdi().mutex);
  op.window = windowOf(dc);
  gdi().ops.push_back(std::move(op));
}

// Decodes one UTF-8 character at `i`, advancing it; malformed bytes count as one character each.
uint32_t nextCodePoint(const std::string& text, size_t& i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (extra == 0 || i + extra >= text.size()) {
    ++i;
    return c;
  }
  uint32_t cp = c & (0x3Fu >> extra);
  for (size_t k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
  i += extra + 1;
  return cp;
}

struct Metric {
  int charHeight = 16;
  int advance(uint32_t cp) const { return cp < 0x80 ? charHeight / 2 : charHeight; }
  int lineHeight() const { return charHeight * 4 / 3; }
};

// Lines of `text` broken to `width` (no breaking when width <= 0); widths of each line.
std::vector<int> layoutLines(const std::string& text, const Metric& metric, int width, bool wrap) {
  std::vector<int> lines;
  int line = 0;
  int pendingSpaces = 0;  // width of spaces after the last word on the line
  bool lineHasWord = false;
  size_t i = 0;
  auto newLine = [&] {
    lines.push_back(line);
    line = 0;
    pendingSpaces = 0;
    lineHasWord = false;
  };
  while (i < text.size()) {
    size_t at = i;
    uint32_t cp = nextCodePoint(text, i);
    if (cp == '\r') continue;
    if (cp == '\n') {
      newLine();
      continue;
    }
    if (cp == ' ') {
      pendingSpaces += metric.advance(cp);
      continue;
    }
    // A word: a run of characters below U+0080 without spaces, or one wider character.
    int wordWidth = metric.advance(cp);
    size_t end = i;
    if (cp < 0x80) {
      while (end < text.size()) {
        size_t probe = end;
        uint32_t next = nextCodePoint(text, probe);
        if (next >= 0x80 || next == ' ' || next == '\n' || next == '\r') break;
        wordWidth += metric.advance(next);
        end = probe;
      }
    }
    if (wrap && width > 0 && lineHasWord && line + pendingSpaces + wordWidth > width) newLine();
    if (lineHasWord) line += pendingSpaces;
    pendingSpaces = 0;
    // A word longer than the line breaks between its characters.
    size_t j = at;
    while (j < end) {
      uint32_t c = nextCodePoint(text, j);
      int a = metric.advance(c);
      if (wrap && width > 0 && line > 0 && line + a > width) {
        lines.push_back(line);
        line = 0;
      }
      line += a;
    }
    lineHasWord = true;
    i = end;
  }
  lines.push_back(line);
  return lines;
}

}  // namespace

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  (void)erase;
  RECT client;
  if (!GetClientRect(window, &client)) return FALSE;
  RECT area = rect ? *rect : client;
  Lock lock(gdi().mutex);
  auto [it, inserted] = gdi().invalid.try_emplace(window, area);
  if (!inserted) it->second = unite(it->second, area);
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  if (!IsWindow(window)) return FALSE;
  bool dirty = false;
  {
    Lock lock(gdi().mutex);
    dirty = gdi().invalid.count(window) != 0 || !GetProp(window, kPaintedProp);
  }
  if (dirty) SendMessage(window, WM_PAINT, 0, 0);
  {
    Lock lock(gdi().mutex);
    gdi().invalid.erase(window);
  }
  std::vector<HWND> children;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  for (HWND child : children) UpdateWindow(child);
  return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  HDC dc = GetDC(window);
  if (!dc || !paint) return nullptr;
  Lock lock(gdi().mutex);
  auto it = gdi().invalid.find(window);
  RECT client;
  GetClientRect(window, &client);
  paint->hdc = dc;
  paint->fErase = FALSE;
  paint->rcPaint = it == gdi().invalid.end() ? client : it->second;
  gdi().invalid.erase(window);
  SetProp(window, kPaintedProp, reinterpret_cast<HANDLE>(1));
  gdi().dcWindows[dc] = window;
  return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (!paint || !paint->hdc) return FALSE;
  {
    Lock lock(gdi().mutex);
    gdi().dcWindows.erase(paint->hdc);
    gdi().selectedFonts.erase(paint->hdc);
  }
  ReleaseDC(window, paint->hdc);
  return TRUE;
}

HFONT CreateFont(int height, int, int, int, int weight, DWORD, DWORD, DWORD, DWORD charSet, DWORD, DWORD,
                 DWORD quality, DWORD, const char* faceName) {
  auto* font = new FontRecord{{height, weight, quality, charSet, faceName ? faceName : ""}};
  Lock lock(gdi().mutex);
  gdi().fonts.insert(font);
  return font;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  Lock lock(gdi().mutex);
  auto font = static_cast<HFONT>(object);
  if (!dc || !gdi().fonts.count(font)) return nullptr;
  HFONT previous = gdi().selectedFonts[dc];
  gdi().selectedFonts[dc] = font;
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  std::unique_lock<std::recursive_mutex> lock(gdi().mutex);
  auto font = static_cast<HFONT>(object);
  if (gdi().fonts.erase(font)) {
    for (auto it = gdi().selectedFonts.begin(); it != gdi().selectedFonts.end();) {
      it = it->second == font ? gdi().selectedFonts.erase(it) : std::next(it);
    }
    delete font;
    return TRUE;
  }
  auto brush = static_cast<HBRUSH>(object);
  if (gdi().brushes.erase(brush)) {
    delete brush;
    return TRUE;
  }
  lock.unlock();
  return platform::deleteBitmapObject(object) ? TRUE : FALSE;
}

HGDIOBJ GetStockObject(int object) {
  return object == WHITE_BRUSH ? &gdi().whiteBrush : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto* brush = new BrushRecord{color};
  Lock lock(gdi().mutex);
  gdi().brushes.insert(brush);
  return brush;
}

COLORREF SetBkColor(HDC, COLORREF color) {
  return color;
}

COLORREF SetTextColor(HDC, COLORREF color) {
  return color;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!dc || !rect || !brush) return 0;
  platform::PaintOp op;
  op.kind = platform::PaintOp::Kind::kFillRect;
  op.rect = *rect;
  op.color = brush->color;
  record(std::move(op), dc);
  return 1;
}

int DrawText(HDC dc, const char* text, int length, RECT* rect, UINT format) {
  if (!dc || !text || !rect) return 0;
  std::string content = length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length));
  Metric metric;
  HFONT font = nullptr;
  {
    Lock lock(gdi().mutex);
    auto it = gdi().selectedFonts.find(dc);
    if (it != gdi().selectedFonts.end() && it->second) {
      font = it->second;
      metric.charHeight = std::abs(font->info.height);
    }
  }
  bool single = (format & DT_SINGLELINE) != 0;
  bool wrap = (format & DT_WORDBREAK) && !single;
  auto lines = layoutLines(content, metric, rect->right - rect->left, wrap);
  if (single && lines.size() > 1) {
    // One line: line breaks count as nothing.
    int sum = 0;
    for (int w : lines) sum += w;
    lines = {sum};
  }
  int height = static_cast<int>(lines.size()) * metric.lineHeight();
  if (format & DT_CALCRECT) {
    int widest = lines.empty() ? 0 : *std::max_element(lines.begin(), lines.end());
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  platform::PaintOp op;
  op.kind = platform::PaintOp::Kind::kText;
  op.rect = *rect;
  op.text = content;
  op.font = font;
  op.format = format;
  record(std::move(op), dc);
  return height;
}

HANDLE LoadImage(HINSTANCE, const char* name, UINT type, int, int, UINT) {
  int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
  Lock lock(gdi().mutex);
  if (type != IMAGE_ICON || !gdi().iconResources.count(id)) return nullptr;
  auto* icon = new IconRecord{id};
  gdi().icons.insert(icon);
  return icon;
}

BOOL DestroyIcon(HICON icon) {
  Lock lock(gdi().mutex);
  if (!gdi().icons.erase(icon)) return FALSE;
  delete icon;
  return TRUE;
}

namespace Gdiplus {

Status GdiplusStartup(uintptr_t* token, const GdiplusStartupInput* input, GdiplusStartupOutput*) {
  if (!token || !input || input->GdiplusVersion != 1) return InvalidParameter;
  Lock lock(gdi().mutex);
  gdi().gdiplus = true;
  *token = 1;
  return Ok;
}

Status GraphicsPath::AddArc(float x, float y, float width, float height, float startAngle, float sweepAngle) {
  arcs_.push_back({x, y, width, height, startAngle, sweepAngle});
  return Ok;
}

Status GraphicsPath::CloseFigure() {
  closed_ = true;
  return Ok;
}

Bitmap* Bitmap::FromHICON(HICON icon) {
  return icon ? new Bitmap(icon) : nullptr;
}

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
  smoothing_ = mode;
  return Ok;
}

Status Graphics::SetInterpolationMode(InterpolationMode mode) {
  interpolation_ = mode;
  return Ok;
}

Status Graphics::FillPath(const SolidBrush* brush, const GraphicsPath* path) {
  if (!brush || !path || path->arcs().empty()) return InvalidParameter;
  {
    Lock lock(gdi().mutex);
    if (!gdi().gdiplus) return GenericError;
  }
  float left = path->arcs().front().x, top = path->arcs().front().y;
  float right = left, bottom = top;
  for (const auto& arc : path->arcs()) {
    left = std::min(left, arc.x);
    top = std::min(top, arc.y);
    right = std::max(right, arc.x + arc.width);
    bottom = std::max(bottom, arc.y + arc.height);
  }
  platform::PaintOp op;
  op.kind = platform::PaintOp::Kind::kFillPath;
  op.rect = {static_cast<int32_t>(std::lround(left)), static_cast<int32_t>(std::lround(top)),
             static_cast<int32_t>(std::lround(right)), static_cast<int32_t>(std::lround(bottom))};
  op.color = brush->color().GetValue();
  op.antiAliased = smoothing_ == SmoothingModeAntiAlias;
  op.arcs = path->arcs().size();
  record(std::move(op), dc_);
  return Ok;
}

Status Graphics::DrawImage(Bitmap* image, int x, int y, int width, int height) {
  if (!image) return InvalidParameter;
  {
    Lock lock(gdi().mutex);
    if (!gdi().gdiplus) return GenericError;
  }
  platform::PaintOp op;
  op.kind = platform::PaintOp::Kind::kDrawImage;
  op.rect = {x, y, x + width, y + height};
  op.icon = image->icon();
  op.highQuality = interpolation_ == InterpolationModeHighQualityBicubic;
  op.antiAliased = smoothing_ == SmoothingModeAntiAlias;
  record(std::move(op), dc_);
  return Ok;
}

}  // namespace Gdiplus

namespace platform {

FontInfo fontInfo(HFONT font) {
  Lock lock(gdi().mutex);
  return gdi().fonts.count(font) ? font->info : FontInfo{};
}

size_t liveFontCount() {
  Lock lock(gdi().mutex);
  return gdi().fonts.size();
}

std::vector<PaintOp> paintOps() {
  Lock lock(gdi().mutex);
  return gdi().ops;
}

void clearPaintOps() {
  Lock lock(gdi().mutex);
  gdi().ops.clear();
}

void setIconResource(int id, bool present) {
  Lock lock(gdi().mutex);
  if (present) {
    gdi().iconResources.insert(id);
  } else {
    gdi().iconResources.erase(id);
  }
}

size_t liveIconCount() {
  Lock lock(gdi().mutex);
  return gdi().icons.size();
}

bool gdiplusStarted() {
  Lock lock(gdi().mutex);
  return gdi().gdiplus;
}

}  // namespace platform
