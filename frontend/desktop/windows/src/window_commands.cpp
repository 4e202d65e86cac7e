// The front end's window commands: a name and one parameter text (as a rule a JSON object), each
// answered with a text that goes back to the page when it is not empty.

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "about_window.h"
#include "app/app_config.h"
#include "bridge_state.h"
#include "json_values.h"
#include "page_interface.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/win/src/window_system.h"
#include "shell_services.h"
#include "view_controller.h"

namespace tovra {
namespace {

using nlohmann::json;

constexpr const char* kResultSuccess = "result success";

json parseObject(const std::string& text) {
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return json();
  return value;
}

// An index member: a number (fraction truncated) or a boolean (0 or 1), as an int.
std::optional<int> readIndex(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  return jsonIndex<int>(*it);
}

std::optional<bool> readBool(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// A tab record: "id" (a number, fraction truncated, or with `integerId` an integer only), "url"
// and "name" strings, all three required.
std::optional<TabInfo> readTabRecord(const json& object, bool integerId = false) {
  if (!object.is_object()) return std::nullopt;
  auto id = object.find("id");
  auto url = object.find("url");
  auto name = object.find("name");
  if (id == object.end() || url == object.end() || name == object.end()) return std::nullopt;
  if (!url->is_string() || !name->is_string()) return std::nullopt;
  std::optional<int64_t> value;
  if (integerId && id->is_number_float()) {
    double d = id->get<double>();
    if (!(std::trunc(d) == d)) return std::nullopt;
  }
  value = jsonInteger(*id);
  if (!value) return std::nullopt;
  return TabInfo{*value, url->get<std::string>(), name->get<std::string>()};
}

std::string tabListAnswer(const char* name, const TabConfig& config) {
  json list = json::parse(tabStateJson(config), nullptr, false);
  json answer{{"name", name}, {"result", std::move(list)}};
  return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

void pushUpdateStatusOf(ViewControllerOwner* owner) {
  if (owner != nullptr) owner->pushUpdateStatus();
}

}  // namespace

std::string ViewController::onHandleProcessMessage(const std::string& name, const std::string& paramJson) {
  LOG(INFO) << "onHandleProcessMessage: name=" << name << " paramJson=" << paramJson;
  ShellServices& services = shellServices();

  if (name == "selectTab") {
    if (auto index = readIndex(parseObject(paramJson), "index")) {
      selectTabAtIndex(*index);
      if (titlebarView_ && titlebarView_->titlebarButtonDown()) titlebarView_->setFocusContentOnRelease(true);
    }
    return {};
  }
  if (name == "renameTab") {
    json param = parseObject(paramJson);
    std::optional<TabInfo> tab = readTabRecord(param);
    if (!tab) return {};
    for (TabInfo& entry : tabConfig_.tabInfoList) {
      if (entry.id == tab->id) {
        entry.name = tab->name;
        break;
      }
    }
    syncTabStateToPage();
    return tabListAnswer("renameTab", tabConfig_);
  }
  if (name == "closeTab") {
    std::optional<TabInfo> tab = readTabRecord(parseObject(paramJson));
    closeTabById(tab ? *tab : TabInfo{-1, {}, {}});
    return {};
  }
  if (name == "openTab") {
    json param = parseObject(paramJson);
    if (!param.is_object()) return {};
    auto record = param.find("tabInfo");
    std::optional<bool> sync = readBool(param, "syncStatus");
    if (record == param.end() || !sync) return {};
    std::optional<TabInfo> tab = readTabRecord(*record, /*integerId=*/true);
    if (!tab) return {};
    openTabForRoute(*tab);
    if (*sync) syncTabStateToPage();
    return {};
  }
  if (name == "moveTab") {
    json param = parseObject(paramJson);
    if (!param.is_object()) return {};
    auto record = param.find("tabInfo");
    std::optional<int> index = readIndex(param, "index");
    if (record == param.end() || !index) return {};
    if (std::optional<TabInfo> tab = readTabRecord(*record)) moveTab(*tab, *index);
    return {};
  }
  if (name == "doQuery") {
    json param = parseObject(paramJson);
    if (!param.is_object()) return {};
    auto query = param.find("name");
    if (query != param.end() && query->is_string() && query->get<std::string>() == "getTabsConfig") {
      return tabListAnswer("getTabsConfig", tabConfig_);
    }
    return {};
  }
  if (name == "loginStateChange") {
    handleLoginStateChange(paramJson);
    return kResultSuccess;
  }
  if (name == "enableTitlebar") {
    if (std::optional<bool> verified = readBool(parseObject(paramJson), "verified")) {
      if (titlebarView_) titlebarView_->executeScript(page::setTitlebarEnabledScript(*verified));
    }
    return kResultSuccess;
  }
  if (name == "onTitlebarSizeChanged") {
    json param = parseObject(paramJson);
    auto x = readIndex(param, "x");
    auto y = readIndex(param, "y");
    auto width = readIndex(param, "width");
    auto height = readIndex(param, "height");
    if (x && y && width && height && *width > 0 && *height > 0 && owner_ != nullptr) {
      owner_->setTitleBarInteractiveRegion(*x, *y, *width, *height);
    }
    return kResultSuccess;
  }
  if (name == "onMenuAreaChanged") {
    handleMenuAreaChanged(paramJson);
    return kResultSuccess;
  }
  if (name == "refreshTab") {
    if (auto index = readIndex(parseObject(paramJson), "index")) {
      if (*index >= 0 && static_cast<size_t>(*index) < tabViews_.size() && tabViews_[*index]) {
        tabViews_[*index]->reload();
      }
    }
    return {};
  }
  if (name == "getTabUrl") {
    if (auto index = readIndex(parseObject(paramJson), "index")) {
      if (*index >= 0 && static_cast<size_t>(*index) < tabViews_.size() && tabViews_[*index]) {
        std::string url = rebaseDocumentUrl(tabViews_[*index]->currentUrl(), AppConfig::webBaseUrl());
        return json{{"url", url}}.dump(-1, ' ', false, json::error_handler_t::replace);
      }
    }
    return {};
  }
  if (name == "closeOtherTabs") {
    if (auto index = readIndex(parseObject(paramJson), "tabIndex")) closeOtherTabs(*index);
    return {};
  }
  if (name == "windowMinimize") {
    if (owner_ != nullptr) owner_->minimize();
    return {};
  }
  if (name == "windowMaximize" || name == "onTitlebarDoubleClick") {
    if (owner_ != nullptr) owner_->toggleMaximize();
    return {};
  }
  if (name == "windowClose") {
    if (owner_ != nullptr) owner_->close();
    return {};
  }
  if (name == "showAppMenu") {
    handleShowAppMenu(paramJson);
    return {};
  }
  if (name == "showAboutWindow") {
    ShowAboutWindow(mainWindow_);
    return {};
  }
  if (name == "checkForUpdates") {
    if (services.updateState && services.updateState() == 3) {
      if (services.installDownloadedUpdate) services.installDownloadedUpdate();
    } else if (services.checkForUpdates) {
      services.checkForUpdates(true);
    }
    return {};
  }
  if (name == "queryUpdateReadyStatus") {
    pushUpdateStatusOf(owner_);
    return {};
  }
  if (name == "installUpdateNow") {
    if (services.installDownloadedUpdate) services.installDownloadedUpdate();
    return {};
  }
  if (name == "dismissUpdateReminder") {
    if (services.dismissUpdateReminder) services.dismissUpdateReminder();
    return {};
  }
  if (name == "setAutoInstallEnabled") {
    if (std::optional<bool> enabled = readBool(parseObject(paramJson), "enabled")) {
      if (services.setAutoInstallOnExit) services.setAutoInstallOnExit(*enabled);
      pushUpdateStatusOf(owner_);
    }
    return {};
  }
  if (name == "showDevTools") {
    showDevTools();
    return {};
  }
  if (name == "getWindowState") {
    bool maximized = owner_ != nullptr && owner_->isMaximized();
    return maximized ? "{\"isMaximized\":true}" : "{\"isMaximized\":false}";
  }
  if (name == "setTitleBarMenuOpen") {
    if (std::optional<bool> open = readBool(parseObject(paramJson), "isOpen")) {
      if (*open) lastMenuDismissal_.reset();
      if (owner_ != nullptr) owner_->setTitleBarMenuOpen(*open);
    }
    return {};
  }
  if (name == "setColorMode") {
    handleSetColorMode(paramJson);
    return {};
  }
  return {};
}

void ViewController::handleLoginStateChange(const std::string& paramJson) {
  json param = parseObject(paramJson);
  std::optional<int> state = readIndex(param, "state");
  if (!state) return;
  LOG(INFO) << "loginStateChange, state: " << *state;
  if (*state == 2) {
    loginState_ = 2;
    deleteBridgeStateFile();
    while (tabViews_.size() > 1) removeTabByIndex(1);
    if (!tabConfig_.tabInfoList.empty()) tabConfig_.tabInfoList[0].url = homeUrl();
    selectTabAtIndex(0);
    syncTabStateToPage();
    return;
  }
  if (*state != 1 || loginState_ == 1) return;
  loginState_ = 1;
  std::string userID;
  if (auto it = param.find("userID"); it != param.end() && it->is_string()) userID = it->get<std::string>();
  int64_t tokenExp = 0;
  if (auto it = param.find("tokenExp"); it != param.end()) tokenExp = jsonInteger(*it).value_or(0);
  writeLoginState(userID, tokenExp);
  if (titlebarView_) titlebarView_->reload();
  for (size_t i = 0; i < tabViews_.size(); ++i) {
    if (static_cast<int>(i) != currentIndex_ && tabViews_[i]) tabViews_[i]->reload();
  }
}

void ViewController::handleMenuAreaChanged(const std::string& paramJson) {
  json param = parseObject(paramJson);
  if (!param.is_object()) return;
  auto visible = param.find("visible");
  if (visible == param.end()) return;
  if (!titlebarView_) return;
  RECT rect;
  bool shown = visible->is_boolean() && visible->get<bool>();
  auto x = readIndex(param, "physX");
  auto y = readIndex(param, "physY");
  auto width = readIndex(param, "physWidth");
  auto height = readIndex(param, "physHeight");
  auto number = [&](const char* key) -> std::optional<double> {
    auto it = param.find(key);
    if (it == param.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
  };
  auto toInt = [](double v) -> int32_t {
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
  };
  if (shown && x && y && width && height) {
    rect = RECT{*x, *y, static_cast<int32_t>(static_cast<int64_t>(*x) + *width),
                static_cast<int32_t>(static_cast<int64_t>(*y) + *height)};
  } else if (shown) {
    auto lx = number("x");
    auto ly = number("y");
    auto lw = number("width");
    auto lh = number("height");
    if (lx && ly && lw && lh) {
      float s = scale();
      rect = RECT{toInt(*lx * s), toInt(*ly * s), toInt((*lx + *lw) * s), toInt((*ly + *lh) * s)};
    }
  }
  titlebarView_->setInteractiveRect(rect);
}

void ViewController::handleShowAppMenu(const std::string& paramJson) {
  json param = parseObject(paramJson);
  int x = readIndex(param, "x").value_or(0);
  int y = readIndex(param, "y").value_or(0);
  float s = scale();
  auto scaled = [s](int v) {
    double d = std::trunc(static_cast<double>(static_cast<float>(v) * s));
    return static_cast<int32_t>(std::clamp(d, -2147483648.0, 2147483647.0));
  };
  POINT point{scaled(x), scaled(y)};
  if (mainWindow_ != nullptr) ClientToScreen(mainWindow_, &point);
  std::vector<MenuItem> items = {
      {50001, "About Tovra"}, {50002, "Check for Updates..."}, {50003, "Show Dev Tools"}};
  ShellServices& services = shellServices();
  if (mainWindow_ != nullptr) SetFocus(mainWindow_);
  unsigned chosen = services.trackPopupMenu ? services.trackPopupMenu(mainWindow_, point, items) : 0;
  if (chosen == 50003) {
    showDevTools();
  } else if (chosen == 50002) {
    if (services.checkForUpdates) services.checkForUpdates(true);
  } else if (chosen == 50001) {
    ShowAboutWindow(mainWindow_);
  }
  if (mainWindow_ != nullptr) PostMessage(mainWindow_, WM_NULL, 0, 0);
}

void ViewController::handleSetColorMode(const std::string& paramJson) {
  std::string mode;
  if (!paramJson.empty() && paramJson[0] == '{') {
    json param = parseObject(paramJson);
    if (!param.is_object()) return;
    auto it = param.find("mode");
    if (it == param.end() || !it->is_string()) return;
    mode = it->get<std::string>();
  } else {
    mode = paramJson;
  }
  if (mode != "light" && mode != "dark") return;
  if (owner_ != nullptr) {
    owner_->applyTheme(mode);
  } else {
    applyColorMode(mode);
  }
}

void ViewController::closeOtherTabs(int tabIndex) {
  for (int i = static_cast<int>(tabViews_.size()) - 1; i >= 1; --i) {
    if (i != tabIndex) removeTabByIndex(i);
  }
  int selected = tabIndex > 0 ? 1 : 0;
  tabConfig_.selectedIndex = selected;
  selectTabAtIndex(selected);
  syncTabStateToPage();
}

}  // namespace tovra
