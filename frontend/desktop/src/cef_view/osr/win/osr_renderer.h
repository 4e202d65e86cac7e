#pragma once
// The receiver of an off-screen browser's frames: CEF paints into a CPU buffer (onPaint) or a
// GPU texture it shares (onAcceleratedPaint), and the renderer shows the latest frame in the
// view's window. All calls come on CEF's UI thread unless a subclass renders elsewhere.

#include <cstdint>

#include "platform/cef/src/cef_client_handlers.h"

namespace cefview {

class OsrRenderer {
 public:
  explicit OsrRenderer(bool transparent) : transparent_(transparent) {}
  virtual ~OsrRenderer() = default;
  OsrRenderer(const OsrRenderer&) = delete;
  OsrRenderer& operator=(const OsrRenderer&) = delete;

  // False when the renderer cannot draw.
  virtual bool start() = 0;
  virtual void stop() = 0;
  virtual void updateBounds(int x, int y, int width, int height) = 0;
  // `buffer` holds width x height BGRA pixels (premultiplied), rows without padding.
  virtual void onPaint(cef_paint_element_type_t type, const CefRenderHandler::RectList& dirtyRects,
                       const void* buffer, int width, int height) = 0;
  virtual void onAcceleratedPaint(cef_paint_element_type_t type, const CefRenderHandler::RectList& dirtyRects,
                                  const CefAcceleratedPaintInfo& info) = 0;
  virtual void render() = 0;
  // Renders at once on the caller's thread; a subclass with a present thread only wakes it.
  virtual void requestRender() { render(); }
  virtual void setDeviceScaleFactor(float scale) { deviceScaleFactor_ = scale; }
  // Values of 0 or less become 1.
  virtual void setContentScale(float scale) { contentScale_ = scale > 0.0f ? scale : 1.0f; }

  bool transparent() const { return transparent_; }
  float deviceScaleFactor() const { return deviceScaleFactor_; }
  float contentScale() const { return contentScale_; }

 protected:
  const bool transparent_;
  float deviceScaleFactor_ = 1.0f;
  float contentScale_ = 1.0f;
  // The view's position and drawing size in device pixels.
  int32_t x_ = 0;
  int32_t y_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

}  // namespace cefview
