#include "frontend/desktop/updater/src/win/native_updater.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>

#include "frontend/desktop/updater/src/win/update_alerts.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/win/src/executable_path.h"
#include "platform/win/src/registry.h"
#include "platform/win/src/version_resource.h"
#include "platform/win/src/window_system.h"
#include "platform/winsparkle/src/appcast.h"
#include "platform/winsparkle/src/winsparkle.h"

namespace tovra {
namespace {

struct UpdateFoundRecord {
  std::string version;
  std::string toast;
  bool forced = false;
  bool userInitiated = false;
};

class AlertDelegateImpl : public UpdateAlertDelegate {
 public:
  void onRestartToUpdate() override;
};

// Touched on the UI thread only, except the atomics and what the gate mutex guards.
struct Updater {
  bool initialised = false;
  std::atomic<HWND> messageWindow{nullptr};
  HWND owner = nullptr;
  bool autoInstallOnExit = false;
  UpdateState state = UpdateState::Idle;
  bool critical = false;
  bool reminderDismissed = false;
  std::atomic<bool> userInitiated{false};
  bool installInProgress = false;
  int32_t dayStamp = 0;
  std::string pendingVersion;
  std::string toast;
  std::unique_ptr<UpdateReadyAlert> downloadWindow;
  std::unique_ptr<ForcedUpdateAlert> criticalWindow;
  std::atomic<UpdateListener*> listener{nullptr};
  std::mutex gateMutex;
  std::function<bool(const std::string&)> gate;
};

Updater& updater() {
  static Updater* u = new Updater;
  return *u;
}

AlertDelegateImpl& alertDelegate() {
  static AlertDelegateImpl instance;
  return instance;
}

#define UPDATER_LOG LOG(INFO) << "[Updater] "

int32_t todayStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return (local.tm_year + 1900) * 1000 + (local.tm_mon + 1) * 32 + local.tm_mday;
}

void notifyStateChanged() {
  if (UpdateListener* listener = updater().listener.load()) listener->onUpdateStateChanged();
}

bool post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  HWND window = updater().messageWindow.load();
  return window && PostMessage(window, message, wParam, lParam);
}

std::optional<bool> readAutoInstallSetting() {
  auto key = platform::RegistryKey::open(kUpdaterRegistryKey);
  if (!key) return std::nullopt;
  auto value = key->dwordValue(kAutoInstallValue);
  if (!value) return std::nullopt;
  return *value != 0;
}

void writeAutoInstallSetting(bool enabled) {
  auto key = platform::RegistryKey::open(kUpdaterRegistryKey, true);
  if (key) key->setDword(kAutoInstallValue, enabled ? 1 : 0);
}

// ---- Windows ----

void CloseUpdateWindows() {
  Updater& u = updater();
  if (u.downloadWindow) {
    u.downloadWindow->close();
    u.downloadWindow.reset();
  }
  if (u.criticalWindow) {
    u.criticalWindow->close();
    u.criticalWindow.reset();
  }
}

void ShowDownloadWindow() {
  Updater& u = updater();
  if (!u.downloadWindow) u.downloadWindow = std::make_unique<UpdateReadyAlert>();
  u.downloadWindow->show(u.owner);
}

void ShowCriticalUpdateWindow() {
  Updater& u = updater();
  CloseUpdateWindows();
  u.criticalWindow = std::make_unique<ForcedUpdateAlert>(u.pendingVersion, &alertDelegate());
  u.criticalWindow->show(u.owner);
}

void ShowUpdateErrorAlert(const std::string& error) {
  std::string text = error;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
  auto texts = updaterTexts();
  std::string message = texts[7] + "\r\n" + texts[8];
  if (!text.empty()) message += "\r\n(" + text + ")";
  (new UpdateInfoAlert(message, texts[9]))->show(updater().owner);
}

void ShowUpToDateAlert() {
  auto texts = updaterTexts();
  std::string message = formatUpdaterText(texts[5], GetLocalProductVersion(), 256);
  (new UpdateInfoAlert(message, texts[6]))->show(updater().owner);
}

// ---- WinSparkle's callbacks (its thread) ----

