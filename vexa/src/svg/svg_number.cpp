#include "vexa/src/svg/svg_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vexa {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

const char* SkipDigits(const char* p) {
  while (IsDigit(*p)) ++p;
  return p;
}

bool IsWhitespace(char c) {
  return c >= 1 && c <= 32;
}

}  // namespace

const char* SVGSkipSeparators(const char* text) {
  while (IsWhitespace(*text) || *text == ',' || *text == ';') ++text;
  return text;
}

const char* SVGParseNumber(const char* text, float* value) {
  if (text == nullptr) return nullptr;
  while (IsWhitespace(*text)) ++text;
  const char* start = text;
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  const char* mantissa = p;
  p = SkipDigits(p);
  bool digits = p != mantissa;
  if (*p == '.') {
    const char* fraction = p + 1;
    const char* end = SkipDigits(fraction);
    if (end != fraction || digits) {
      digits = digits || end != fraction;
      p = end;
    }
  }
  if (!digits) return nullptr;
  if (*p == 'e' || *p == 'E') {
    const char* exponent = p + 1;
    if (*exponent == '+' || *exponent == '-') ++exponent;
    if (IsDigit(*exponent)) p = SkipDigits(exponent);
  }
  // from_chars takes no leading '+'.
  const char* first = *start == '+' ? start + 1 : start;
  double result = 0;
  const auto [end, error] = std::from_chars(first, p, result, std::chars_format::general);
  if (end != p) return nullptr;
  if (error == std::errc::result_out_of_range) {
    // A value too small for a double is zero (as strtod gives); one too large fails below.
    const char* exponent = std::find_if(first, p, [](char c) { return c == 'e' || c == 'E'; });
    const bool tiny = exponent != p && exponent[1] == '-';
    if (!tiny) return nullptr;
    result = *start == '-' ? -0.0 : 0.0;
  } else if (error != std::errc()) {
    return nullptr;
  }
  const float narrowed = static_cast<float>(result);
  if (!std::isfinite(narrowed)) return nullptr;
  *value = narrowed;
  return p;
}

const char* SVGParseNumbers(const char* text, float* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (i > 0) text = SVGSkipSeparators(text);
    text = SVGParseNumber(text, &values[i]);
    if (text == nullptr) return nullptr;
  }
  return text;
}

std::string SVGNumberToString(float value) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%.4f", static_cast<double>(value));
  std::string text = buffer;
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::string SVGExportColorText(const Color& color) {
  // Channels outside 0..1 (or NaN) are held to the 8-bit range before truncation.
  auto channel = [](float component) {
    const float scaled = component * 255.0f;
    return static_cast<uint8_t>(scaled >= 0 ? std::min(scaled, 255.0f) : 0.0f);
  };
  const uint8_t r = channel(color.red);
  const uint8_t g = channel(color.green);
  const uint8_t b = channel(color.blue);
  char buffer[8];
  auto doubled = [](uint8_t c) { return (c >> 4) == (c & 0xF); };
  if (doubled(r) && doubled(g) && doubled(b)) {
    std::snprintf(buffer, sizeof(buffer), "#%1X%1X%1X", r & 0xF, g & 0xF, b & 0xF);
  } else {
    std::snprintf(buffer, sizeof(buffer), "#%02X%02X%02X", r, g, b);
  }
  return buffer;
}

}  // namespace vexa
