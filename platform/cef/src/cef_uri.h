#pragma once
// Percent-encoding of URL text (CefURIEncode / CefURIDecode).

#include "platform/cef/src/cef_string.h"

enum cef_uri_unescape_rule_t {
  UU_NONE = 0,
  UU_NORMAL = 1 << 0,
  UU_SPACES = 1 << 1,
  UU_PATH_SEPARATORS = 1 << 2,
  UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS = 1 << 3,
  UU_REPLACE_PLUS_WITH_SPACE = 1 << 4,
};

// Escapes every byte outside the unreserved set (letters, digits, "-", "_", ".", "~", and the
// reserved URL characters "!*'();:@&=+$,/?#[]"); with `usePlus` a space becomes "+".
CefString CefURIEncode(const CefString& text, bool usePlus);
// Unescapes %XX sequences allowed by the rules. UU_NONE leaves the text as it is; escapes of
// control characters (below 0x20 and 0x7F) are never decoded. With `convertToUtf8` false the
// bytes are taken as they come (invalid UTF-8 then becomes U+FFFD in the returned string).
CefString CefURIDecode(const CefString& text, bool convertToUtf8, int unescapeRule);

namespace cef {
std::string uriDecode(std::string_view text, int unescapeRule);
// Every %XX with two hexadecimal digits becomes its byte; everything else is copied.
std::string percentDecodeAll(std::string_view text);
// 0-15 for a hexadecimal digit of either case, else -1.
int hexDigitValue(char c);
}  // namespace cef
