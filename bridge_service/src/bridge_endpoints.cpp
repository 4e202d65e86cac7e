#include "bridge_service/src/bridge_endpoints.h"

#include <system_error>

#include "bridge_service/src/bridge_helpers.h"
#include "bridge_service/src/bridge_log.h"
#include "bridge_service/src/login_state.h"
#include "bridge_service/src/self_cleanup.h"

namespace bridge_service {

namespace {
const char kForbiddenBody[] = "{\"success\":false,\"error\":\"Forbidden\"}";
const char kSuccessBody[] = "{\"success\":true}";

// An unset deployment value never matches, not even an absent Origin header.
bool IsSet(const AllowedOrigin& entry) {
  return !entry.origin.empty() && !entry.host.empty();
}
}  // namespace

bool IsAllowedOrigin(const AllowedOriginTable& table, const std::string& origin, const std::string& domain) {
  for (const AllowedOrigin& entry : table) {
    if (IsSet(entry) && entry.origin == origin && entry.host == domain) return true;
  }
  return false;
}

bool IsAllowedOriginHeader(const AllowedOriginTable& table, const std::string& origin) {
  for (const AllowedOrigin& entry : table) {
    if (IsSet(entry) && entry.origin == origin) return true;
  }
  return false;
}

std::string LoggedParam(const std::string& value) {
  if (value.size() <= kMaxLoggedParamBytes) return value;
  return value.substr(0, kMaxLoggedParamBytes) + "...(" + std::to_string(value.size()) + " bytes)";
}

std::string MakeOpenLink(const std::string& url) {
  return "velquin://open?url=" + UrlEncode(url);
}

HttpResponse HandleHealth(HttpsServer&, const HttpRequest&) {
  return MakeJsonResponse(200, "{\"status\":\"ok\",\"version\":\"" + GetBridgeVersion() +
                                   "\",\"platform\":\"" + GetPlatformName() + "\"}");
}

HttpResponse HandleCanOpenUrl(HttpsServer&, const HttpRequest& request) {
  std::string userID = request.GetQueryParam("userID");
  std::string domain = request.GetQueryParam("domain");
  WriteLog(LogLevel::Debug,
           "can-open-url: userID=" + LoggedParam(userID) + ", domain=" + LoggedParam(domain));
  const HttpResponse no = MakeJsonResponse(200, "false");
  if (ShouldPerformSelfCleanup()) {
    WriteLog(LogLevel::Debug, "can-open-url: deployment state invalid");
    return no;
  }
  LoginState state;
  std::string raw;
  if (!ReadState(state, &raw)) {
    WriteLog(LogLevel::Debug, "can-open-url: no login state");
    return no;
  }
  if (IsTokenExpired(state.tokenExp)) {
    WriteLog(LogLevel::Debug, "can-open-url: token expired");
    DeleteStateFile(&raw);
    return no;
  }
  if (!domain.empty() && !state.domain.empty() && domain != state.domain) {
    WriteLog(LogLevel::Debug,
             "can-open-url: domain mismatch, request=" + LoggedParam(domain) + ", state=" + state.domain);
    return no;
  }
  if (!userID.empty() && !state.userID.empty() && userID != state.userID) {
    WriteLog(LogLevel::Debug,
             "can-open-url: userID mismatch, request=" + LoggedParam(userID) + ", state=" + state.userID);
    return no;
  }
  WriteLog(LogLevel::Debug, "can-open-url: success");
  return MakeJsonResponse(200, "true");
}

HttpResponse HandleOpenUrl(HttpsServer& server, const HttpRequest& request) {
  std::string userID = request.GetQueryParam("userID");
  std::string domain = request.GetQueryParam("domain");
  std::string url = request.GetQueryParam("url");
  WriteLog(LogLevel::Info, "open-url: userID=" + userID + ", domain=" + domain + ", url=" + url);
  if (url.empty()) return MakeJsonResponse(200, "{\"success\":false,\"error\":\"Missing url parameter\"}");
  if (userID.empty() || domain.empty() || ShouldPerformSelfCleanup()) {
    WriteLog(LogLevel::Debug, "open-url: invalid client context");
    return MakeJsonResponse(403, kForbiddenBody);
  }
  LoginState state;
  std::string raw;
  if (!ReadState(state, &raw)) {
    WriteLog(LogLevel::Debug, "open-url: no login state");
    return MakeJsonResponse(403, kForbiddenBody);
  }
  if (IsTokenExpired(state.tokenExp)) {
    WriteLog(LogLevel::Debug, "open-url: token expired");
    DeleteStateFile(&raw);
    return MakeJsonResponse(403, kForbiddenBody);
  }
  if (domain != state.domain || userID != state.userID) {
    WriteLog(LogLevel::Debug, "open-url: client context mismatch");
    return MakeJsonResponse(403, kForbiddenBody);
  }
  if (server.config().open_url_callback) {
    if (server.config().open_url_callback(url)) return MakeJsonResponse(200, kSuccessBody);
    return MakeJsonResponse(200, "{\"success\":false,\"error\":\"Callback failed\"}");
  }
  if (OpenUrl(MakeOpenLink(url))) return MakeJsonResponse(200, kSuccessBody);
  return MakeJsonResponse(200, "{\"success\":false,\"error\":\"Failed to open URL\"}");
}

HttpResponse HandleShutdown(HttpsServer& server, const HttpRequest&) {
  WriteLog(LogLevel::Info, "Received shutdown request");
  try {
    server.StartDelayedStop();
  } catch (const std::system_error& e) {
    WriteLog(LogLevel::Error, std::string("Failed to start shutdown thread: ") + e.what());
    return MakeJsonError(500, "Internal Server Error");
  }
  return MakeJsonResponse(200, "{\"success\":true,\"message\":\"Shutting down...\"}");
}

}  // namespace bridge_service
