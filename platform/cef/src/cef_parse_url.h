#pragma once
// URL parsing as CEF offers it (cef_parse_url): the URL is split into its parts and
// canonicalised the way the browser does for the schemes it treats as standard (http, https,
// ws, wss, ftp, file and the schemes registered as standard, here "velquin"): the scheme and
// host are lower-cased, IPv4 hosts written in dotted decimal, IPv6 hosts compressed, default
// ports dropped, "." and ".." path segments resolved, backslashes read as slashes and the
// characters that may not stand raw in a part percent-encoded. Other schemes keep their text
// after the ":" as the path. Hosts outside ASCII are refused (no IDNA here).

#include "platform/cef/src/cef_string.h"

struct CefURLParts {
  CefString spec;
  CefString scheme;
  CefString username;
  CefString password;
  CefString host;
  CefString port;
  CefString origin;
  CefString path;
  CefString query;
  CefString fragment;
};

// False when the text is no valid URL; the parts are then left empty.
bool CefParseURL(const CefString& url, CefURLParts& parts);

namespace cef {

// The UTF-8 form of the parts, as CefParseURL fills them.
struct ParsedUrl {
  std::string spec, scheme, username, password, host, port, origin, path, query, fragment;
};
bool parseUrl(std::string_view url, ParsedUrl& out);

}  // namespace cef
