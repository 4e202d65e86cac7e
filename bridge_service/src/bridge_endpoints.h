#pragma once

#include <string>

#include "bridge_service/src/http_message.h"
#include "bridge_service/src/https_server.h"

namespace bridge_service {

// Endpoint handlers, called by HttpsServer::Route on the server's threads, possibly several at once.
HttpResponse HandleHealth(HttpsServer& server, const HttpRequest& request);
HttpResponse HandleCanOpenUrl(HttpsServer& server, const HttpRequest& request);
HttpResponse HandleOpenUrl(HttpsServer& server, const HttpRequest& request);
HttpResponse HandleShutdown(HttpsServer& server, const HttpRequest& request);

// True when some entry of the table has exactly this origin and this host (byte for byte). Entries
// with an empty origin or host never match, so an unset deployment value cannot let an absent
// Origin header through.
bool IsAllowedOrigin(const AllowedOriginTable& table, const std::string& origin, const std::string& domain);

// True when some entry of the table has exactly this origin, whatever its host; unset entries never
// match.
bool IsAllowedOriginHeader(const AllowedOriginTable& table, const std::string& origin);

// A request parameter as can-open-url logs it: any web page may call that endpoint, so a long value
// keeps only its first kMaxLoggedParamBytes bytes and its length ("...(N bytes)"), and cannot push
// the log's history out through the rotation.
inline constexpr size_t kMaxLoggedParamBytes = 128;
std::string LoggedParam(const std::string& value);

// The link handed to the shell for a document URL.
std::string MakeOpenLink(const std::string& url);

}  // namespace bridge_service
