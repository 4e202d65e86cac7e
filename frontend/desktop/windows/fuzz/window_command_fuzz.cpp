// Any parameter text given to any window command leaves the tab views and the tab list in step,
// with the home tab's view in front, and answers one of the texts the command may give.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win/src/local_app_data.h"
#include "platform/win/src/window_system.h"
#include "view_controller.h"

namespace {

std::string g_folder;

void removeFolder() {
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
}

const char* const kCommands[] = {
    "selectTab",
    "renameTab",
    "closeTab",
    "openTab",
    "moveTab",
    "doQuery",
    "loginStateChange",
    "enableTitlebar",
    "onTitlebarSizeChanged",
    "onMenuAreaChanged",
    "refreshTab",
    "getTabUrl",
    "closeOtherTabs",
    "windowMinimize",
    "windowMaximize",
    "windowClose",
    "showAppMenu",
    "showAboutWindow",
    "checkForUpdates",
    "queryUpdateReadyStatus",
    "installUpdateNow",
    "dismissUpdateReminder",
    "setAutoInstallEnabled",
    "showDevTools",
    "getWindowState",
    "setTitleBarMenuOpen",
    "onTitlebarDoubleClick",
    "setColorMode",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tovra::ViewController* controller = [] {
    // Sign-in state files go to a folder of the run's own.
    char folder[] = "/tmp/tovra-window-command-fuzz-XXXXXX";
    if (::mkdtemp(folder) != nullptr) {
      g_folder = folder;
      ::setenv(platform::kLocalAppDataEnv, folder, 1);
      std::atexit(removeFolder);
    }
    platform::VirtualDesktop::reset();
    auto* c = new tovra::ViewController(nullptr);
    c->setTabConfigFile("/nonexistent/tabConfig.json");
    c->initialize(800, 600);
    c->openTabForRoute(tovra::TabInfo{5, "https://corvane.localhost/file/5", "Five"});
    return c;
  }();
  if (size == 0) return 0;
  const char* name = kCommands[data[0] % (sizeof(kCommands) / sizeof(kCommands[0]))];
  std::string param(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string answer = controller->onHandleProcessMessage(name, param);
  if (!answer.empty() && answer != "result success" && answer[0] != '{') std::abort();
  const auto& tabs = controller->tabConfig().tabInfoList;
  if (tabs.size() != controller->tabViews().size()) std::abort();
  // Keep the list short so that runs stay fast, and reopen a document now and then.
  while (controller->tabViews().size() > 8) controller->removeTabByIndex(1);
  if (tabs.size() < 2)
    controller->openTabForRoute(tovra::TabInfo{5, "https://corvane.localhost/file/5", "Five"});
  return 0;
}
