#include "platform/win/src/x11_window_backend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/src/frame_sink.h"
#include "platform/win/src/window_backend.h"
#include "platform/win/src/window_system.h"

#ifdef TOVRA_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#endif

extern char** environ;

using platform::VirtualDesktop;

namespace {

struct Delivered {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

std::vector<Delivered> delivered;

LRESULT recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  delivered.push_back({window, message, wParam, lParam});
  return DefWindowProc(window, message, wParam, lParam);
}

void registerRecordingClass() {
  WNDCLASS cls;
  cls.lpfnWndProc = recordingProc;
  cls.lpszClassName = "X11Recording";
  ASSERT_NE(RegisterClass(&cls), 0u);
}

// A BGRA test picture: opaque, every pixel different, rows `stride` bytes apart.
std::vector<uint8_t> testPicture(int width, int height, int stride) {
  std::vector<uint8_t> pixels(static_cast<size_t>(stride) * height, 0xEE);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[static_cast<size_t>(y) * stride + x * 4];
      p[0] = static_cast<uint8_t>(x * 4);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
      p[3] = 255;
    }
  }
  return pixels;
}

TEST(RecordingFrameSinkTest, KeepsTheLastFrameOfTopLevelWindowsOnly) {
  VirtualDesktop::reset();
  registerRecordingClass();
  HWND top = CreateWindowEx(0, "X11Recording", "t", WS_POPUP | WS_VISIBLE, 0, 0, 8, 4, nullptr, nullptr);
  HWND inner = CreateWindowEx(0, "X11Recording", "c", WS_CHILD | WS_VISIBLE, 0, 0, 2, 2, top, nullptr);
  ASSERT_TRUE(top && inner);
  // The virtual desktop presents into the process-wide recording.
  EXPECT_EQ(&platform::frameSink(), &platform::recordedFrames());
  const int stride = 8 * 4 + 12;
  std::vector<uint8_t> picture = testPicture(8, 4, stride);
  ASSERT_TRUE(platform::frameSink().present(top, picture.data(), 8, 4, stride));
  std::optional<platform::BgraFrame> frame = platform::recordedFrames().lastFrame(top);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->stride, 32);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(0, std::memcmp(&frame->pixels[y * 32], &picture[y * stride], 32)) << "row " << y;
  }
  struct Refused {
    HWND window;
    const uint8_t* pixels;
    int width, height, stride;
  };
  const Refused refused[] = {{inner, picture.data(), 2, 2, 8}, {nullptr, picture.data(), 2, 2, 8},
                             {top, nullptr, 2, 2, 8},          {top, picture.data(), 0, 2, 8},
                             {top, picture.data(), 2, -1, 8},  {top, picture.data(), 3, 2, 8}};
  for (const Refused& r : refused) {
    EXPECT_FALSE(platform::frameSink().present(r.window, r.pixels, r.width, r.height, r.stride));
  }
  VirtualDesktop::reset();
  platform::recordedFrames().clear();
}

#ifdef TOVRA_HAVE_X11

TEST(X11KeyMapTest, KeysymsGiveVirtualKeys) {
  struct Case {
    KeySym keysym;
    int vk;
    bool extended;
  };
  const Case cases[] = {{XK_a, 'A', false},
                        {XK_Z, 'Z', false},
                        {XK_7, '7', false},
                        {XK_KP_3, VK_NUMPAD0 + 3, false},
                        {XK_F5, VK_F5, false},
                        {XK_F12, VK_F12, false},
                        {XK_Return, VK_RETURN, false},
                        {XK_KP_Enter, VK_RETURN, true},
                        {XK_Left, VK_LEFT, true},
                        {XK_Delete, VK_DELETE, true},
                        {XK_Control_R, VK_RCONTROL, true},
                        {XK_Shift_L, VK_LSHIFT, false},
                        {XK_comma, 0xBC, false},
                        {XK_dead_acute, 0, false}};
  for (const Case& c : cases) {
    bool extended = !c.extended;
    EXPECT_EQ(platform::virtualKeyFromKeysym(c.keysym, &extended), c.vk) << c.keysym;
    EXPECT_EQ(extended, c.extended) << c.keysym;
  }
}

