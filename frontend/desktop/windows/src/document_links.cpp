// Document links "velquin://open?url=<percent-encoded document URL>": checked step by step, then
// the document's tab is opened or selected.

#include "app/native_access_policy.h"
#include "page_interface.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/cef/src/cef_uri.h"
#include "view_controller.h"

namespace tovra {

void ViewController::openDocumentLink(const std::string& link) {
  if (link.empty()) return;
  static const std::string kScheme = "velquin://";
  if (link.compare(0, kScheme.size(), kScheme) != 0) {
    LOG(WARNING) << "[URLScheme] Invalid scheme: " << link;
    return;
  }
  std::string rest = link.substr(kScheme.size());
  size_t question = rest.find('?');
  std::string host = rest.substr(0, question);
  if (!host.empty() && host.back() == '/') host.pop_back();
  if (host != "open") {
    LOG(WARNING) << "[URLScheme] Unsupported host: " << host;
    return;
  }
  if (question == std::string::npos) {
    LOG(WARNING) << "[URLScheme] Missing query parameters";
    return;
  }
  std::string query = rest.substr(question + 1);
  std::string url;
  size_t from = 0;
  bool found = false;
  while (true) {
    size_t at = query.find("url=", from);
    if (at == std::string::npos) break;
    if (at == 0 || query[at - 1] == '&') {
      size_t start = at + 4;
      size_t end = query.find('&', start);
      std::string value = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
      url = CefURIDecode(CefString(value), false,
                         UU_SPACES | UU_PATH_SEPARATORS | UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS)
                .ToString();
      found = true;
      break;
    }
    from = at + 1;
  }
  if (!found || url.empty()) {
    LOG(WARNING) << "[URLScheme] Missing url parameter";
    return;
  }
  if (!isAppRoute(url, /*drivesOnly=*/false)) {
    LOG(WARNING) << "[URLScheme] URL failed route validation: " << url;
    return;
  }
  int64_t fileId = fileIdOf(url);
  if (fileId <= 0) {
    LOG(WARNING) << "[URLScheme] Invalid fileId in URL: " << url;
    return;
  }
  LOG(INFO) << "[URLScheme] Opening file " << fileId << ": " << url;
  openTabForRoute(TabInfo{fileId, url, "Design " + std::to_string(fileId)});
  if (titlebarView_) titlebarView_->executeScript(page::syncTabStateScript(tabStateJson(tabConfig_)));
}

}  // namespace tovra
