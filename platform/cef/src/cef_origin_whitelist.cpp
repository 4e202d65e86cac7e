#include "platform/cef/src/cef_origin_whitelist.h"

#include <algorithm>

namespace {

std::mutex& listMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<CefCrossOriginEntry>& list() {
  static std::vector<CefCrossOriginEntry> entries;
  return entries;
}

CefCrossOriginEntry makeEntry(const CefString& source, const CefString& protocol, const CefString& domain,
                              bool subdomains) {
  return {source.ToString(), protocol.ToString(), domain.ToString(), subdomains};
}

bool sameEntry(const CefCrossOriginEntry& a, const CefCrossOriginEntry& b) {
  return a.sourceOrigin == b.sourceOrigin && a.targetProtocol == b.targetProtocol &&
         a.targetDomain == b.targetDomain && a.allowTargetSubdomains == b.allowTargetSubdomains;
}

}  // namespace

bool CefAddCrossOriginWhitelistEntry(const CefString& sourceOrigin, const CefString& targetProtocol,
                                     const CefString& targetDomain, bool allowTargetSubdomains) {
  if (sourceOrigin.empty() || targetProtocol.empty()) return false;
  auto entry = makeEntry(sourceOrigin, targetProtocol, targetDomain, allowTargetSubdomains);
  std::lock_guard lock(listMutex());
  for (const auto& e : list())
    if (sameEntry(e, entry)) return true;
  list().push_back(std::move(entry));
  return true;
}

bool CefRemoveCrossOriginWhitelistEntry(const CefString& sourceOrigin, const CefString& targetProtocol,
                                        const CefString& targetDomain, bool allowTargetSubdomains) {
  auto entry = makeEntry(sourceOrigin, targetProtocol, targetDomain, allowTargetSubdomains);
  std::lock_guard lock(listMutex());
  auto& l = list();
  auto it = std::remove_if(l.begin(), l.end(), [&](const auto& e) { return sameEntry(e, entry); });
  bool removed = it != l.end();
  l.erase(it, l.end());
  return removed;
}

bool CefClearCrossOriginWhitelist() {
  std::lock_guard lock(listMutex());
  list().clear();
  return true;
}

namespace cef {
std::vector<CefCrossOriginEntry> crossOriginWhitelist() {
  std::lock_guard lock(listMutex());
  return list();
}
}  // namespace cef
