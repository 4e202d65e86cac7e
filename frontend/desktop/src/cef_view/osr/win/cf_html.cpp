#include "cef_view/osr/win/cf_html.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace cefview {
namespace {

constexpr std::string_view kStartHtml = "<html>\r\n<body>\r\n<!--StartFragment-->";
constexpr std::string_view kEndHtml = "<!--EndFragment-->\r\n</body>\r\n</html>";
constexpr size_t kHeaderSize = 105;

// The number after `label` as atoi reads it (white space, a sign, digits); none when the label
// is missing or the number is negative: such an offset would point before the text.
std::optional<size_t> offsetAfter(std::string_view text, std::string_view label) {
  size_t at = text.find(label);
  if (at == std::string_view::npos) return std::nullopt;
  at += label.size();
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  uint64_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    // Anything this large lies past every text: stop growing.
    if (value < (uint64_t{1} << 40)) value = value * 10 + static_cast<uint64_t>(text[at] - '0');
    ++at;
  }
  if (negative && value != 0) return std::nullopt;
  return static_cast<size_t>(value);
}

}  // namespace

std::string buildCfHtml(std::string_view fragmentHtml, std::string_view baseUrl) {
  const size_t h = fragmentHtml.size();
  const size_t start = baseUrl.empty() ? kHeaderSize : kHeaderSize + baseUrl.size() + 12;
  char header[kHeaderSize + 1];
  std::snprintf(
      header, sizeof header,
      "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n",
      start, start + kStartHtml.size() + h + kEndHtml.size(), start + kStartHtml.size(),
      start + kStartHtml.size() + h);
  std::string text(header);
  if (!baseUrl.empty()) {
    text += "SourceURL:";
    text += baseUrl;
    text += "\r\n";
  }
  text += kStartHtml;
  text += fragmentHtml;
  text += kEndHtml;
  return text;
}

void extractCfHtml(std::string_view text, std::string& fragmentHtml, std::string& baseUrl) {
  text = text.substr(0, text.find('\0'));
  fragmentHtml.clear();
  baseUrl.clear();
  const size_t n = text.size();

  size_t sourceAt = text.find("SourceURL:");
  if (sourceAt != std::string_view::npos && n >= 2 && sourceAt <= n - 2) {
    size_t lineEnd = text.find("\r\n", sourceAt);
    if (lineEnd != std::string_view::npos) baseUrl = text.substr(sourceAt + 10, lineEnd - (sourceAt + 10));
  }

  std::optional<size_t> start;
  std::optional<size_t> end;
  bool marked = false;
  size_t htmlAt = text.find("<html");
  if (htmlAt != std::string_view::npos && n >= 17 && htmlAt <= n - 17) {
    size_t startComment = text.find("<!--StartFragment", htmlAt);
    if (startComment != std::string_view::npos) {
      marked = true;
      size_t close = text.find('>', startComment);
      start = close == std::string_view::npos ? 0 : close + 1;
      size_t endComment = text.rfind("<!--EndFragment");
      size_t lastOpen = endComment == std::string_view::npos ? text.rfind('<') : text.rfind('<', endComment);
      if (lastOpen != std::string_view::npos) end = lastOpen;
    }
  }
  if (!marked) {
    start = offsetAfter(text, "StartFragment:");
    end = offsetAfter(text, "EndFragment:");
  }
  if (!start || !end || *start > n) return;
  size_t count = *end < *start ? n - *start : std::min(*end - *start, n - *start);
  fragmentHtml = text.substr(*start, count);
}

}  // namespace cefview
