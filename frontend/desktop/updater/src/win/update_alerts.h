#pragma once
// The updater's own small windows: the download window with its progress bar, the
// critical-update window that keeps its owner disabled until the user restarts to update, and
// the information window with one button. Texts come in Chinese or English by the user's
// interface language. All of them live on the UI thread.

#include <atomic>
#include <string>
#include <vector>

#include "platform/win/src/controls.h"
#include "platform/win/src/gdi.h"

namespace tovra {

inline constexpr const char* kUpdateReadyAlertClass = "TovraUpdateReadyAlert";
inline constexpr const char* kForcedUpdateAlertClass = "TovraForcedUpdateAlert";
inline constexpr const char* kUpdateInfoAlertClass = "TovraUpdateInfoAlert";
inline constexpr const char* kButtonTrackProp = "TovraButtonTrack";
inline constexpr int kProductMarkIcon = 102;
inline constexpr int kProductIcon = 101;
inline constexpr UINT kDownloadButtonId = 104;
inline constexpr UINT kRestartButtonId = 201;
inline constexpr UINT kInfoButtonId = 301;
// Sent by a pill button to its parent: wParam 1 when the mouse entered, 0 when it left.
inline constexpr UINT kButtonHoverMessage = WM_APP + 1;

// The ten texts of the current interface language (entries 0-4 for these windows, 5-9 for the
// updater's messages).
std::vector<std::string> updaterTexts();

// `pattern` with its "%s" replaced by `value`, cut to fewer than `bufferChars` characters.
std::string formatUpdaterText(const std::string& pattern, const std::string& value, size_t bufferChars);

class UpdateAlertDelegate {
 public:
  virtual ~UpdateAlertDelegate() = default;
  virtual void onRestartToUpdate() = 0;
};

class UpdateReadyAlert {
 public:
  UpdateReadyAlert() = default;
  ~UpdateReadyAlert();
  UpdateReadyAlert(const UpdateReadyAlert&) = delete;
  UpdateReadyAlert& operator=(const UpdateReadyAlert&) = delete;

  void show(HWND owner);
  void setProgress(int percent);
  void close();

  HWND window() const { return window_; }
  HWND button() const { return button_; }
  int progress() const { return progress_; }
  RECT progressRect() const { return barRect_; }

 private:
  static LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void createControls();
  void paint();

  HWND window_ = nullptr;
  HWND button_ = nullptr;
  HFONT textFont_ = nullptr;
  HFONT buttonFont_ = nullptr;
  HICON mark_ = nullptr;
  RECT markRect_;
  RECT barRect_;
  std::atomic<int> progress_{0};
};

class ForcedUpdateAlert {
 public:
  ForcedUpdateAlert(std::string version, UpdateAlertDelegate* delegate);
  ~ForcedUpdateAlert();
  ForcedUpdateAlert(const ForcedUpdateAlert&) = delete;
  ForcedUpdateAlert& operator=(const ForcedUpdateAlert&) = delete;

  void show(HWND owner);
  void close();

  HWND window() const { return window_; }
  HWND button() const { return button_; }
  HWND text() const { return text_; }

 private:
  static LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void createControls();

  HWND window_ = nullptr;
  HWND owner_ = nullptr;
  HWND button_ = nullptr;
  HWND text_ = nullptr;
  HFONT textFont_ = nullptr;
  HFONT buttonFont_ = nullptr;
  HICON mark_ = nullptr;
  RECT markRect_;
  std::string version_;
  UpdateAlertDelegate* delegate_;
  bool hover_ = false;
};

// Shown once and then on its own: the window deletes the object when it is destroyed.
class UpdateInfoAlert {
 public:
  UpdateInfoAlert(std::string message, std::string buttonLabel);
  UpdateInfoAlert(const UpdateInfoAlert&) = delete;
  UpdateInfoAlert& operator=(const UpdateInfoAlert&) = delete;

  void show(HWND owner);
  HWND window() const { return window_; }

 private:
  ~UpdateInfoAlert();
  static LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void createControls();

  HWND window_ = nullptr;
  HWND button_ = nullptr;
  HFONT textFont_ = nullptr;
  HFONT buttonFont_ = nullptr;
  HICON mark_ = nullptr;
  RECT markRect_;
  std::string message_;
  std::string buttonLabel_;
  bool hover_ = false;
};

}  // namespace tovra
