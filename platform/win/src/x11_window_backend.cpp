#include "platform/win/src/x11_window_backend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/win/src/window_system.h"

#ifdef TOVRA_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#endif

namespace platform {

namespace {

// Virtual keys beyond those the window layer names.
constexpr int kVkF1 = 0x70;
constexpr int kVkOem1 = 0xBA;  // ; :
constexpr int kVkOemPlus = 0xBB;
constexpr int kVkOemComma = 0xBC;
constexpr int kVkOemMinus = 0xBD;
constexpr int kVkOemPeriod = 0xBE;
constexpr int kVkOem2 = 0xBF;  // / ?
constexpr int kVkOem3 = 0xC0;  // ` ~
constexpr int kVkOem4 = 0xDB;  // [ {
constexpr int kVkOem5 = 0xDC;  // \ |
constexpr int kVkOem6 = 0xDD;  // ] }
constexpr int kVkOem7 = 0xDE;  // ' "
constexpr int kVkApps = 0x5D;
constexpr int kVkPause = 0x13;
constexpr int kVkSnapshot = 0x2C;

}  // namespace

#ifdef TOVRA_HAVE_X11

int virtualKeyFromKeysym(unsigned long keysym, bool* extended) {
  struct Entry {
    KeySym keysym;
    int vk;
    bool extended;
  };
  static constexpr Entry kTable[] = {
      {XK_BackSpace, VK_BACK, false},
      {XK_Tab, VK_TAB, false},
      {XK_ISO_Left_Tab, VK_TAB, false},
      {XK_Return, VK_RETURN, false},
      {XK_KP_Enter, VK_RETURN, true},
      {XK_Escape, VK_ESCAPE, false},
      {XK_space, VK_SPACE, false},
      {XK_Pause, kVkPause, false},
      {XK_Print, kVkSnapshot, true},
      {XK_Prior, VK_PRIOR, true},
      {XK_Next, VK_NEXT, true},
      {XK_End, VK_END, true},
      {XK_Home, VK_HOME, true},
      {XK_Left, VK_LEFT, true},
      {XK_Up, VK_UP, true},
      {XK_Right, VK_RIGHT, true},
      {XK_Down, VK_DOWN, true},
      {XK_Insert, VK_INSERT, true},
      {XK_Delete, VK_DELETE, true},
      {XK_Shift_L, VK_LSHIFT, false},
      {XK_Shift_R, VK_RSHIFT, false},
      {XK_Control_L, VK_LCONTROL, false},
      {XK_Control_R, VK_RCONTROL, true},
      {XK_Alt_L, VK_LMENU, false},
      {XK_Alt_R, VK_RMENU, true},
      {XK_ISO_Level3_Shift, VK_RMENU, true},
      {XK_Super_L, VK_LWIN, true},
      {XK_Super_R, VK_RWIN, true},
      {XK_Menu, kVkApps, true},
      {XK_Caps_Lock, VK_CAPITAL, false},
      {XK_Num_Lock, VK_NUMLOCK, true},
      {XK_Scroll_Lock, VK_SCROLL, false},
      {XK_KP_Multiply, VK_MULTIPLY, false},
      {XK_KP_Add, VK_ADD, false},
      {XK_KP_Separator, VK_SEPARATOR, false},
      {XK_KP_Subtract, VK_SUBTRACT, false},
      {XK_KP_Decimal, VK_DECIMAL, false},
      {XK_KP_Divide, VK_DIVIDE, true},
      {XK_semicolon, kVkOem1, false},
      {XK_colon, kVkOem1, false},
      {XK_equal, kVkOemPlus, false},
      {XK_plus, kVkOemPlus, false},
      {XK_comma, kVkOemComma, false},
      {XK_less, kVkOemComma, false},
      {XK_minus, kVkOemMinus, false},
      {XK_underscore, kVkOemMinus, false},
      {XK_period, kVkOemPeriod, false},
      {XK_greater, kVkOemPeriod, false},
      {XK_slash, kVkOem2, false},
      {XK_question, kVkOem2, false},
      {XK_grave, kVkOem3, false},
      {XK_asciitilde, kVkOem3, false},
      {XK_bracketleft, kVkOem4, false},
      {XK_braceleft, kVkOem4, false},
      {XK_backslash, kVkOem5, false},
      {XK_bar, kVkOem5, false},
      {XK_bracketright, kVkOem6, false},
      {XK_braceright, kVkOem6, false},
      {XK_apostrophe, kVkOem7, false},
      {XK_quotedbl, kVkOem7, false},
  };
  bool ext = false;
  int vk = 0;
  if (keysym >= XK_a && keysym <= XK_z) {
    vk = 'A' + static_cast<int>(keysym - XK_a);
  } else if (keysym >= XK_A && keysym <= XK_Z) {
    vk = 'A' + static_cast<int>(keysym - XK_A);
  } else if (keysym >= XK_0 && keysym <= XK_9) {
    vk = '0' + static_cast<int>(keysym - XK_0);
  } else if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
    vk = VK_NUMPAD0 + static_cast<int>(keysym - XK_KP_0);
  } else if (keysym >= XK_F1 && keysym <= XK_F24) {
    vk = kVkF1 + static_cast<int>(keysym - XK_F1);
  } else {
    for (const Entry& e : kTable) {
      if (e.keysym == keysym) {
        vk = e.vk;
        ext = e.extended;
        break;
      }
    }
  }
  if (extended) *extended = ext;
  return vk;
}

