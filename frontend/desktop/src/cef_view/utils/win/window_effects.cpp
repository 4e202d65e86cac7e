#include "cef_view/utils/win/window_effects.h"

#include <atomic>
#include <cmath>

namespace cefview {
namespace {

std::atomic<uint32_t> windowsBuild{kDefaultWindowsBuildNumber};

int floorToInt(float value) {
  return static_cast<int>(std::floor(value));
}

}  // namespace

uint32_t GetWindowsBuildNumber() {
  return windowsBuild.load(std::memory_order_relaxed);
}

void SetWindowsBuildNumber(uint32_t build) {
  windowsBuild.store(build, std::memory_order_relaxed);
}

int ToDevicePixels(int value, float scale) {
  return floorToInt(static_cast<float>(value) * scale);
}

CefRect RectToDevicePixels(const CefRect& rect, float scale) {
  return CefRect(ToDevicePixels(rect.x, scale), ToDevicePixels(rect.y, scale),
                 ToDevicePixels(rect.width, scale), ToDevicePixels(rect.height, scale));
}

int ToViewPixels(int value, float scale) {
  return floorToInt(static_cast<float>(value) / scale);
}

CefRect RectToViewPixels(const CefRect& rect, float scale) {
  return CefRect(ToViewPixels(rect.x, scale), ToViewPixels(rect.y, scale), ToViewPixels(rect.width, scale),
                 ToViewPixels(rect.height, scale));
}

void MouseEventToViewPixels(const CefMouseEvent& in, CefMouseEvent& out, float scale) {
  out = in;
  out.x = ToViewPixels(in.x, scale);
  out.y = ToViewPixels(in.y, scale);
}

}  // namespace cefview
