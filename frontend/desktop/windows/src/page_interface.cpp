#include "page_interface.h"

#include "app/deep_link.h"
#include "shell_services.h"

namespace tovra {

ShellServices& shellServices() {
  static ShellServices* services = new ShellServices();  // lives to the end of the process
  return *services;
}

namespace page {

std::string updateStatusScript(const std::string& statusJson) {
  return "if(typeof velquinApp !== 'undefined' && velquinApp.onUpdateStatusChanged) { "
         "velquinApp.onUpdateStatusChanged(" +
         statusJson + "); }";
}

std::string syncTabStateScript(const std::string& tabStateJson) {
  return "if(typeof velquinApp.syncTabState !== 'undefined' && velquinApp.syncTabState) { "
         "velquinApp.syncTabState(" +
         jsonQuote(tabStateJson) + "); }";
}

std::string routerPushScript(const std::string& url) {
  return "if(typeof velquinApp !== 'undefined' && velquinApp.routerPush) { velquinApp.routerPush(" +
         jsonQuote(url) + "); }";
}

std::string navigateToScript(const std::string& kind, const std::string& target) {
  return "if(typeof velquinApp !== 'undefined' && velquinApp.navigateTo) { velquinApp.navigateTo(" +
         jsonQuote(kind) + ", " + jsonQuote(target) + "); }";
}

std::string setTitlebarEnabledScript(bool enabled) {
  return std::string(
             "if(typeof velquinApp !== 'undefined' && typeof velquinApp.setTitlebarEnabled === 'function') { "
             "velquinApp.setTitlebarEnabled(") +
         (enabled ? "true" : "false") + "); }";
}

std::string dismissTitlebarMenusScript() {
  return "if(typeof velquinApp !== 'undefined' && typeof velquinApp.dismissTitlebarMenus === 'function') { "
         "velquinApp.dismissTitlebarMenus(); }";
}

std::string openMcpSettingsScript() {
  return "if(typeof velquinApp !== 'undefined' && velquinApp.openMCPSettings) { "
         "velquinApp.openMCPSettings(); } "
         "else { console.warn('[MCP] velquinApp.openMCPSettings not available'); }";
}

}  // namespace page
}  // namespace tovra