namespace {

// What one X event asks of the window layer, applied after the backend's lock is released.
struct Delivery {
  enum class Kind { kMouse, kKey, kFocusIn, kFocusOut, kConfigure, kClose };
  Delivery(Kind k, HWND w, UINT m = 0) : kind(k), window(w), message(m) {}
  Kind kind;
  HWND window = nullptr;
  UINT message = 0;
  POINT point;  // screen point (mouse) or position (configure)
  int wheelDelta = 0;
  int virtualKey = 0;
  bool down = false;
  bool extended = false;
  int width = 0;
  int height = 0;
};

struct XWindowState {
  Window id = 0;
  RECT rect;                   // the geometry the server last reported or was asked for
  std::deque<RECT> requested;  // geometries asked for whose ConfigureNotify has not come yet
  bool framed = false;         // reparented into a window manager's frame
  BgraFrame frame;             // the last frame presented, put again on exposure
};

int clampSize(int value) {
  return value < 1 ? 1 : value;
}

bool within(HWND window, HWND root) {
  for (HWND w = window; w; w = GetParent(w)) {
    if (w == root) return true;
  }
  return false;
}

}  // namespace

struct X11WindowBackend::Impl {
  Display* display = nullptr;
  int screen = 0;
  Atom wmProtocols = 0;
  Atom wmDeleteWindow = 0;
  Atom netWmName = 0;
  Atom utf8String = 0;
  mutable std::mutex mutex;
  std::map<HWND, XWindowState> windows;
  std::map<Window, HWND> handles;

  ~Impl() {
    if (display) XCloseDisplay(display);
  }

  bool bgrxScreen() const {
    Visual* visual = DefaultVisual(display, screen);
    return DefaultDepth(display, screen) == 24 && visual->red_mask == 0xFF0000 &&
           visual->green_mask == 0x00FF00 && visual->blue_mask == 0x0000FF;
  }

  void setTitle(Window id, const std::string& title) {
    XStoreName(display, id, title.c_str());
    XChangeProperty(display, id, netWmName, utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  }

  void put(const XWindowState& state) {
    const BgraFrame& frame = state.frame;
    if (frame.pixels.empty()) return;
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0,
                                 const_cast<char*>(reinterpret_cast<const char*>(frame.pixels.data())),
                                 frame.width, frame.height, 32, frame.stride);
    if (!image) return;
    // The pixels are B, G, R, A bytes: little-endian 0xAARRGGBB words.
    image->byte_order = LSBFirst;
    image->bitmap_bit_order = LSBFirst;
    XPutImage(display, state.id, DefaultGC(display, screen), image, 0, 0, 0, 0, frame.width, frame.height);
    image->data = nullptr;  // owned by the frame
    XDestroyImage(image);
  }

