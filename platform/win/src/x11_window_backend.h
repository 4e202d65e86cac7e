#pragma once

// The window layer on an X11 display (Xlib). Each top-level window of the layer is one X
// window; X input, focus, configure and close events become the layer's messages, as if the user
// had acted on the virtual desktop (mouse and keys go through the layer's hit testing, capture
// and key state); frames are put into the X window with XPutImage. The layer's monitors are the
// X screen (one monitor of the screen's size; its DPI from the screen's millimetre size).
//
// All Xlib calls go through the backend's own lock; events are read under it and delivered to
// the layer after it is released.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/src/frame_sink.h"
#include "platform/win/src/window_backend.h"

namespace platform {

class X11WindowBackend : public WindowBackend, public FrameSink {
 public:
  // Null when no display of that name (the DISPLAY variable when null) can be opened, or when it
  // is built without Xlib.
  static std::unique_ptr<X11WindowBackend> open(const char* displayName = nullptr);
  ~X11WindowBackend() override;
  X11WindowBackend(const X11WindowBackend&) = delete;
  X11WindowBackend& operator=(const X11WindowBackend&) = delete;

  void windowCreated(HWND window, const RECT& screenRect, const std::string& title, bool visible) override;
  void windowDestroyed(HWND window) override;
  void windowMoved(HWND window, const RECT& screenRect) override;
  void windowShown(HWND window, bool visible) override;
  void windowRetitled(HWND window, const std::string& title) override;
  bool pollEvents() override;
  bool waitForEvents(int timeoutMs) override;

  // Puts the frame at the window's top-left corner; the last frame is put again when the X
  // server asks for the window to be redrawn. False also when the screen's pixel layout is not
  // 32-bit BGRX.
  bool present(HWND window, const uint8_t* pixels, int width, int height, int stride) override;

  // The layer's monitors become the X screen.
  void loadMonitors();
  // The X window id of a top-level window (0 when it has none).
  unsigned long xWindowOf(HWND window) const;
  // Waits until the server has handled every request sent so far.
  void sync();

 private:
  struct Impl;
  explicit X11WindowBackend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The virtual-key code of an X keysym (0 when there is none) and whether Windows marks that key
// as extended.
int virtualKeyFromKeysym(unsigned long keysym, bool* extended = nullptr);

}  // namespace platform
