#include "cef_view/utils/win/window_utils.h"

namespace cefview {

std::wstring utf8ToWide(const std::string& text) {
  if (text.empty()) return {};
  return CefString(cef::utf8ToUtf16(text)).ToWString();
}

std::string wideToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  CefString converted;
  converted.FromWString(text);
  return converted.ToString();
}

std::wstring cefStringToWide(const CefString& text) {
  if (text.empty()) return {};
  return text.ToWString();
}

}  // namespace cefview
