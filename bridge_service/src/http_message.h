#pragma once

#include <map>
#include <string>

namespace bridge_service {

// One request head as received. All text is raw bytes; only query values are decoded.
struct HttpRequest {
  std::string method;
  std::string path;          // target before its first '?', not decoded
  std::string query_string;  // target after its first '?'
  std::map<std::string, std::string> query_params;
  std::map<std::string, std::string> headers;  // lower-case name -> trimmed value

  // Decoded value of a query parameter; empty when absent (absent and empty are alike).
  std::string GetQueryParam(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  // Empty: no Access-Control-Allow-Origin line. Anything but "*" also adds "Vary: Origin".
  std::string allow_origin = "*";
};

// Parses a request head (request line and header lines, up to the blank line or the end).
// False for a malformed head; `request` is then left unspecified.
bool ParseRequest(const std::string& head, HttpRequest& request);
std::map<std::string, std::string> ParseQueryString(const std::string& query);
std::string UrlDecode(const std::string& text);
std::string UrlEncode(const std::string& text);

// The exact bytes sent for `response` (always HTTP/1.1 with "Connection: close").
std::string SerializeResponse(const HttpResponse& response);
const char* ReasonPhrase(int status);

HttpResponse MakeJsonResponse(int status, const std::string& body);
// {"error":"<message>"} with backslashes and double quotes escaped.
HttpResponse MakeJsonError(int status, const std::string& message);

}  // namespace bridge_service
