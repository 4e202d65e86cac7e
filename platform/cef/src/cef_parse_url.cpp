#include "platform/cef/src/cef_parse_url.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/cef/src/cef_uri.h"

namespace cef {
namespace {

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
int hexValue(char c) {
  return hexDigitValue(c);
}

int defaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

bool isStandard(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file" || scheme == "velquin";
}

enum class EncodeSet { kC0, kFragment, kQuery, kPath, kUserinfo };

bool mustEncode(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7e) return true;
  if (set == EncodeSet::kC0) return false;
  if (c == ' ' || c == '"' || c == '<' || c == '>') return true;
  switch (set) {
    case EncodeSet::kFragment:
      return c == '`';
    case EncodeSet::kQuery:
      return c == '#' || c == '\'';
    case EncodeSet::kPath:
      return c == '#' || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::kUserinfo:
      return c == '#' || c == '?' || c == '`' || c == '{' || c == '}' || c == '/' || c == ':' || c == ';' ||
             c == '=' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
    default:
      return false;
  }
}

void appendEncoded(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (mustEncode(c, set)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
}

// One part of an IPv4 address: decimal, "0x" hexadecimal or "0"-led octal.
std::optional<uint64_t> ipv4Number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  if (part.empty()) return 0;
  uint64_t value = 0;
  for (char c : part) {
    int d = hexValue(c);
    if (d < 0 || d >= radix) return std::nullopt;
    value = value * radix + d;
    if (value > 0xffffffffffULL) value = 0xffffffffffULL;  // saturate: only "too big" matters
  }
  return value;
}

std::vector<std::string_view> splitDots(std::string_view host) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      parts.push_back(host.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

bool endsInNumber(std::string_view host) {
  std::vector<std::string_view> parts = splitDots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && isDigit(c);
    if (digits) return true;
  }
  return ipv4Number(last).has_value() && last.size() >= 2 && last[0] == '0' &&
         (last[1] == 'x' || last[1] == 'X');
}

std::optional<std::string> parseIpv4(std::string_view host) {
  std::vector<std::string_view> parts = splitDots(host);
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4Number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  uint64_t limit = 1ULL << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (8 * i)) & 255);
    if (i) out += '.';
  }
  return out;
}

