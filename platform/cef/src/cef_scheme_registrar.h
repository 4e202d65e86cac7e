#pragma once
// Registration of custom URL schemes, which CEF asks the application for in every process role.
// The registered schemes and their options are kept process-wide.

#include <string>

#include "platform/cef/src/cef_string.h"

template <class T>
using CefRawPtr = T*;

enum cef_scheme_options_t {
  CEF_SCHEME_OPTION_NONE = 0,
  CEF_SCHEME_OPTION_STANDARD = 1 << 0,
  CEF_SCHEME_OPTION_LOCAL = 1 << 1,
  CEF_SCHEME_OPTION_DISPLAY_ISOLATED = 1 << 2,
  CEF_SCHEME_OPTION_SECURE = 1 << 3,
  CEF_SCHEME_OPTION_CORS_ENABLED = 1 << 4,
  CEF_SCHEME_OPTION_CSP_BYPASSING = 1 << 5,
  CEF_SCHEME_OPTION_FETCH_ENABLED = 1 << 6,
};

class CefSchemeRegistrar {
 public:
  // False when the name is empty, is a built-in scheme or was registered already.
  bool AddCustomScheme(const CefString& schemeName, int options);
};

namespace cef {
// The options of a registered custom scheme (lower case name), -1 when it is not registered.
int customSchemeOptions(const std::string& scheme);
// Forgets every registration (CefShutdown does it).
void clearCustomSchemes();
}  // namespace cef
