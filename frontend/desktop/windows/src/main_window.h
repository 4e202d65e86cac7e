#pragma once
// The one top-level window of the browser process, class "TovraMainWindow". It has no system
// caption: the title bar is a page of the tab controller. Closing it hides it to the
// notification area, or ends the program when a quit was requested (or when there is no
// notification-area icon to bring it back from).

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/src/win_types.h"
#include "text_scale_factor.h"
#include "tray_icon.h"
#include "view_controller.h"
#include "window_frame.h"
#include "window_state.h"

namespace tovra {

inline constexpr const char* kMainWindowClass = "TovraMainWindow";
inline constexpr UINT kMsgPushWindowState = WM_APP + 1;
inline constexpr UINT kMsgTextScaleChanged = WM_APP + 2;

class MainWindow : public ViewControllerOwner, public TrayIconOwner, public WindowFrameHost {
 public:
  MainWindow();
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void create(const InitialPlacement& placement);
  HWND nativeHandle() const override { return window_; }
  void show(WindowShowKind kind);
  void openUrl(const std::string& link);
  void pushUpdateStatus() override;
  // Safe from any thread: the window closes for good at its next WM_CLOSE.
  void requestQuit() override;

  // ViewControllerOwner
  bool isMaximized() const override;
  void minimize() override;
  void toggleMaximize() override;
  void close() override;
  void toggleFullscreen() override;
  void applyTheme(const std::string& theme) override;
  void setTitleBarMenuOpen(bool open) override { frame_.setTitleBarMenuOpen(open); }
  bool titleBarMenuOpen() const override { return frame_.titleBarMenuOpen; }
  void setTitleBarInteractiveRegion(int32_t x, int32_t y, int32_t width, int32_t height) override;

  // TrayIconOwner
  void showNormal() override { show(WindowShowKind::kNormal); }
  void showDevTools() override;
  void openMcpSettings() override;
  void clearCacheAndRestart() override;

  // WindowFrameHost
  void dismissTitlebarMenus() override;
  void notifyMoveOrResizeStarted() override;
  void setDeviceScaleFactor(float scale) override;

  // Starts a new instance with "--parent-pid=<this process>" and `extraArguments`, then quits.
  void restartApp(const std::vector<std::string>& extraArguments);

  ViewController* viewController() const { return viewController_.get(); }
  bool quitRequested() const { return quitRequested_; }
  bool fullscreen() const { return fullscreen_; }
  const std::string& theme() const { return theme_; }
  const RECT& titleBarRegion() const { return frame_.titleBarRegion; }
  bool hasTitleBarRegion() const { return frame_.hasTitleBarRegion; }
  TrayIcon* trayIcon() const { return trayIcon_.get(); }
  float textScale() const { return textScale_; }
  // The update status object sent to the pages.
  std::string updateStatusJson() const;

  static LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void createRootWindow();
  void initializeContent();
  void reportMaximizedState();
  // True when the message was consumed.
  bool onClose();
  void resizeContent();
  WindowPlacement currentPlacement() const;

  float textScale_ = 1.0f;
  bool created_ = false;
  bool topmost_ = false;
  float dpiScale_ = 1.0f;
  RECT initialRect_;
  WindowShowKind initialShowKind_ = WindowShowKind::kNormal;
  bool fullscreen_ = false;
  bool frameMaximized_ = false;
  bool reportedMaximized_ = false;
  bool maximized_ = false;
  RECT restoredRect_;
  RECT savedFullscreenRect_;
  bool savedFullscreenMaximized_ = false;
  uint32_t savedStyle_ = 0;
  WindowFrame frame_;
  std::unique_ptr<ViewController> viewController_;
  std::unique_ptr<TrayIcon> trayIcon_;
  std::unique_ptr<TextScaleMonitor> textScaleMonitor_;
  int backdropKind_ = 0;
  HWND window_ = nullptr;
  std::atomic<bool> quitRequested_{false};
  std::string theme_ = "light";
};

// The theme the user chose for applications: "dark" when the per-user setting
// AppsUseLightTheme is 0, else "light".
std::string readAppsTheme();

}  // namespace tovra
