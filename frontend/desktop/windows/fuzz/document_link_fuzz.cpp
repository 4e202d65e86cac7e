// Any link given to the tab controller leaves the home tab in front and keeps the tab views and
// the tab list in step; every tab it adds is a document of the program's origins.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/native_access_policy.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/win/src/window_system.h"
#include "view_controller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tovra::ViewController* controller = [] {
    platform::VirtualDesktop::reset();
    auto* c = new tovra::ViewController(nullptr);
    c->setTabConfigFile("/nonexistent/tabConfig.json");
    c->initialize(800, 600);
    return c;
  }();
  std::string link(reinterpret_cast<const char*>(data), size);
  controller->openDocumentLink(link);
  const auto& tabs = controller->tabConfig().tabInfoList;
  if (tabs.size() != controller->tabViews().size() || tabs.empty() || tabs[0].id != -1) std::abort();
  for (size_t i = 1; i < tabs.size(); ++i) {
    if (tabs[i].id <= 0 || !tovra::urlMatchesTab(tabs[i].url, tabs[i].id)) std::abort();
  }
  // Keep the list short so that runs stay fast.
  while (controller->tabViews().size() > 8) controller->removeTabByIndex(1);
  return 0;
}