int OfferUpdate(const std::string& version, const std::string& toast, bool forced) {
  Updater& u = updater();
  std::function<bool(const std::string&)> gate;
  {
    std::lock_guard lock(u.gateMutex);
    gate = u.gate;
  }
  if (gate && !gate(kUpdateFlagName)) {
    UPDATER_LOG << "Update withheld by feature flag gate (version=" << version << ")";
    post(kNoUpdateMessage);
    return 0;
  }
  if (!u.messageWindow.load()) return 0;
  UPDATER_LOG << "Update found, version=" << version;
  auto* record = new UpdateFoundRecord{version, toast, forced, u.userInitiated.load()};
  if (!post(kUpdateFoundMessage, 0, reinterpret_cast<LPARAM>(record))) {
    delete record;
    return 0;
  }
  win_sparkle_download_update();
  return 1;
}

int OnUpdateFoundWithInfo(const win_sparkle_update_info_t* info) {
  const char* version = info ? info->version : nullptr;
  int critical = info ? info->critical : 0;
  UPDATER_LOG << "Update found: version=" << (version ? version : "(null)") << " critical=" << critical;
  const char* toastField = win_sparkle_get_found_update_custom_field("updateToast");
  std::string toast = toastField ? toastField : "";
  bool forced =
      IsUpdateForced(critical != 0, info ? info->minimum_version : nullptr, GetLocalProductVersion());
  return OfferUpdate(version ? version : "", toast, forced);
}

int OnDownloadProgress(uint64_t done, uint64_t total) {
  if (total != 0) {
    auto percent = static_cast<int>(done >= total ? 100 : static_cast<unsigned __int128>(done) * 100 / total);
    // The window may go away on the UI thread at any moment: the percentage travels there.
    post(kDownloadProgressMessage, static_cast<WPARAM>(percent));
  }
  return 1;
}

int OnDownloadFinished() {
  UPDATER_LOG << "Download finished";
  post(kDownloadFinishedMessage);
  return 1;
}

