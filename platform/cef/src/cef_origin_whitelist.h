#pragma once
// Cross-origin access lists: which source origins may reach which target origins. The stand-in
// keeps the entries so that the request layer and tests can consult them.

#include <mutex>
#include <vector>

#include "platform/cef/src/cef_string.h"

struct CefCrossOriginEntry {
  std::string sourceOrigin;
  std::string targetProtocol;
  std::string targetDomain;
  bool allowTargetSubdomains = false;
};

bool CefAddCrossOriginWhitelistEntry(const CefString& sourceOrigin, const CefString& targetProtocol,
                                     const CefString& targetDomain, bool allowTargetSubdomains);
bool CefRemoveCrossOriginWhitelistEntry(const CefString& sourceOrigin, const CefString& targetProtocol,
                                        const CefString& targetDomain, bool allowTargetSubdomains);
bool CefClearCrossOriginWhitelist();

namespace cef {
std::vector<CefCrossOriginEntry> crossOriginWhitelist();
}  // namespace cef
