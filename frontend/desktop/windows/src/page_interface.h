#pragma once
// The scripts the shell runs in the web front end's pages. Each tests that `velquinApp` and the
// function exist before calling it and passes texts as JSON string literals, so a page without
// the function ignores the call.

#include <string>

namespace tovra::page {

std::string updateStatusScript(const std::string& statusJson);
// The tab list goes over as one string argument that holds JSON.
std::string syncTabStateScript(const std::string& tabStateJson);
std::string routerPushScript(const std::string& url);
std::string navigateToScript(const std::string& kind, const std::string& target);
std::string setTitlebarEnabledScript(bool enabled);
std::string dismissTitlebarMenusScript();
std::string openMcpSettingsScript();

}  // namespace tovra::page
