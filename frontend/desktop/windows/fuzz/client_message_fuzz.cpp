// Any process message with any argument list, from any source and frame, reaching a document
// page's or the title bar's client delegate: the canvas only ever receives the texture its own
// renderer published, a message from outside the renderer sends nothing back, and the tab views
// and the tab list stay in step.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "../tests/page_fakes.h"
#include "platform/cef/src/cef_task.h"
#include "platform/win/src/local_app_data.h"
#include "platform/win/src/window_system.h"
#include "tovra_client_delegate.h"
#include "tovra_web_view.h"
#include "view_controller.h"

namespace {

using tovra::testing::PageBrowser;
using tovra::testing::PageFrame;

std::string g_folder;

void removeFolder() {
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
}

const char* const kNames[] = {
    "CallCppFunction",
    "ExecuteCppCallback",
    "renameTab",
    "Velquin_UserInfoResponse",
    "Velquin_AuthTokenResponse",
    "Velquin_RegisterFileStorageListener",
    "Velquin_RegisterSessionStorageListener",
    "Velquin_SetCursorWrap",
    "Velquin_Render",
    "onCanvasSizeChanged",
    "Velquin_RendererFrame",
    "doQuery",
    "selectTab",
    "closeTab",
    "moveTab",
    "onMenuAreaChanged",
    "setColorMode",
    "fileStorage",
};
constexpr size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);

class Presenter : public tovra::CanvasPresenter {
 public:
  bool initialize() override { return true; }
  void onCanvasFrame(const tovra::CanvasFrameInfo& frame) override {
    if (frame.handle != 0x1234 || frame.pid != 4242) std::abort();
  }
  void setCanvasRect(const tovra::CanvasRect&) override {}
  void setCanvasScaleRatio(float) override {}
  void setDeviceScaleFactor(float) override {}
  void setColorMode(int) override {}
  void setBackgroundFillFraction(float) override {}
  void resize(int32_t, int32_t) override {}
};

class Handles : public tovra::CanvasHandleRegistry {
 public:
  bool isRendererHandle(int32_t browserId, uint64_t handle, int32_t pid) const override {
    return browserId == 7 && handle == 0x1234 && pid == 4242;
  }
};

struct Page {
  std::shared_ptr<tovra::TovraWebView> view;
  CefRefPtr<PageBrowser> browser;
  CefRefPtr<PageFrame> main;
  CefRefPtr<PageFrame> sub;
  tovra::TovraClientDelegate* delegate = nullptr;
};

Page makePage(const std::string& url, int id, tovra::ViewController* owner) {
  Page page;
  cefview::CefWebViewConfig config;
  config.url = url;
  config.width = 800;
  config.height = 600;
  page.view = std::make_shared<tovra::TovraWebView>(config, nullptr, owner, false, true);
  page.view->createCefBrowser();
  page.browser = new PageBrowser(id);
  page.main = new PageFrame(page.browser.get(), url, true);
  page.sub = new PageFrame(page.browser.get(), url, false);
  page.browser->main = page.main;
  page.view->client()->OnAfterCreated(page.browser.get());
  page.delegate = dynamic_cast<tovra::TovraClientDelegate*>(page.view->clientDelegate());
  return page;
}

struct Reader {
  const uint8_t* data;
  size_t size;
  uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::string text() {
    size_t n = byte();
    if (n > size) n = size;
    std::string out(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    return out;
  }
  int32_t integer() {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = (bits << 8) | byte();
    return static_cast<int32_t>(bits);
  }
  double number() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | byte();
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tovra::ViewController* controller = [] {
    char folder[] = "/tmp/tovra-client-message-fuzz-XXXXXX";
    if (::mkdtemp(folder) != nullptr) {
      g_folder = folder;
      ::setenv(platform::kLocalAppDataEnv, folder, 1);
      ::setenv(platform::kRoamingAppDataEnv, folder, 1);
      std::atexit(removeFolder);
    }
    cef::taskRunner(TID_UI).bindToCurrentThread();
    platform::VirtualDesktop::reset();
    tovra::setCanvasHandleRegistry(std::make_shared<Handles>());
    tovra::setCanvasPresenterFactory([](HWND, int32_t, int32_t) { return std::make_unique<Presenter>(); });
    auto* c = new tovra::ViewController(nullptr);
    c->setTabConfigFile(g_folder + "/tabConfig.json");
    c->initialize(800, 600);
    return c;
  }();
  static Page editor = makePage("velquin://localhost/file/42", 7, controller);
  static Page titlebar = makePage("velquin://localhost/titlebar.html", 8, controller);

  Reader in{data, size};
  const uint8_t flags = in.byte();
  Page& page = (flags & 1) ? titlebar : editor;
  const CefProcessId source = (flags & 2) ? PID_BROWSER : PID_RENDERER;
  CefRefPtr<PageFrame> frame = (flags & 4) ? page.sub : page.main;
  const uint8_t nameIndex = in.byte();
  const std::string name = nameIndex < kNameCount ? kNames[nameIndex] : in.text();
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  for (size_t i = 0; in.size > 0 && i < 8; ++i) {
    switch (in.byte() % 6) {
      case 0:
        args->SetBool(i, in.byte() & 1);
        break;
      case 1:
        args->SetInt(i, in.integer());
        break;
      case 2:
        args->SetDouble(i, in.number());
        break;
      case 3:
        args->SetString(i, in.text());
        break;
      case 4:
        args->SetNull(i);
        break;
      default: {
        CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
        dict->SetString(in.text(), in.text());
        args->SetDictionary(i, dict);
      }
    }
  }
  page.main->sent.clear();
  page.sub->sent.clear();
  const bool taken =
      page.delegate->onProcessMessageReceived(page.browser.get(), frame.get(), source, message);
  if (source != PID_RENDERER && (!taken || !page.main->sent.empty() || !page.sub->sent.empty())) std::abort();
  const auto& tabs = controller->tabConfig().tabInfoList;
  if (tabs.size() != controller->tabViews().size() || tabs.empty()) std::abort();
  while (controller->tabViews().size() > 8) controller->removeTabByIndex(1);
  return 0;
}
