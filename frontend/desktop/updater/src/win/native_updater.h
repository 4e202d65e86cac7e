#pragma once
// The native updater: keeps the program current through WinSparkle. It picks the feed URL,
// decides whether a found update is offered (feature-flag gate) and whether it is forced (the
// critical-version rule), shows the update windows, starts the installer now or at exit, and
// tells the rest of the browser process through a small state and a listener.
//
// WinSparkle's callbacks arrive on its own thread; each hands its result to the UI thread by
// posting to the updater's message window, and every state change and window happens there.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win/src/win_types.h"

// The update CDN host and the Ed25519 public key the downloads are checked against are build
// settings. Without a key no download passes the check, so nothing is ever installed.
#ifndef TOVRA_UPDATE_HOST
#define TOVRA_UPDATE_HOST "update.corvane.localhost"
#endif
#ifndef TOVRA_UPDATE_PUBLIC_KEY
#define TOVRA_UPDATE_PUBLIC_KEY ""
#endif

namespace tovra {

enum class UpdateState : int32_t { Idle = 0, Checking = 1, Downloading = 2, ReadyToInstall = 3 };

class UpdateListener {
 public:
  virtual ~UpdateListener() = default;
  // The state, the reminder or the pending update changed.
  virtual void onUpdateStateChanged() = 0;
  // WinSparkle asks the program to shut down (called on WinSparkle's thread).
  virtual void onShutdownRequested() = 0;
  // A forced update is about to be installed.
  virtual void onBeforeCriticalInstall() = 0;
};

inline constexpr const char* kUpdaterWindowClass = "TovraUpdaterMsgWnd";
inline constexpr const char* kAppcastUrlEnv = "TOVRA_APPCAST_URL";
inline constexpr const char* kUpdaterRegistryKey = "Software\\Corvane\\CorvaneDesign\\Updater";
inline constexpr const char* kAutoInstallValue = "AutoInstallOnExit";
inline constexpr const char* kUpdateFlagName = "velquin.desktop.update";
inline constexpr UINT_PTR kDayTimerId = 9001;
inline constexpr UINT kDayTimerPeriodMs = 3600000;
inline constexpr UINT kUpdateFoundMessage = WM_APP + 100;
inline constexpr UINT kDownloadFinishedMessage = WM_APP + 101;
inline constexpr UINT kUpdateErrorMessage = WM_APP + 102;
inline constexpr UINT kNoUpdateMessage = WM_APP + 103;
// The download percentage on its way to the download window (wParam 0..100).
inline constexpr UINT kDownloadProgressMessage = WM_APP + 104;

void SetUpdateListener(UpdateListener* listener);
void SetUpdateGate(std::function<bool(const std::string& flagName)> gate);
void InitNativeUpdater(HWND owner);
void CheckForUpdates(bool userInitiated);
void InstallUpdateNow();
void InstallUpdateOnExit();
void CleanupNativeUpdater();
void SetAutoInstallOnExit(bool enabled);
bool IsAutoInstallOnExit();
void DismissUpdateReminder();
UpdateState GetUpdateState();
bool IsCriticalUpdate();
bool IsReminderDismissed();
std::string GetPendingVersion();
std::string GetUpdateToast();

// The feed URL: TOVRA_APPCAST_URL when set, else the CDN's feed for this system with the current
// time as a query, so that every check asks anew.
std::string BuildAppcastUrl();
// The ProductVersion of the running program's version resource; empty when it has none.
std::string GetLocalProductVersion();
// Whether a found update is forced: only a critical one, and then unless the local version is
// known and at least the minimum version (when one is given).
bool IsUpdateForced(bool critical, const char* minimumVersion, const std::string& localVersion);

// The updater's message window (null when not initialised), and its windows, for the tests and
// the shell.
HWND UpdaterMessageWindow();
HWND UpdaterDownloadWindow();
HWND UpdaterCriticalWindow();

}  // namespace tovra
