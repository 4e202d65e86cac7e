#pragma once
// The program's icon in the notification area while the main window exists, with its menu.
// Neither window-layer backend has a notification area, so add() fails here; the main window
// then must not hide itself on close (closeHidesWindow), or it could never be reached again.

#include <string>
#include <vector>

#include "platform/win/src/notify_icon.h"
#include "platform/win/src/win_types.h"

namespace tovra {

// What the tray asks of the main window and the updater.
class TrayIconOwner {
 public:
  virtual ~TrayIconOwner() = default;
  virtual void showNormal() = 0;
  virtual void showDevTools() = 0;
  virtual void openMcpSettings() = 0;
  virtual void requestQuit() = 0;
  virtual void clearCacheAndRestart() = 0;
  // 1 checking, 2 downloading, 3 ready to install, anything else idle.
  virtual int updateState() const { return 0; }
  virtual bool isCriticalUpdate() const { return false; }
  virtual void installDownloadedUpdate() {}
  virtual void checkForUpdates(bool /*userInitiated*/) {}
};

inline constexpr UINT kTrayCallbackMessage = WM_APP + 100;
inline constexpr UINT kTrayIconId = 1;

enum TrayCommand : UINT {
  kTrayAbout = 40001,
  kTrayUpdate = 40002,
  kTrayDevTools = 40003,
  kTrayMcpSettings = 40004,
  kTrayExit = 40005,
  kTrayClearCache = 40020,
  kTrayExportLogs = 40021,
  kTrayExportFullLogs = 40022,
};

// The menu for the given state, in menu order (separators have id 0 and MF_SEPARATOR).
std::vector<PopupMenuItem> buildTrayMenu(int updateState, bool criticalUpdate, bool shiftHeld, bool chinese);

// Whether closing the main window ends the program: without a quit request a close hides the
// window, which is only safe while the tray icon can bring it back.
bool closeEndsProgram(bool trayIconAdded, bool quitRequested);

class TrayIcon {
 public:
  TrayIcon(HWND ownerWindow, TrayIconOwner* owner);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  bool add();
  void remove();
  bool added() const { return added_; }
  // True while a hidden main window can be shown again from the icon.
  bool closeHidesWindow() const { return added_; }
  // True when the message was the icon's (its callback or one of its menu commands).
  bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void openMenu();
  void runCommand(UINT id);

  HWND ownerWindow_ = nullptr;
  TrayIconOwner* owner_ = nullptr;
  NOTIFYICONDATAW data_;
  bool added_ = false;
};

}  // namespace tovra
