#include "bridge_service/src/http_message.h"

#include <sstream>
#include <string_view>
#include <vector>

namespace bridge_service {

namespace {

// Takes the text up to the next '\n' (or the end) from `rest`, without the '\n' and without one
// trailing '\r'. False when `rest` is exhausted.
bool NextLine(std::string_view& rest, bool& atEnd, std::string_view& line) {
  if (atEnd) return false;
  size_t nl = rest.find('\n');
  if (nl == std::string_view::npos) {
    line = rest;
    rest = {};
    atEnd = true;
  } else {
    line = rest.substr(0, nl);
    rest.remove_prefix(nl + 1);
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string HttpRequest::GetQueryParam(const std::string& name) const {
  auto it = query_params.find(name);
  return it == query_params.end() ? std::string() : it->second;
}

bool ParseRequest(const std::string& head, HttpRequest& request) {
  request = HttpRequest();
  if (head.empty()) return false;
  std::string_view rest(head);
  bool atEnd = false;
  std::string_view line;
  NextLine(rest, atEnd, line);

  std::istringstream tokens{std::string(line)};
  std::string method, target, version;
  if (!(tokens >> method >> target >> version)) return false;

  request.method = method;
  size_t q = target.find('?');
  if (q != std::string::npos) {
    request.path = target.substr(0, q);
    request.query_string = target.substr(q + 1);
    request.query_params = ParseQueryString(request.query_string);
  } else {
    request.path = target;
  }

  while (NextLine(rest, atEnd, line)) {
    if (line.empty()) return true;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string name(line.substr(0, colon));
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (name == "origin" && request.headers.count("origin")) return false;
    request.headers[name] = std::string(TrimBlanks(line.substr(colon + 1)));
  }
  return true;
}

std::map<std::string, std::string> ParseQueryString(const std::string& query) {
  std::map<std::string, std::string> params;
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    size_t amp = query.find('&', start);
    if (amp == std::string::npos) {
      if (start < query.size()) items.push_back(query.substr(start));
      break;
    }
    items.push_back(query.substr(start, amp - start));
    start = amp + 1;
  }
  for (const std::string& item : items) {
    size_t eq = item.find('=');
    if (eq == std::string::npos)
      params[item] = std::string();
    else
      params[item.substr(0, eq)] = UrlDecode(item.substr(eq + 1));
  }
  return params;
}

std::string UrlDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && text.size() - i > 2) {
      // Read the two characters as a stream reads a hexadecimal integer (blanks and a sign are
      // accepted, reading stops at the first non-digit).
      std::istringstream hex(text.substr(i + 1, 2));
      int value = 0;
      if (hex >> std::hex >> value) {
        out.push_back(static_cast<char>(value & 0xff));
        i += 2;
      } else {
        out.push_back('%');
      }
    } else if (c == '+') {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string UrlEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '.' || c == '_' || c == '~';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    default:
      return "Unknown";
  }
}

std::string SerializeResponse(const HttpResponse& response) {
  std::string out;
  out.reserve(320 + response.body.size());
  out += "HTTP/1.1 " + std::to_string(response.status) + " " + ReasonPhrase(response.status) + "\r\n";
  out += "Content-Type: " + response.content_type + "\r\n";
  out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  if (!response.allow_origin.empty()) {
    out += "Access-Control-Allow-Origin: " + response.allow_origin + "\r\n";
    if (response.allow_origin != "*") out += "Vary: Origin\r\n";
  }
  out += "Access-Control-Allow-Methods: GET, OPTIONS\r\n";
  out += "Access-Control-Allow-Headers: Content-Type\r\n";
  out += "Cache-Control: no-cache, no-store, must-revalidate\r\n";
  out += "Connection: close\r\n";
  out += "\r\n";
  out += response.body;
  return out;
}

HttpResponse MakeJsonResponse(int status, const std::string& body) {
  HttpResponse r;
  r.status = status;
  r.content_type = "application/json";
  r.body = body;
  r.allow_origin = "*";
  return r;
}

HttpResponse MakeJsonError(int status, const std::string& message) {
  std::string escaped;
  for (char c : message) {
    if (c == '"' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return MakeJsonResponse(status, "{\"error\":\"" + escaped + "\"}");
}

}  // namespace bridge_service