  HWND handleOf(Window id) const {
    auto it = handles.find(id);
    return it == handles.end() ? nullptr : it->second;
  }

  // Reads one event; appends what the layer must do.
  void translate(XEvent& event, std::vector<Delivery>& out) {
    HWND window = handleOf(event.xany.window);
    if (!window) return;
    XWindowState& state = windows[window];
    auto screenPoint = [&](int x, int y) { return POINT{state.rect.left + x, state.rect.top + y}; };
    switch (event.type) {
      case ButtonPress:
      case ButtonRelease: {
        bool press = event.type == ButtonPress;
        Delivery d{Delivery::Kind::kMouse, window};
        d.point = screenPoint(event.xbutton.x, event.xbutton.y);
        switch (event.xbutton.button) {
          case Button1:
            d.message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            break;
          case Button2:
            d.message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            break;
          case Button3:
            d.message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            break;
          case Button4:
          case Button5:
            if (!press) return;  // a wheel step is one press and release
            d.message = WM_MOUSEWHEEL;
            d.wheelDelta = event.xbutton.button == Button4 ? 120 : -120;
            break;
          case 6:
          case 7:
            if (!press) return;
            d.message = WM_MOUSEHWHEEL;
            d.wheelDelta = event.xbutton.button == 7 ? 120 : -120;
            break;
          default:
            return;
        }
        out.push_back(d);
        break;
      }
      case MotionNotify: {
        Delivery d{Delivery::Kind::kMouse, window, WM_MOUSEMOVE};
        d.point = screenPoint(event.xmotion.x, event.xmotion.y);
        out.push_back(d);
        break;
      }
      case KeyPress:
      case KeyRelease: {
        Delivery d{Delivery::Kind::kKey, window};
        d.virtualKey = virtualKeyFromKeysym(XLookupKeysym(&event.xkey, 0), &d.extended);
        if (!d.virtualKey) return;
        d.down = event.type == KeyPress;
        out.push_back(d);
        break;
      }
      case FocusIn:
      case FocusOut:
        // Focus moving with the pointer inside the window is not a change of the active window.
        if (event.xfocus.detail == NotifyPointer || event.xfocus.mode == NotifyGrab ||
            event.xfocus.mode == NotifyUngrab) {
          return;
        }
        out.emplace_back(event.type == FocusIn ? Delivery::Kind::kFocusIn : Delivery::Kind::kFocusOut,
                         window);
        break;
      case ConfigureNotify: {
        Delivery d{Delivery::Kind::kConfigure, window};
        int x = event.xconfigure.x;
        int y = event.xconfigure.y;
        if (state.framed && !event.xconfigure.send_event) {
          // Inside a window manager's frame the reported position is relative to the frame.
          Window child = 0;
          XTranslateCoordinates(display, state.id, RootWindow(display, screen), 0, 0, &x, &y, &child);
        }
        d.point = {x, y};
        d.width = event.xconfigure.width;
        d.height = event.xconfigure.height;
        RECT rect{x, y, x + d.width, y + d.height};
        // The answer to one of our own requests: the layer already has it (or a later one).
        auto own = std::find(state.requested.begin(), state.requested.end(), rect);
        if (own != state.requested.end()) {
          state.requested.erase(state.requested.begin(), own + 1);
          return;
        }
        if (rect == state.rect) return;
        state.rect = rect;
        out.push_back(d);
        break;
      }
      case ReparentNotify:
        state.framed = event.xreparent.parent != RootWindow(display, screen);
        break;
      case ClientMessage:
        if (event.xclient.message_type == wmProtocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == wmDeleteWindow) {
          out.emplace_back(Delivery::Kind::kClose, window);
        }
        break;
      case Expose:
        if (event.xexpose.count == 0) put(state);
        break;
      default:
        break;
    }
  }
};

