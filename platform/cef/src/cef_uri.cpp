#include "platform/cef/src/cef_uri.h"

#include <string_view>

namespace {

int hexValue(char c) {
  return cef::hexDigitValue(c);
}

bool isUrlSpecial(unsigned char c) {
  switch (c) {
    case '#':
    case '%':
    case '&':
    case '+':
    case ':':
    case ';':
    case '=':
    case '?':
    case '@':
    case '[':
    case ']':
    case '<':
    case '>':
    case '"':
    case '\'':
    case '`':
    case '{':
    case '}':
    case '|':
    case '^':
    case ',':
    case '$':
    case '!':
    case '*':
    case '(':
    case ')':
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace cef {

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecodeAll(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
        hexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string uriDecode(std::string_view text, int rules) {
  if (rules == UU_NONE) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (ch == '+' && (rules & UU_REPLACE_PLUS_WITH_SPACE)) {
      out += ' ';
      continue;
    }
    if (ch == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      auto c = static_cast<unsigned char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      bool decode;
      if (c < 0x20 || c == 0x7f)
        decode = false;
      else if (c == ' ')
        decode = rules & UU_SPACES;
      else if (c == '/' || c == '\\')
        decode = rules & UU_PATH_SEPARATORS;
      else if (isUrlSpecial(c))
        decode = rules & UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS;
      else
        decode = true;
      if (decode) {
        out += static_cast<char>(c);
        i += 2;
        continue;
      }
    }
    out += ch;
  }
  return out;
}

}  // namespace cef

CefString CefURIEncode(const CefString& text, bool usePlus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kKeep = "-_.~!*'();:@&=+$,/?#[]";
  std::string in = text.ToString(), out;
  for (unsigned char c : in) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 kKeep.find(static_cast<char>(c)) != std::string_view::npos;
    if (c == '+' && usePlus) plain = false;
    if (plain) {
      out += static_cast<char>(c);
    } else if (c == ' ' && usePlus) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

CefString CefURIDecode(const CefString& text, bool convertToUtf8, int unescapeRule) {
  return cef::uriDecode(text.ToString(), unescapeRule);
}