// One Xvfb server for the suite, found through -displayfd.
class X11BackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string fdText = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb",       "-displayfd", fdText, "-screen", "0",
                                     "640x480x24", "-nolisten",  "tcp",  "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, "/usr/bin/Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      return;
    }
    serverPid_ = pid;
    std::string number;
    pollfd entry{fds[0], POLLIN, 0};
    while (poll(&entry, 1, 10000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number.push_back(c);
    }
    close(fds[0]);
    if (!number.empty()) displayName_ = ":" + number;
  }

  static void TearDownTestSuite() {
    if (serverPid_ > 0) {
      kill(serverPid_, SIGTERM);
      waitpid(serverPid_, nullptr, 0);
      serverPid_ = 0;
    }
  }

  void SetUp() override {
    if (displayName_.empty()) GTEST_SKIP() << "Xvfb is not available";
    VirtualDesktop::reset();
    delivered.clear();
    // A loaded machine can refuse a connection for a moment while the server is busy: retry
    // for up to five seconds before calling the display unusable.
    auto display = platform::X11WindowBackend::open(displayName_.c_str());
    for (int attempt = 0; !display && attempt < 50; ++attempt) {
      usleep(100 * 1000);
      display = platform::X11WindowBackend::open(displayName_.c_str());
    }
    ASSERT_TRUE(display);
    backend_ = display.get();
    platform::setWindowBackend(std::move(display));
    registerRecordingClass();
    peer_ = XOpenDisplay(displayName_.c_str());
    for (int attempt = 0; !peer_ && attempt < 50; ++attempt) {
      usleep(100 * 1000);
      peer_ = XOpenDisplay(displayName_.c_str());
    }
    ASSERT_TRUE(peer_);
  }

  void TearDown() override {
    if (displayName_.empty()) return;
    if (peer_) XCloseDisplay(peer_);
    VirtualDesktop::reset();
    platform::setWindowBackend(nullptr);
  }

  HWND createShown(int x, int y, int w, int h) {
    HWND window =
        CreateWindowEx(0, "X11Recording", "Tovra test", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr);
    backend_->sync();
    return window;
  }

  // Pumps the layer until `done` holds or two seconds pass.
  static bool pumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) {
      platform::windowBackend()->waitForEvents(10);
      VirtualDesktop::pumpMessages();
    }
    return done();
  }

  static bool received(HWND window, UINT message, WPARAM* wParam = nullptr, LPARAM* lParam = nullptr) {
    // The latest one.
    for (auto it = delivered.rbegin(); it != delivered.rend(); ++it) {
      const Delivered& d = *it;
      if (d.window == window && d.message == message) {
        if (wParam) *wParam = d.wParam;
        if (lParam) *lParam = d.lParam;
        return true;
      }
    }
    return false;
  }

  // Sends an input event to `window` as another client would.
  void send(Window window, XEvent event, long mask) {
    event.xany.window = window;
    event.xany.display = peer_;
    XSendEvent(peer_, window, False, mask, &event);
    XFlush(peer_);
  }

  static std::string displayName_;
  static pid_t serverPid_;
  platform::X11WindowBackend* backend_ = nullptr;
  Display* peer_ = nullptr;
};

std::string X11BackendTest::displayName_;
pid_t X11BackendTest::serverPid_ = 0;

