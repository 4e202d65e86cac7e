#include "behavior/src/svg/svg_markup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace behavior {
namespace svg_markup {
namespace {

struct Attribute {
  std::string name;
  std::string value;
  char quote = 0;
};

bool sameName(const std::string& a, const char* b) {
  size_t n = std::char_traits<char>::length(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

Attribute* findAttribute(std::vector<Attribute>& attributes, const char* name) {
  for (Attribute& a : attributes) {
    if (sameName(a.name, name)) return &a;
  }
  return nullptr;
}

void removeAttributes(std::vector<Attribute>& attributes, const char* name) {
  attributes.erase(std::remove_if(attributes.begin(), attributes.end(),
                                  [&](const Attribute& a) { return sameName(a.name, name); }),
                   attributes.end());
}

const char* opacityNameFor(const std::string& property) {
  return sameName(property, "fill") ? "fill-opacity" : "stroke-opacity";
}

}  // namespace

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && isSpace(s[b])) ++b;
  while (e > b && isSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Declarations parseStyleDeclarations(const std::string& style) {
  Declarations out;
  size_t start = 0;
  while (start <= style.size()) {
    size_t end = style.find(';', start);
    if (end == std::string::npos) end = style.size();
    std::string piece = style.substr(start, end - start);
    size_t colon = piece.find(':');
    if (colon != std::string::npos) {
      std::string property = trim(piece.substr(0, colon));
      std::string value = trim(piece.substr(colon + 1));
      if (!property.empty()) out.emplace_back(std::move(property), std::move(value));
    }
    start = end + 1;
  }
  return out;
}

std::string serialiseStyleDeclarations(const Declarations& declarations) {
  std::string out;
  for (size_t i = 0; i < declarations.size(); ++i) {
    if (i) out += ';';
    out += declarations[i].first + ":" + declarations[i].second;
  }
  return out;
}

bool parseAlphaColour(const std::string& value, AlphaColour& out) {
  std::string digits = !value.empty() && value[0] == '#' ? value.substr(1) : value;
  if (digits.size() != 8 && digits.size() != 4) return false;
  for (char c : digits) {
    if (hexValue(c) < 0) return false;
  }
  std::string hex;
  int alpha = 0;
  if (digits.size() == 8) {
    hex = digits.substr(0, 6);
    alpha = hexValue(digits[6]) * 16 + hexValue(digits[7]);
  } else {
    for (int i = 0; i < 3; ++i) hex += std::string(2, digits[i]);
    alpha = hexValue(digits[3]) * 17;
  }
  for (char& c : hex) c = char(std::tolower(static_cast<unsigned char>(c)));
  out.hex = hex;
  out.alpha = float(alpha) / 255.0f;
  return true;
}

float parseOpacity(const std::string& text) {
  const char* begin = text.c_str();
  // Only a plain decimal number counts: sign, digits, fraction, exponent.
  const char* p = begin;
  if (*p == '+' || *p == '-') ++p;
  bool digits = false;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p, digits = true;
  if (*p == '.') {
    ++p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p, digits = true;
  }
  if (!digits) return 1.0f;
  return std::strtof(std::string(begin, size_t(p - begin)).c_str(), nullptr);
}

std::string formatOpacity(float value) {
  if (!(value >= 0)) value = 0;  // NaN counts as 0
  if (value > 1) value = 1;
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%.6f", double(value));
  std::string out = buffer;
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out.empty() ? "0" : out;
}

void setOpacityDeclaration(Declarations& declarations, const std::string& property, float factor) {
  for (auto& d : declarations) {
    if (sameName(d.first, property.c_str())) {
      d.second = formatOpacity(factor * parseOpacity(d.second));
      return;
    }
  }
  declarations.emplace_back(property, formatOpacity(factor));
}

std::string rewriteStartTag(const std::string& tag) {
  const size_t n = tag.size();
  if (n < 3 || tag[0] != '<' || tag[n - 1] != '>') return tag;
  size_t i = 1;
  while (i < n && isSpace(tag[i])) ++i;
  size_t nameStart = i;
  while (i < n && !isSpace(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;
  std::string element = tag.substr(nameStart, i - nameStart);
  if (element.empty() || element[0] == '!' || element[0] == '/' || element[0] == '?') return tag;

  std::vector<Attribute> attributes;
  bool selfClosing = false;
  while (i < n && tag[i] != '>') {
    if (isSpace(tag[i])) {
      ++i;
      continue;
    }
    if (tag[i] == '/') {
      selfClosing = true;
      ++i;
      continue;
    }
    Attribute a;
    size_t s = i;
    while (i < n && tag[i] != '=' && !isSpace(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;
    a.name = tag.substr(s, i - s);
    while (i < n && isSpace(tag[i])) ++i;
    if (i >= n || tag[i] != '=') {
      a.quote = '"';
      attributes.push_back(std::move(a));
      continue;
    }
    ++i;
    while (i < n && isSpace(tag[i])) ++i;
    if (i < n && (tag[i] == '"' || tag[i] == '\'')) {
      a.quote = tag[i];
      size_t close = tag.find(a.quote, i + 1);
      if (close == std::string::npos) close = n;
      a.value = tag.substr(i + 1, close - i - 1);
      i = close < n ? close + 1 : n;
    } else {
      size_t v = i;
      while (i < n && !isSpace(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;
      a.value = tag.substr(v, i - v);
    }
    attributes.push_back(std::move(a));
  }

  bool modified = false;
  // Style declarations.
  if (Attribute* style = findAttribute(attributes, "style")) {
    Declarations declarations = parseStyleDeclarations(style->value);
    std::vector<std::pair<std::string, float>> work;
    for (auto& d : declarations) {
      AlphaColour colour;
      if ((sameName(d.first, "fill") || sameName(d.first, "stroke")) && parseAlphaColour(d.second, colour)) {
        d.second = "#" + colour.hex;
        work.emplace_back(opacityNameFor(d.first), colour.alpha);
      }
    }
    for (const auto& [name, alpha] : work) setOpacityDeclaration(declarations, name, alpha);
    std::string serialised = serialiseStyleDeclarations(declarations);
    if (serialised != style->value) {
      style->value = serialised;
      modified = true;
    }
  }
  // Opacity attributes beside a style that sets the same property merge into it.
  for (const char* name : {"fill-opacity", "stroke-opacity"}) {
    Attribute* style = findAttribute(attributes, "style");
    Attribute* attribute = findAttribute(attributes, name);
    if (!style || !attribute) continue;
    Declarations declarations = parseStyleDeclarations(style->value);
    bool present = std::any_of(declarations.begin(), declarations.end(),
                               [&](const auto& d) { return sameName(d.first, name); });
    if (!present) continue;
    setOpacityDeclaration(declarations, name, parseOpacity(attribute->value));
    style->value = serialiseStyleDeclarations(declarations);
    removeAttributes(attributes, name);
    modified = true;
  }
  // Colour attributes.
  std::vector<std::pair<std::string, float>> work;
  char quote = '"';
  for (Attribute& a : attributes) {
    AlphaColour colour;
    if ((sameName(a.name, "fill") || sameName(a.name, "stroke")) && parseAlphaColour(a.value, colour)) {
      a.value = "#" + colour.hex;
      if (a.quote) quote = a.quote;
      work.emplace_back(opacityNameFor(a.name), colour.alpha);
      modified = true;
    }
  }
  for (const auto& [name, factor] : work) {
    float alpha = factor;
    if (Attribute* style = findAttribute(attributes, "style")) {
      Declarations declarations = parseStyleDeclarations(style->value);
      if (Attribute* existing = findAttribute(attributes, name.c_str())) {
        alpha *= parseOpacity(existing->value);
        removeAttributes(attributes, name.c_str());
      }
      style = findAttribute(attributes, "style");
      setOpacityDeclaration(declarations, name, alpha);
      style->value = serialiseStyleDeclarations(declarations);
    } else if (Attribute* existing = findAttribute(attributes, name.c_str())) {
      existing->value = formatOpacity(alpha * parseOpacity(existing->value));
    } else {
      attributes.push_back({name, formatOpacity(alpha), quote});
    }
  }
  if (!modified) return tag;

  std::string out = "<" + element;
  for (const Attribute& a : attributes) {
    out += " " + a.name + "=";
    if (a.quote) {
      out += a.quote + a.value + a.quote;
    } else {
      out += a.value;
    }
  }
  if (selfClosing) out += " /";
  out += ">";
  return out;
}

}  // namespace svg_markup

std::map<std::string, std::string> extractSvgFragment(const std::string& text) {
  std::map<std::string, std::string> out;
  if (text.size() < 4) return out;
  size_t start = text.find("<svg");
  if (start == std::string::npos) return out;
  size_t end = text.find("</svg>", start);
  if (end != std::string::npos) {
    end += 6;
  } else {
    end = text.find("/>", start);
    if (end == std::string::npos) return out;
    end += 2;
  }
  out.emplace("Frame", text.substr(start, end - start));
  return out;
}

std::string normaliseSvgColours(const std::string& markup) {
  if (markup.find('#') == std::string::npos) return markup;
  std::string out;
  out.reserve(markup.size() + 64);
  const size_t n = markup.size();
  size_t i = 0;
  while (i < n) {
    char c = markup[i];
    if (c != '<') {
      out += c;
      ++i;
      continue;
    }
    if (markup.compare(i, 4, "<!--") == 0) {
      size_t end = markup.find("-->", i + 4);
      if (end == std::string::npos) {
        out.append(markup, i, std::string::npos);
        break;
      }
      out.append(markup, i, end + 3 - i);
      i = end + 3;
      continue;
    }
    if (i + 1 == n) {
      out += c;
      break;
    }
    char next = markup[i + 1];
    if (next == '!' || next == '/' || next == '?') {
      size_t end = markup.find('>', i + 1);
      if (end == std::string::npos) {
        out.append(markup, i, std::string::npos);
        break;
      }
      out.append(markup, i, end + 1 - i);
      i = end + 1;
      continue;
    }
    size_t j = i + 1;
    char quote = 0;
    for (; j < n; ++j) {
      char d = markup[j];
      if (quote) {
        if (d == quote) quote = 0;
      } else if (d == '"' || d == '\'') {
        quote = d;
      } else if (d == '>') {
        break;
      }
    }
    if (j >= n) {
      out.append(markup, i, std::string::npos);
      break;
    }
    out += svg_markup::rewriteStartTag(markup.substr(i, j + 1 - i));
    i = j + 1;
  }
  return out;
}

}  // namespace behavior