X11WindowBackend::X11WindowBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11WindowBackend::~X11WindowBackend() = default;

std::unique_ptr<X11WindowBackend> X11WindowBackend::open(const char* displayName) {
  Display* display = XOpenDisplay(displayName);
  if (!display) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->display = display;
  impl->screen = DefaultScreen(display);
  impl->wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
  impl->wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  impl->netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  impl->utf8String = XInternAtom(display, "UTF8_STRING", False);
  return std::unique_ptr<X11WindowBackend>(new X11WindowBackend(std::move(impl)));
}

void X11WindowBackend::windowCreated(HWND window, const RECT& screenRect, const std::string& title,
                                     bool visible) {
  std::lock_guard lock(impl_->mutex);
  Display* d = impl_->display;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(d, impl_->screen);
  attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                          PointerMotionMask | KeyPressMask | KeyReleaseMask | FocusChangeMask;
  Window id = XCreateWindow(d, RootWindow(d, impl_->screen), screenRect.left, screenRect.top,
                            clampSize(screenRect.right - screenRect.left),
                            clampSize(screenRect.bottom - screenRect.top), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  XSetWMProtocols(d, id, &impl_->wmDeleteWindow, 1);
  // Keep the requested position when a window manager places windows itself.
  XSizeHints hints{};
  hints.flags = USPosition | PPosition;
  hints.x = screenRect.left;
  hints.y = screenRect.top;
  XSetWMNormalHints(d, id, &hints);
  impl_->setTitle(id, title);
  if (visible) XMapWindow(d, id);
  XFlush(d);
  XWindowState& state = impl_->windows[window];
  state.id = id;
  state.rect = screenRect;
  impl_->handles[id] = window;
}

void X11WindowBackend::windowDestroyed(HWND window) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->windows.find(window);
  if (it == impl_->windows.end()) return;
  XDestroyWindow(impl_->display, it->second.id);
  XFlush(impl_->display);
  impl_->handles.erase(it->second.id);
  impl_->windows.erase(it);
}

void X11WindowBackend::windowMoved(HWND window, const RECT& screenRect) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->windows.find(window);
  if (it == impl_->windows.end() || it->second.rect == screenRect) return;
  it->second.rect = screenRect;
  it->second.requested.push_back(screenRect);
  XMoveResizeWindow(impl_->display, it->second.id, screenRect.left, screenRect.top,
                    clampSize(screenRect.right - screenRect.left),
                    clampSize(screenRect.bottom - screenRect.top));
  XFlush(impl_->display);
}

void X11WindowBackend::windowShown(HWND window, bool visible) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->windows.find(window);
  if (it == impl_->windows.end()) return;
  if (visible) {
    XMapWindow(impl_->display, it->second.id);
  } else {
    XUnmapWindow(impl_->display, it->second.id);
  }
  XFlush(impl_->display);
}

void X11WindowBackend::windowRetitled(HWND window, const std::string& title) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->windows.find(window);
  if (it == impl_->windows.end()) return;
  impl_->setTitle(it->second.id, title);
  XFlush(impl_->display);
}

