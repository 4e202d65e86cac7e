#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace behavior {

// The first SVG document in arbitrary text, from "<svg" through the first "</svg>" after it (or,
// without one, through the first "/>"), under the name "Frame"; empty when there is none.
std::map<std::string, std::string> extractSvgFragment(const std::string& text);

// Rewrites, in every start tag, fill and stroke colours written with an alpha channel (#RRGGBBAA
// or #RGBA, as attributes or style declarations) into a six-digit colour plus a fill-opacity or
// stroke-opacity that carries the alpha. Works on bytes; markup it does not understand is copied
// unchanged.
std::string normaliseSvgColours(const std::string& markup);

namespace svg_markup {

using Declarations = std::vector<std::pair<std::string, std::string>>;

struct AlphaColour {
  std::string hex;  // six lower-case digits
  float alpha = 1;
};

// White space as the C locale's isspace knows it (space, tab, line feed, vertical tab, form feed,
// carriage return).
bool isSpace(char c);
// The text without white space at either end.
std::string trim(const std::string& s);
// The value of one hexadecimal digit (either case); -1 for any other byte.
int hexValue(char c);

std::string rewriteStartTag(const std::string& tag);
Declarations parseStyleDeclarations(const std::string& style);
std::string serialiseStyleDeclarations(const Declarations& declarations);
bool parseAlphaColour(const std::string& value, AlphaColour& out);
float parseOpacity(const std::string& text);
void setOpacityDeclaration(Declarations& declarations, const std::string& property, float factor);
std::string formatOpacity(float value);

}  // namespace svg_markup
}  // namespace behavior