void PostUpdateError(const char* text) {
  auto* copy = new std::string(text ? text : "");
  if (!post(kUpdateErrorMessage, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
}

int OnUpdateErrorWithMessage(const char* text) {
  UPDATER_LOG << "Error: " << (text ? text : "(null)");
  PostUpdateError(text);
  return 1;
}

void OnUpdateError() {
  PostUpdateError(nullptr);
}

int OnNoUpdateFound() {
  post(kNoUpdateMessage);
  return 1;
}

void OnDidNotFindUpdate() {
  post(kNoUpdateMessage);
}

void OnShutdownRequest() {
  if (UpdateListener* listener = updater().listener.load()) listener->onShutdownRequested();
}

int CanShutdown() {
  return 1;
}

// ---- The UI thread ----

void ApplyFoundUpdate(UpdateFoundRecord* record) {
  Updater& u = updater();
  u.pendingVersion = record->version;
  u.toast = record->toast;
  u.critical = record->forced;
  u.reminderDismissed = false;
  u.userInitiated = false;
  u.state = UpdateState::Downloading;
  notifyStateChanged();
  if (record->userInitiated) ShowDownloadWindow();
  delete record;
}

void ApplyReadyToInstall() {
  Updater& u = updater();
  UPDATER_LOG << "Ready to install, version=" << u.pendingVersion
              << " critical=" << (u.critical ? "yes" : "no");
  u.state = UpdateState::ReadyToInstall;
  u.reminderDismissed = false;
  notifyStateChanged();
  if (u.critical) {
    ShowCriticalUpdateWindow();
  } else {
    CloseUpdateWindows();
  }
}

LRESULT UpdaterWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Updater& u = updater();
  switch (message) {
    case WM_TIMER:
      if (wParam == kDayTimerId) {
        int32_t today = todayStamp();
        if (today != u.dayStamp) {
          u.dayStamp = today;
          // The reminder comes back on a new day; no window opens for it.
          if (u.reminderDismissed && u.state == UpdateState::ReadyToInstall && !u.pendingVersion.empty()) {
            u.reminderDismissed = false;
            notifyStateChanged();
          }
        }
        return 0;
      }
      break;
    case kUpdateFoundMessage:
      ApplyFoundUpdate(reinterpret_cast<UpdateFoundRecord*>(lParam));
      return 0;
    case kDownloadFinishedMessage:
      ApplyReadyToInstall();
      return 0;
    case kUpdateErrorMessage: {
      std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
      CloseUpdateWindows();
      if (u.userInitiated) {
        u.userInitiated = false;
        ShowUpdateErrorAlert(text ? *text : std::string());
      }
      if (u.state != UpdateState::ReadyToInstall) {
        u.state = UpdateState::Idle;
        notifyStateChanged();
      }
      return 0;
    }
    case kNoUpdateMessage:
      if (u.userInitiated) {
        u.userInitiated = false;
        ShowUpToDateAlert();
      }
      u.state = UpdateState::Idle;
      notifyStateChanged();
      return 0;
    case kDownloadProgressMessage:
      if (u.downloadWindow) u.downloadWindow->setProgress(static_cast<int>(wParam));
      return 0;
    default:
      break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

void AlertDelegateImpl::onRestartToUpdate() {
  updater().criticalWindow.reset();
  InstallUpdateNow();
}

}  // namespace

bool IsUpdateForced(bool critical, const char* minimumVersion, const std::string& localVersion) {
  if (!critical) return false;
  if (!minimumVersion || !*minimumVersion) return true;
  if (localVersion.empty()) {
    UPDATER_LOG << "Critical threshold: local version unavailable, forcing";
    return true;
  }
  bool forced = winsparkle::compareVersions(localVersion, minimumVersion) < 0;
  UPDATER_LOG << "Critical threshold: current=" << localVersion << " threshold=" << minimumVersion
              << " forced=" << (forced ? "yes" : "no");
  return forced;
}

std::string BuildAppcastUrl() {
  if (const char* url = std::getenv(kAppcastUrlEnv)) return url;
  // The feed path names this system, so no Windows installer is ever offered.
  return std::string("https://") + TOVRA_UPDATE_HOST +
         "/linux/x86_64/TovraAppcast.xml?t=" + std::to_string(static_cast<int64_t>(std::time(nullptr)));
}

std::string GetLocalProductVersion() {
  return platform::fileProductVersion(platform::currentExecutablePath());
}

void SetUpdateListener(UpdateListener* listener) {
  updater().listener = listener;
}

void SetUpdateGate(std::function<bool(const std::string&)> gate) {
  std::lock_guard lock(updater().gateMutex);
  updater().gate = std::move(gate);
}

void InitNativeUpdater(HWND owner) {
  Updater& u = updater();
  if (u.initialised) return;
  u.owner = owner;
  WNDCLASS windowClass;
  windowClass.lpfnWndProc = &UpdaterWindowProc;
  windowClass.lpszClassName = kUpdaterWindowClass;
  RegisterClass(&windowClass);
  // A message-only window: never shown, only posted to.
  u.messageWindow = CreateWindowEx(0, kUpdaterWindowClass, "", 0, 0, 0, 0, 0, nullptr, nullptr);
  u.autoInstallOnExit = readAutoInstallSetting().value_or(false);

  win_sparkle_set_eddsa_public_key(TOVRA_UPDATE_PUBLIC_KEY);
  win_sparkle_set_appcast_url(BuildAppcastUrl().c_str());
  win_sparkle_set_shutdown_request_callback(&OnShutdownRequest);
  win_sparkle_set_can_shutdown_callback(&CanShutdown);
  win_sparkle_set_update_found_with_info_callback(&OnUpdateFoundWithInfo);
  win_sparkle_set_download_progress_callback(&OnDownloadProgress);
  win_sparkle_set_download_finished_callback(&OnDownloadFinished);
  win_sparkle_set_error_with_message_callback(&OnUpdateErrorWithMessage);
  win_sparkle_set_error_callback(&OnUpdateError);
  win_sparkle_set_no_update_found_callback(&OnNoUpdateFound);
  win_sparkle_set_did_not_find_update_callback(&OnDidNotFindUpdate);
  win_sparkle_set_automatic_check_for_updates(1);
  win_sparkle_set_update_check_interval(3600);
  win_sparkle_init();

  u.initialised = true;
  u.dayStamp = todayStamp();
  if (HWND window = u.messageWindow.load()) SetTimer(window, kDayTimerId, kDayTimerPeriodMs, nullptr);
}

void CheckForUpdates(bool userInitiated) {
  Updater& u = updater();
  if (!u.initialised) {
    UPDATER_LOG << "CheckForUpdates: not initialized";
    return;
  }
  if (!userInitiated) {
    win_sparkle_set_appcast_url(BuildAppcastUrl().c_str());
    u.userInitiated = false;
  } else {
    u.installInProgress = false;
    win_sparkle_set_appcast_url(BuildAppcastUrl().c_str());
    u.userInitiated = true;
    u.reminderDismissed = false;
    if (u.state == UpdateState::Downloading && !u.pendingVersion.empty()) {
      ShowDownloadWindow();
      return;
    }
    if (u.state == UpdateState::ReadyToInstall && !u.pendingVersion.empty()) {
      InstallUpdateNow();
      return;
    }
    UPDATER_LOG << "User-initiated check";
    u.state = UpdateState::Checking;
    notifyStateChanged();
  }
  win_sparkle_check_update_without_ui();
}

void InstallUpdateNow() {
  Updater& u = updater();
  if (!u.initialised) return;
  if (u.installInProgress) {
    UPDATER_LOG << "Install blocked: already in progress";
    return;
  }
  if (!win_sparkle_get_downloaded_update_path()) {
    UPDATER_LOG << "Install ignored: no downloaded update";
    return;
  }
  if (u.critical) {
    if (UpdateListener* listener = u.listener.load()) listener->onBeforeCriticalInstall();
  }
  u.installInProgress = true;
  UPDATER_LOG << "Launching installer";
  CloseUpdateWindows();
  int result = win_sparkle_install_update();
  if (result != 1) {
    UPDATER_LOG << "Installer launch failed: result=" << result;
    u.installInProgress = false;
  }
}

void InstallUpdateOnExit() {
  Updater& u = updater();
  if (!u.initialised || !win_sparkle_get_downloaded_update_path() || !u.autoInstallOnExit ||
      u.installInProgress) {
    return;
  }
  if (u.critical) {
    if (UpdateListener* listener = u.listener.load()) listener->onBeforeCriticalInstall();
  }
  u.installInProgress = true;
  UPDATER_LOG << "Launching installer on exit";
  int result = win_sparkle_install_update();
  if (result != 1) UPDATER_LOG << "Installer launch on exit failed: result=" << result;
}

void CleanupNativeUpdater() {
  Updater& u = updater();
  if (!u.initialised) return;
  CloseUpdateWindows();
  win_sparkle_cleanup();
  HWND window = u.messageWindow.load();
  if (window) {
    // Messages still queued carry records that only their receiver frees. They are freed here
    // without being acted on: a window opened now would outlive the updater.
    MSG msg;
    while (PeekMessage(&msg, window, kUpdateFoundMessage, kDownloadProgressMessage, PM_REMOVE)) {
      if (msg.message == kUpdateFoundMessage) delete reinterpret_cast<UpdateFoundRecord*>(msg.lParam);
      if (msg.message == kUpdateErrorMessage) delete reinterpret_cast<std::string*>(msg.lParam);
    }
    KillTimer(window, kDayTimerId);
    DestroyWindow(window);
  }
  u.messageWindow = nullptr;
  u.initialised = false;
  // The updater's state lives from initialisation to here; the listener and the gate are set
  // apart from it and stay.
  u.state = UpdateState::Idle;
  u.critical = false;
  u.reminderDismissed = false;
  u.userInitiated = false;
  u.installInProgress = false;
  u.pendingVersion.clear();
  u.toast.clear();
}

void SetAutoInstallOnExit(bool enabled) {
  updater().autoInstallOnExit = enabled;
  writeAutoInstallSetting(enabled);
}

bool IsAutoInstallOnExit() {
  return updater().autoInstallOnExit;
}

void DismissUpdateReminder() {
  updater().reminderDismissed = true;
  CloseUpdateWindows();
  notifyStateChanged();
}

UpdateState GetUpdateState() {
  return updater().state;
}

bool IsCriticalUpdate() {
  return updater().critical;
}

bool IsReminderDismissed() {
  return updater().reminderDismissed;
}

std::string GetPendingVersion() {
  return updater().pendingVersion;
}

std::string GetUpdateToast() {
  return updater().toast;
}

HWND UpdaterMessageWindow() {
  return updater().messageWindow.load();
}

HWND UpdaterDownloadWindow() {
  return updater().downloadWindow ? updater().downloadWindow->window() : nullptr;
}

HWND UpdaterCriticalWindow() {
  return updater().criticalWindow ? updater().criticalWindow->window() : nullptr;
}

}  // namespace tovra