TEST_F(X11BackendTest, PresentedFrameIsWhatTheScreenShows) {
  const int width = 64, height = 48, stride = width * 4 + 20;
  HWND window = createShown(10, 20, width, height);
  ASSERT_TRUE(window);
  unsigned long id = backend_->xWindowOf(window);
  ASSERT_NE(id, 0u);
  // The backend is the frame sink while it is installed.
  EXPECT_EQ(dynamic_cast<platform::X11WindowBackend*>(&platform::frameSink()), backend_);
  std::vector<uint8_t> picture = testPicture(width, height, stride);
  ASSERT_TRUE(platform::frameSink().present(window, picture.data(), width, height, stride));
  backend_->sync();

  if (access("/usr/bin/import", X_OK) != 0) GTEST_SKIP() << "ImageMagick's import is not installed";
  char command[128];
  std::snprintf(command, sizeof command,
                "DISPLAY=%s import -silent -window 0x%lx -depth 8 rgba:- 2>/dev/null", displayName_.c_str(),
                id);
  FILE* pipe = popen(command, "r");
  ASSERT_TRUE(pipe);
  std::vector<uint8_t> shot;
  uint8_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) shot.insert(shot.end(), buffer, buffer + n);
  ASSERT_EQ(pclose(pipe), 0);
  ASSERT_EQ(shot.size(), static_cast<size_t>(width * height * 4));
  int mismatches = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* bgra = &picture[static_cast<size_t>(y) * stride + x * 4];
      const uint8_t* rgba = &shot[(static_cast<size_t>(y) * width + x) * 4];
      if (rgba[0] != bgra[2] || rgba[1] != bgra[1] || rgba[2] != bgra[0]) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
  // A window the backend does not know and a child window take no frame.
  HWND inner = CreateWindowEx(0, "X11Recording", "c", WS_CHILD | WS_VISIBLE, 0, 0, 4, 4, window, nullptr);
  EXPECT_FALSE(backend_->present(inner, picture.data(), 4, 4, stride));
}

TEST_F(X11BackendTest, DisplayInputReachesTheWindowProcedure) {
  HWND window = createShown(30, 40, 120, 90);
  ASSERT_TRUE(window);
  Window id = backend_->xWindowOf(window);

  XEvent press{};
  press.xbutton.type = ButtonPress;
  press.xbutton.button = Button1;
  press.xbutton.x = 5;
  press.xbutton.y = 7;
  press.xbutton.same_screen = True;
  send(id, press, ButtonPressMask);
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  ASSERT_TRUE(pumpUntil([&] { return received(window, WM_LBUTTONDOWN, &wParam, &lParam); }));
  EXPECT_EQ(lParam, MAKELPARAM(5, 7));
  EXPECT_EQ(wParam & MK_LBUTTON, MK_LBUTTON);

  XEvent motion{};
  motion.xmotion.type = MotionNotify;
  motion.xmotion.x = 9;
  motion.xmotion.y = 11;
  send(id, motion, PointerMotionMask);
  ASSERT_TRUE(pumpUntil([&] { return received(window, WM_MOUSEMOVE, &wParam, &lParam); }));
  EXPECT_EQ(lParam, MAKELPARAM(9, 11));
  EXPECT_EQ(wParam & MK_LBUTTON, MK_LBUTTON);  // still held

  XEvent release = press;
  release.xbutton.type = ButtonRelease;
  send(id, release, ButtonReleaseMask);
  ASSERT_TRUE(pumpUntil([&] { return received(window, WM_LBUTTONUP); }));

  XEvent key{};
  key.xkey.type = KeyPress;
  key.xkey.keycode = XKeysymToKeycode(peer_, XK_a);
  key.xkey.same_screen = True;
  send(id, key, KeyPressMask);
  ASSERT_TRUE(pumpUntil([&] { return received(window, WM_KEYDOWN, &wParam); }));
  EXPECT_EQ(wParam, static_cast<WPARAM>('A'));
  EXPECT_EQ(GetFocus(), window);
  EXPECT_TRUE(received(window, WM_SETFOCUS));
  key.xkey.type = KeyRelease;
  key.xkey.keycode = XKeysymToKeycode(peer_, XK_Return);
  send(id, key, KeyReleaseMask);
  ASSERT_TRUE(pumpUntil([&] { return received(window, WM_KEYUP, &wParam); }));
  EXPECT_EQ(wParam, static_cast<WPARAM>(VK_RETURN));

  // A size change by another client comes back as the layer's geometry and WM_SIZE.
  XResizeWindow(peer_, id, 200, 150);
  XFlush(peer_);
  ASSERT_TRUE(pumpUntil(
      [&] { return received(window, WM_SIZE, nullptr, &lParam) && lParam == MAKELPARAM(200, 150); }));
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client, (RECT{0, 0, 200, 150}));

  // The window manager's close request is WM_CLOSE; the default procedure destroys the window,
  // and with it the X window.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.message_type = XInternAtom(peer_, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(peer_, "WM_DELETE_WINDOW", False));
  send(id, close, NoEventMask);
  ASSERT_TRUE(pumpUntil([&] { return !IsWindow(window); }));
  EXPECT_TRUE(received(window, WM_CLOSE));
  EXPECT_EQ(backend_->xWindowOf(window), 0u);
}

