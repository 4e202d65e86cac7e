#include "web_storage_bridge.h"

#include "app/file_storage_handler.h"
#include "app/models_config_handler.h"
#include "tovra_web_view.h"

namespace tovra {

namespace {

bool changeForwarderInstalled = false;

void forwardChange(TovraWebView* view, const std::string& fileName, const std::string& update,
                   StorageAccess access) {
  if (view) view->notifyStorageUpdate(fileName, update, access == StorageAccess::kPrivileged);
}

}  // namespace

void registerStorageFunctions(cefview::CefJsBridgeBrowser& bridge, CefRefPtr<CefBrowser> browser) {
  bridge.registerNativeFunction(
      "fileStorage",
      [](const std::string& request) {
        return FileStorageHandler::instance().handleRequest(request, StorageAccess::kStandard);
      },
      browser, true);
  bridge.registerNativeFunction(
      "sessionStorage",
      [](const std::string& request) {
        return FileStorageHandler::instance().handleRequest(request, StorageAccess::kPrivileged);
      },
      browser, true);
  bridge.registerNativeFunction(
      "modelsConfig",
      [](const std::string& request) { return ModelsConfigHandler::instance().handleRequest(request); },
      browser, true);
}

void registerStorageListener(const std::string& fileName, bool session, TovraWebView* view,
                             const std::string& frameUrl, bool mainFrame, const NativeAccessPolicy& policy,
                             const std::shared_ptr<LifetimeCounter>& lifetime) {
  std::weak_ptr<LifetimeCounter> weakLifetime = lifetime;
  const int64_t registeredAt = lifetime ? lifetime->load() : 0;
  auto filter = [frameUrl, mainFrame, policy, weakLifetime, registeredAt]() {
    std::shared_ptr<LifetimeCounter> counter = weakLifetime.lock();
    if (!counter || counter->load() != registeredAt) return false;
    return policy.isDocumentInScope(frameUrl, mainFrame);
  };
  FileStorageHandler::instance().addListener(
      fileName, view, session ? StorageAccess::kPrivileged : StorageAccess::kStandard, filter);
  if (!changeForwarderInstalled) {
    FileStorageHandler::instance().setUpdateNotifier(forwardChange);
    changeForwarderInstalled = true;
  }
}

void unregisterStorageView(TovraWebView* view) {
  FileStorageHandler::instance().removeListeners(view);
}

}  // namespace tovra
