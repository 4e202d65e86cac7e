#pragma once
// The services of the program's other modules that the shell windows call: the updater, the
// popup menu, the message box and the start-up checks and helpers. Each is a
// replaceable function; an empty one does nothing (or answers its default), so the windows run
// before every service is wired and tests can watch each call.

#include <functional>
#include <string>
#include <vector>

#include "platform/win/src/win_types.h"

namespace tovra {

struct MenuItem {
  unsigned id = 0;
  std::string text;
};

struct ShellServices {
  // Updater: 0 idle, 1 checking, 2 update found, 3 ready to install.
  std::function<int()> updateState;
  std::function<void(bool userInitiated)> checkForUpdates;
  std::function<void()> installDownloadedUpdate;
  std::function<void()> dismissUpdateReminder;
  std::function<void(bool enabled)> setAutoInstallOnExit;
  // The JSON object of the update status that the pages receive; "{}" when unset.
  std::function<std::string()> updateStatusJson;
  // A popup menu at a screen point; the chosen item's id, 0 when none.
  std::function<unsigned(HWND owner, POINT screen, const std::vector<MenuItem>& items)> trackPopupMenu;
  // A task-modal information box; returns when it is closed.
  std::function<void(const std::string& caption, const std::string& text)> messageBox;
  // Start-up and shutdown services: the GPU check (it may set the web fallback), its deferred log
  // lines, the minidump uploader, the font helper and the MCP server.
  std::function<void()> runGpuCheck;
  std::function<void()> flushGpuCheckLog;
  std::function<void(const std::string& hint)> startMinidumpUploader;
  std::function<void()> launchFontHelper;
  std::function<void()> launchMcpServer;
  std::function<void()> terminateMcpServers;
  // Whether tabs can present their canvas in windowed mode.
  std::function<bool()> isWindowedCompositionSupported;
};

ShellServices& shellServices();

}  // namespace tovra
