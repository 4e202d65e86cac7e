#include "platform/cef/src/cef_resource_handler.h"

#include "platform/cef/src/cef_parse_url.h"

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, CefRefPtr<CefSchemeHandlerFactory>> factories;
};

Registry& registry() {
  static Registry r;
  return r;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

bool CefRegisterSchemeHandlerFactory(const CefString& schemeName, const CefString& domainName,
                                     CefRefPtr<CefSchemeHandlerFactory> factory) {
  std::string scheme = lower(schemeName.ToString());
  if (scheme.empty()) return false;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto key = std::make_pair(scheme, lower(domainName.ToString()));
  if (factory)
    r.factories[key] = factory;
  else
    r.factories.erase(key);
  return true;
}

bool CefClearSchemeHandlerFactories() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.factories.clear();
  return true;
}

namespace cef {

CefRefPtr<CefSchemeHandlerFactory> schemeHandlerFactoryFor(const std::string& url) {
  ParsedUrl parts;
  if (!parseUrl(url, parts)) return nullptr;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (const auto& domain : {parts.host, std::string()}) {
    auto it = r.factories.find({parts.scheme, domain});
    if (it != r.factories.end()) return it->second;
  }
  return nullptr;
}

}  // namespace cef