bool X11WindowBackend::pollEvents() {
  std::vector<Delivery> deliveries;
  {
    std::lock_guard lock(impl_->mutex);
    while (XPending(impl_->display) > 0) {
      XEvent event;
      XNextEvent(impl_->display, &event);
      impl_->translate(event, deliveries);
    }
  }
  for (const Delivery& d : deliveries) {
    if (!IsWindow(d.window)) continue;
    switch (d.kind) {
      case Delivery::Kind::kMouse:
        VirtualDesktop::injectMouse(d.message, d.point, 0, d.wheelDelta);
        break;
      case Delivery::Kind::kKey:
        // X sends keys only to the focused window: make it the layer's too.
        if (!within(GetFocus(), d.window)) SetFocus(d.window);
        VirtualDesktop::injectKey(d.virtualKey, d.down, d.extended);
        break;
      case Delivery::Kind::kFocusIn:
        if (!within(GetFocus(), d.window)) SetFocus(d.window);
        break;
      case Delivery::Kind::kFocusOut:
        if (within(GetFocus(), d.window)) SetFocus(nullptr);
        break;
      case Delivery::Kind::kConfigure:
        SetWindowPos(d.window, nullptr, d.point.x, d.point.y, d.width, d.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        break;
      case Delivery::Kind::kClose:
        PostMessage(d.window, WM_CLOSE, 0, 0);
        break;
    }
  }
  return !deliveries.empty();
}

bool X11WindowBackend::waitForEvents(int timeoutMs) {
  int fd = 0;
  {
    std::lock_guard lock(impl_->mutex);
    XFlush(impl_->display);
    if (XPending(impl_->display) > 0) return true;
    fd = ConnectionNumber(impl_->display);
  }
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, timeoutMs < 0 ? -1 : timeoutMs) > 0;
}

bool X11WindowBackend::present(HWND window, const uint8_t* pixels, int width, int height, int stride) {
  if (!validFrame(pixels, width, height, stride)) return false;
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->windows.find(window);
  if (it == impl_->windows.end() || !impl_->bgrxScreen()) return false;
  it->second.frame = copyFrame(pixels, width, height, stride);
  impl_->put(it->second);
  XFlush(impl_->display);
  return true;
}

void X11WindowBackend::loadMonitors() {
  RECT bounds;
  UINT dpi = 96;
  {
    std::lock_guard lock(impl_->mutex);
    int width = DisplayWidth(impl_->display, impl_->screen);
    int height = DisplayHeight(impl_->display, impl_->screen);
    int widthMm = DisplayWidthMM(impl_->display, impl_->screen);
    bounds = {0, 0, width, height};
    if (widthMm > 0) dpi = static_cast<UINT>((width * 254 + widthMm * 5) / (widthMm * 10));
  }
  VirtualDesktop::clearMonitors();
  VirtualDesktop::addMonitor(bounds, bounds, dpi, true);
}

unsigned long X11WindowBackend::xWindowOf(HWND window) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->windows.find(window);
  return it == impl_->windows.end() ? 0 : it->second.id;
}

void X11WindowBackend::sync() {
  std::lock_guard lock(impl_->mutex);
  XSync(impl_->display, False);
}

bool selectWindowBackend() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  std::unique_ptr<X11WindowBackend> display = X11WindowBackend::open(name);
  if (!display) return false;
  X11WindowBackend* backend = display.get();
  setWindowBackend(std::move(display));
  backend->loadMonitors();
  return true;
}

#else  // no Xlib: the virtual desktop only

struct X11WindowBackend::Impl {};

X11WindowBackend::X11WindowBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11WindowBackend::~X11WindowBackend() = default;
std::unique_ptr<X11WindowBackend> X11WindowBackend::open(const char*) {
  return nullptr;
}
void X11WindowBackend::windowCreated(HWND, const RECT&, const std::string&, bool) {}
void X11WindowBackend::windowDestroyed(HWND) {}
void X11WindowBackend::windowMoved(HWND, const RECT&) {}
void X11WindowBackend::windowShown(HWND, bool) {}
void X11WindowBackend::windowRetitled(HWND, const std::string&) {}
bool X11WindowBackend::pollEvents() {
  return false;
}
bool X11WindowBackend::waitForEvents(int) {
  return false;
}
bool X11WindowBackend::present(HWND, const uint8_t*, int, int, int) {
  return false;
}
void X11WindowBackend::loadMonitors() {}
unsigned long X11WindowBackend::xWindowOf(HWND) const {
  return 0;
}
void X11WindowBackend::sync() {}
int virtualKeyFromKeysym(unsigned long, bool* extended) {
  if (extended) *extended = false;
  return 0;
}
bool selectWindowBackend() {
  return false;
}

#endif

}  // namespace platform