TEST_F(X11BackendTest, GetMessageWaitsForTheDisplay) {
  HWND window = createShown(0, 0, 50, 50);
  ASSERT_TRUE(window);
  Window id = backend_->xWindowOf(window);
  // No timer and nothing queued: only the display can bring a message, a little later.
  std::thread user([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.button = Button3;
    press.xbutton.x = 3;
    press.xbutton.y = 4;
    send(id, press, ButtonPressMask);
  });
  MSG msg;
  BOOL result = GetMessage(&msg, nullptr, 0, 0);
  user.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(msg.hwnd, window);
  EXPECT_EQ(msg.message, WM_RBUTTONDOWN);
  EXPECT_EQ(msg.lParam, MAKELPARAM(3, 4));
}

TEST_F(X11BackendTest, FocusFromTheDisplayMovesTheLayersFocus) {
  HWND first = createShown(0, 0, 50, 50);
  HWND second = createShown(60, 0, 50, 50);
  ASSERT_TRUE(first && second);
  SetFocus(first);
  XSetInputFocus(peer_, backend_->xWindowOf(second), RevertToParent, CurrentTime);
  XFlush(peer_);
  ASSERT_TRUE(pumpUntil([&] { return GetFocus() == second; }));
  EXPECT_TRUE(received(first, WM_KILLFOCUS));
  EXPECT_TRUE(received(second, WM_SETFOCUS));
}

TEST_F(X11BackendTest, LayerChangesReachTheXWindow) {
  HWND window = createShown(15, 25, 80, 60);
  ASSERT_TRUE(window);
  Window id = backend_->xWindowOf(window);
  MoveWindow(window, 35, 45, 90, 70, TRUE);
  SetWindowText(window, "renamed");
  ShowWindow(window, SW_HIDE);
  backend_->sync();
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(peer_, id, &attributes));
  EXPECT_EQ(attributes.x, 35);
  EXPECT_EQ(attributes.y, 45);
  EXPECT_EQ(attributes.width, 90);
  EXPECT_EQ(attributes.height, 70);
  EXPECT_EQ(attributes.map_state, IsUnmapped);
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(peer_, id, &name));
  EXPECT_STREQ(name, "renamed");
  XFree(name);
  // Its own changes do not come back as messages from the display, even when the server's
  // answer to an earlier move arrives after a later one.
  MoveWindow(window, 50, 60, 100, 80, TRUE);
  delivered.clear();
  pumpUntil([] { return false; });
  for (const Delivered& d : delivered) EXPECT_NE(d.message, WM_SIZE);
  RECT rect;
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect, (RECT{50, 60, 150, 140}));
  ASSERT_TRUE(XGetWindowAttributes(peer_, id, &attributes));
  EXPECT_EQ(attributes.x, 50);
  EXPECT_EQ(attributes.width, 100);
}

TEST_F(X11BackendTest, MonitorsAndSelectionFollowTheDisplay) {
  backend_->loadMonitors();
  MONITORINFO info;
  ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint({1, 1}, MONITOR_DEFAULTTONULL), &info));
  EXPECT_EQ(info.rcMonitor, (RECT{0, 0, 640, 480}));
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_EQ(MonitorFromPoint({700, 10}, MONITOR_DEFAULTTONULL), nullptr);

  const char* saved = std::getenv("DISPLAY");
  std::string previous = saved ? saved : "";
  platform::setWindowBackend(nullptr);
  unsetenv("DISPLAY");
  EXPECT_FALSE(platform::selectWindowBackend());
  EXPECT_EQ(platform::windowBackend(), nullptr);
  setenv("DISPLAY", ":9999", 1);  // no such server
  EXPECT_FALSE(platform::selectWindowBackend());
  setenv("DISPLAY", displayName_.c_str(), 1);
  EXPECT_TRUE(platform::selectWindowBackend());
  EXPECT_NE(dynamic_cast<platform::X11WindowBackend*>(platform::windowBackend()), nullptr);
  if (saved) {
    setenv("DISPLAY", previous.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

#endif

}  // namespace
