#pragma once

// The display behind the window layer. Without one the layer is purely virtual (see
// platform::VirtualDesktop); with one, every top-level window has a counterpart on the display,
// and the display's input, focus, size and close requests come back as the layer's messages.
//
// The layer calls the hooks without its lock held, on the thread that changed the window.

#include <memory>
#include <string>

#include "platform/win/src/win_types.h"

namespace platform {

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  // A top-level window was made (`screenRect` in screen pixels) or destroyed.
  virtual void windowCreated(HWND window, const RECT& screenRect, const std::string& title, bool visible) = 0;
  virtual void windowDestroyed(HWND window) = 0;
  // A top-level window's screen rectangle, visibility or title changed by the program.
  virtual void windowMoved(HWND window, const RECT& screenRect) = 0;
  virtual void windowShown(HWND window, bool visible) = 0;
  virtual void windowRetitled(HWND window, const std::string& title) = 0;

  // Turns what the display has delivered into the layer's messages, without waiting. True when
  // anything was delivered.
  virtual bool pollEvents() = 0;
  // Waits until the display has something to deliver, at most `timeoutMs` (negative: no limit).
  virtual bool waitForEvents(int timeoutMs) = 0;
};

// Installs the layer's display (null returns to the virtual one). The backend lives until it is
// replaced; replace it only while no window is alive.
void setWindowBackend(std::unique_ptr<WindowBackend> backend);
WindowBackend* windowBackend();

// The program's choice at start-up: the X11 display when DISPLAY is set and can be opened, else
// the virtual desktop. True when a display was taken.
bool selectWindowBackend();

}  // namespace platform
