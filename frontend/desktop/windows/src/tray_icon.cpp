#include "tray_icon.h"

#include "about_window.h"
#include "app/log_pack/log_pack_service.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/win/src/controls.h"
#include "platform/win/src/system_metrics.h"
#include "platform/win/src/user_language.h"
#include "platform/win/src/window_system.h"

namespace tovra {

namespace {

constexpr uintptr_t kIconResource = 101;

struct Text {
  const char* english;
  const char* chinese;
};

const char* pick(const Text& text, bool chinese) {
  return chinese ? text.chinese : text.english;
}

}  // namespace

std::vector<PopupMenuItem> buildTrayMenu(int updateState, bool criticalUpdate, bool shiftHeld, bool chinese) {
  std::vector<PopupMenuItem> items;
  items.push_back({MF_STRING, kTrayAbout, pick({"About Tovra", "关于 Tovra"}, chinese)});
  switch (updateState) {
    case 3:
      items.push_back({MF_STRING, kTrayUpdate, pick({"Restart to Update", "重启以更新版本"}, chinese)});
      break;
    case 2:
      items.push_back({MF_GRAYED, kTrayUpdate, pick({"Downloading...", "下载中..."}, chinese)});
      break;
    case 1:
      items.push_back({MF_GRAYED, kTrayUpdate, pick({"Checking for Updates...", "检查更新中..."}, chinese)});
      break;
    default:
      items.push_back({MF_STRING, kTrayUpdate, pick({"Check for Updates", "检查更新"}, chinese)});
      break;
  }
  items.push_back({criticalUpdate ? MF_GRAYED : MF_STRING, kTrayMcpSettings,
                   pick({"MCP Settings", "MCP 设置"}, chinese)});
  items.push_back({MF_STRING, kTrayDevTools, pick({"Show Dev Tools", "显示开发者工具"}, chinese)});
  items.push_back({MF_SEPARATOR, 0, ""});
  items.push_back({MF_STRING, kTrayClearCache, pick({"Clear Cache and Restart", "清除缓存并重启"}, chinese)});
  items.push_back({MF_STRING, kTrayExportLogs, pick({"Export Logs", "导出日志"}, chinese)});
  if (shiftHeld)
    items.push_back(
        {MF_STRING, kTrayExportFullLogs,
         pick({"Export Full Diagnostic Logs (with Performance Data)", "导出完整诊断日志（含性能采样）"},
              chinese)});
  items.push_back({MF_STRING, kTrayExit, pick({"Exit", "退出"}, chinese)});
  return items;
}

bool closeEndsProgram(bool trayIconAdded, bool quitRequested) {
  return quitRequested || !trayIconAdded;
}

TrayIcon::TrayIcon(HWND ownerWindow, TrayIconOwner* owner) : ownerWindow_(ownerWindow), owner_(owner) {}

TrayIcon::~TrayIcon() {
  remove();
}

bool TrayIcon::add() {
  if (added_) return true;
  data_ = NOTIFYICONDATAW{};
  data_.hWnd = ownerWindow_;
  data_.uID = kTrayIconId;
  data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data_.uCallbackMessage = kTrayCallbackMessage;
  data_.hIcon = kIconResource;
  data_.szTip = u"Tovra";
  if (!Shell_NotifyIconW(NIM_ADD, &data_)) return false;
  added_ = true;
  return true;
}

void TrayIcon::remove() {
  if (!added_) return;
  Shell_NotifyIconW(NIM_DELETE, &data_);
  data_.hIcon = 0;
  added_ = false;
}

bool TrayIcon::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kTrayCallbackMessage) {
    UINT mouse = static_cast<UINT>(lParam & 0xFFFF);
    if (mouse == WM_RBUTTONUP) {
      openMenu();
      return true;
    }
    if (mouse == WM_LBUTTONUP) {
      if (owner_) owner_->showNormal();
      SetForegroundWindow(ownerWindow_);
      return true;
    }
    return false;
  }
  if (message == WM_COMMAND) {
    UINT id = static_cast<UINT>(wParam & 0xFFFF);
    if ((id >= kTrayAbout && id <= kTrayExit) || (id >= kTrayClearCache && id <= kTrayExportFullLogs)) {
      runCommand(id);
      return true;
    }
  }
  return false;
}

void TrayIcon::openMenu() {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  bool chinese = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE;
  bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  int state = owner_ ? owner_->updateState() : 0;
  bool critical = owner_ && owner_->isCriticalUpdate();
  for (const PopupMenuItem& item : buildTrayMenu(state, critical, shift, chinese))
    AppendMenuW(menu, item.flags, item.id, item.text);
  POINT cursor;
  GetCursorPos(&cursor);
  SetForegroundWindow(ownerWindow_);
  TrackPopupMenu(menu, TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, ownerWindow_, nullptr);
  PostMessage(ownerWindow_, WM_NULL, 0, 0);
  DestroyMenu(menu);
}

void TrayIcon::runCommand(UINT id) {
  switch (id) {
    case kTrayAbout:
      ShowAboutWindow(ownerWindow_);
      break;
    case kTrayUpdate:
      if (!owner_) break;
      if (owner_->updateState() == 3) {
        owner_->installDownloadedUpdate();
      } else {
        owner_->checkForUpdates(true);
      }
      break;
    case kTrayDevTools:
      if (owner_) owner_->showDevTools();
      break;
    case kTrayMcpSettings:
      if (owner_) owner_->openMcpSettings();
      break;
    case kTrayExit:
      if (owner_) owner_->requestQuit();
      break;
    case kTrayClearCache:
      LOG(INFO) << "TrayIcon: clear cache and restart";
      if (owner_) owner_->clearCacheAndRestart();
      break;
    case kTrayExportLogs:
      LOG(INFO) << "TrayIcon: pack logs";
      LogPackService::instance().exportLogs(false);
      break;
    case kTrayExportFullLogs:
      LOG(INFO) << "TrayIcon: pack full logs";
      LogPackService::instance().exportLogs(true);
      break;
    default:
      break;
  }
}

}  // namespace tovra
