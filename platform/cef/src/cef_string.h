#pragma once
// CEF's string type: UTF-16 text (as JavaScript strings are), built from and converted to UTF-8.
// Invalid UTF-8 input and unpaired surrogates convert to U+FFFD.

#include <compare>
#include <string>
#include <string_view>

class CefString {
 public:
  CefString() = default;
  CefString(const std::string& utf8) { FromString(utf8); }
  CefString(std::string_view utf8) { FromString(utf8); }
  CefString(const char* utf8) {
    if (utf8) FromString(std::string_view(utf8));
  }
  CefString(std::u16string utf16) : text_(std::move(utf16)) {}
  CefString(const char16_t* utf16) {
    if (utf16) text_ = utf16;
  }
  CefString(const std::wstring& wide) { FromWString(wide); }

  void FromString(std::string_view utf8);
  void FromWString(const std::wstring& wide);
  std::string ToString() const;
  std::u16string ToString16() const { return text_; }
  std::wstring ToWString() const;
  operator std::string() const { return ToString(); }

  bool empty() const { return text_.empty(); }
  size_t length() const { return text_.size(); }
  size_t size() const { return text_.size(); }
  const char16_t* c_str() const { return text_.c_str(); }
  void clear() { text_.clear(); }

  friend bool operator==(const CefString& a, const CefString& b) { return a.text_ == b.text_; }
  friend auto operator<=>(const CefString& a, const CefString& b) { return a.text_ <=> b.text_; }

 private:
  std::u16string text_;
};

namespace cef {
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);
}  // namespace cef