std::optional<std::string> parseIpv6(std::string_view in) {
  std::array<uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  size_t p = 0;
  auto at = [&](size_t i) { return i < in.size() ? in[i] : '\0'; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (p < in.size()) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    int value = 0, length = 0;
    while (length < 4 && hexValue(at(p)) >= 0) {
      value = value * 16 + hexValue(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > 6) return std::nullopt;
      int seen = 0;
      while (p < in.size()) {
        int v4 = -1;
        if (seen > 0) {
          if (at(p) == '.' && seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (!isDigit(at(p))) return std::nullopt;
        while (isDigit(at(p))) {
          int d = at(p) - '0';
          if (v4 == -1)
            v4 = d;
          else if (v4 == 0)
            return std::nullopt;
          else
            v4 = v4 * 10 + d;
          if (v4 > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + v4);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (p >= in.size()) return std::nullopt;
    } else if (p < in.size()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<uint16_t>(value);
  }
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  // The longest run of two or more zero pieces (the first of equals) is written as "::".
  int bestStart = -1, bestLength = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > bestLength) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (i == bestStart) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string pieceText;
    uint16_t v = address[i];
    do {
      pieceText.insert(pieceText.begin(), kHex[v & 15]);
      v >>= 4;
    } while (v);
    out += pieceText;
    if (i != 7) out += ':';
  }
  return out + "]";
}

std::optional<std::string> canonicalHost(std::string_view raw) {
  if (!raw.empty() && raw.front() == '[') {
    if (raw.size() < 2 || raw.back() != ']') return std::nullopt;
    return parseIpv6(raw.substr(1, raw.size() - 2));
  }
  std::string host = percentDecodeAll(raw);
  for (char& c : host) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return std::nullopt;  // would need IDNA
    if (u <= 0x20 || u == 0x7f) return std::nullopt;
    switch (c) {
      case '#':
      case '%':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '@':
      case '[':
      case '\\':
      case ']':
      case '^':
      case '|':
        return std::nullopt;
      default:
        c = lower(c);
    }
  }
  if (host.empty()) return host;
  if (endsInNumber(host)) return parseIpv4(host);
  return host;
}

bool isSingleDot(std::string_view s) {
  return s == "." || s == "%2e" || s == "%2E";
}
bool isDoubleDot(std::string_view s) {
  if (s.size() == 2) return s == "..";
  if (s.size() == 4)
    return isSingleDot(s.substr(0, 1)) ? isSingleDot(s.substr(1))
                                       : (isSingleDot(s.substr(0, 3)) && s[3] == '.');
  if (s.size() == 6) return isSingleDot(s.substr(0, 3)) && isSingleDot(s.substr(3));
  return false;
}

std::string canonicalPath(std::string_view raw) {
  // raw starts after the authority: empty or beginning with a slash or backslash.
  std::vector<std::string> segments;
  if (!raw.empty()) raw.remove_prefix(1);
  size_t start = 0;
  for (size_t i = 0; i <= raw.size(); ++i) {
    if (i < raw.size() && raw[i] != '/' && raw[i] != '\\') continue;
    std::string_view segment = raw.substr(start, i - start);
    bool last = i == raw.size();
    if (isDoubleDot(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (isSingleDot(segment)) {
      if (last) segments.emplace_back();
    } else {
      std::string encoded;
      appendEncoded(encoded, segment, EncodeSet::kPath);
      segments.push_back(std::move(encoded));
    }
    start = i + 1;
  }
  std::string out;
  for (auto& s : segments) out += "/" + s;
  return out.empty() ? "/" : out;
}

}  // namespace

bool parseUrl(std::string_view url, ParsedUrl& out) {
  out = ParsedUrl{};
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);
  std::string text;
  for (char c : url)
    if (c != '\t' && c != '\n' && c != '\r') text += c;
  std::string_view s = text;

  size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(s[0])) return false;
  ParsedUrl r;
  for (size_t i = 0; i < colon; ++i) {
    char c = s[i];
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    r.scheme += lower(c);
  }
  std::string_view rest = s.substr(colon + 1);

  // The fragment and the query are cut off first; they are the same for every scheme.
  std::optional<std::string_view> fragment, query;
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }

  if (!isStandard(r.scheme)) {
    appendEncoded(r.path, rest, EncodeSet::kC0);
    r.spec = r.scheme + ":" + r.path;
  } else {
    bool file = r.scheme == "file";
    auto isSlash = [](char c) { return c == '/' || c == '\\'; };
    std::string_view authority, pathText;
    std::string filePath;
    if (file) {
      // "file://host/path": only two slashes open an authority, which holds a host alone;
      // "file:/path" and "file:path" have none.
      if (rest.size() >= 2 && isSlash(rest[0]) && isSlash(rest[1])) {
        rest.remove_prefix(2);
        size_t end = rest.find_first_of("/\\");
        authority = rest.substr(0, end);
        pathText = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        if (authority.find('@') != std::string_view::npos) return false;
        size_t bracket = authority.rfind(']');
        size_t portColon = authority.rfind(':');
        if (portColon != std::string_view::npos && (bracket == std::string_view::npos || portColon > bracket))
          return false;
      } else {
        filePath = (!rest.empty() && isSlash(rest.front())) ? std::string(rest) : "/" + std::string(rest);
        pathText = filePath;
      }
    } else {
      while (!rest.empty() && isSlash(rest.front())) rest.remove_prefix(1);
      size_t end = rest.find_first_of("/\\");
      authority = rest.substr(0, end);
      pathText = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      authority = authority.substr(at + 1);
      size_t split = userinfo.find(':');
      appendEncoded(r.username, userinfo.substr(0, split), EncodeSet::kUserinfo);
      if (split != std::string_view::npos)
        appendEncoded(r.password, userinfo.substr(split + 1), EncodeSet::kUserinfo);
    }
    std::string_view hostText = authority;
    std::optional<std::string_view> portText;
    size_t bracket = authority.rfind(']');
    size_t portColon = authority.rfind(':');
    if (portColon != std::string_view::npos && (bracket == std::string_view::npos || portColon > bracket)) {
      hostText = authority.substr(0, portColon);
      portText = authority.substr(portColon + 1);
    }
    auto host = canonicalHost(hostText);
    if (!host) return false;
    if (host->empty() && r.scheme != "file") return false;
    if (r.scheme == "file" && *host == "localhost") host->clear();
    r.host = *host;
    if (portText && !portText->empty()) {
      uint32_t port = 0;
      for (char c : *portText) {
        if (!isDigit(c)) return false;
        port = port * 10 + (c - '0');
        if (port > 65535) return false;
      }
      if (static_cast<int>(port) != defaultPort(r.scheme)) r.port = std::to_string(port);
    }
    r.path = canonicalPath(pathText);
    r.spec = r.scheme + "://";
    if (!r.username.empty() || !r.password.empty()) {
      r.spec += r.username;
      if (!r.password.empty()) r.spec += ":" + r.password;
      r.spec += "@";
    }
    r.origin = r.scheme + "://" + r.host + (r.port.empty() ? "" : ":" + r.port) + "/";
    r.spec += r.host + (r.port.empty() ? "" : ":" + r.port) + r.path;
  }
  if (query) {
    appendEncoded(r.query, *query, isStandard(r.scheme) ? EncodeSet::kQuery : EncodeSet::kC0);
    r.spec += "?" + r.query;
  }
  if (fragment) {
    appendEncoded(r.fragment, *fragment, EncodeSet::kFragment);
    r.spec += "#" + r.fragment;
  }
  out = std::move(r);
  return true;
}

}  // namespace cef

bool CefParseURL(const CefString& url, CefURLParts& parts) {
  parts = CefURLParts{};
  cef::ParsedUrl parsed;
  if (!cef::parseUrl(url.ToString(), parsed)) return false;
  parts.spec = parsed.spec;
  parts.scheme = parsed.scheme;
  parts.username = parsed.username;
  parts.password = parsed.password;
  parts.host = parsed.host;
  parts.port = parsed.port;
  parts.origin = parsed.origin;
  parts.path = parsed.path;
  parts.query = parsed.query;
  parts.fragment = parsed.fragment;
  return true;
}
