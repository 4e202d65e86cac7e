#include "vexa/src/svg/svg_path_data.h"

#include <cmath>

#include "vexa/src/core/quad_path_iterator.h"
#include "vexa/src/svg/svg_number.h"

namespace vexa {
namespace {

bool IsWhitespace(char c) {
  return c >= 1 && c <= 32;
}

// Reads a point, made absolute for a relative command.
const char* ReadPoint(const char* text, bool relative, const Point& current, Point* point) {
  float values[2];
  text = SVGParseNumbers(text, values, 2);
  if (text == nullptr) return nullptr;
  *point = {values[0], values[1]};
  if (relative) *point = *point + current;
  return text;
}

// Reads count points with separators between them.
const char* ReadPoints(const char* text, bool relative, const Point& current, Point* points, int count) {
  for (int i = 0; i < count; ++i) {
    if (i > 0) text = SVGSkipSeparators(text);
    text = ReadPoint(text, relative, current, &points[i]);
    if (text == nullptr) return nullptr;
  }
  return text;
}

// Whether every point of the path is finite (an arc of huge radii can overflow).
bool AllPointsFinite(const Path& path) {
  for (PathIterator iter(path); !iter.done(); iter.next()) {
    int count = 0;
    switch (iter.verb()) {
      case PathVerb::Move:
        count = 1;
        break;
      case PathVerb::Line:
        count = 2;
        break;
      case PathVerb::Quad:
        count = 3;
        break;
      case PathVerb::Conic:
        if (!std::isfinite(iter.conicWeight())) return false;
        count = 3;
        break;
      case PathVerb::Cubic:
        count = 4;
        break;
      default:
        break;
    }
    for (int i = 0; i < count; ++i) {
      if (!std::isfinite(iter.points()[i].x) || !std::isfinite(iter.points()[i].y)) return false;
    }
  }
  return true;
}

// An arc flag: optional separators, then one "0" or "1".
const char* ReadFlag(const char* text, bool* flag) {
  text = SVGSkipSeparators(text);
  if (*text != '0' && *text != '1') return nullptr;
  *flag = *text == '1';
  return text + 1;
}

}  // namespace

std::shared_ptr<Path> SVGPathData::Parse(const std::string& source) {
  auto path = std::make_shared<Path>();
  const char* text = source.c_str();
  const char* end = text + source.size();
  Point current = {0, 0};
  Point subpathStart = {0, 0};
  Point lastControl = {0, 0};
  char previous = 0;
  bool relative = false;
  bool first = true;
  while (true) {
    while (IsWhitespace(*text)) ++text;
    // An embedded NUL ends the data like the end of the text.
    if (text >= end || *text == 0) return AllPointsFinite(*path) ? path : nullptr;
    char command = 0;
    const char c = *text;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (previous == 0 || previous == 'Z') return nullptr;
      command = previous == 'M' ? 'L' : previous;
    } else if (c == ',' || c == ';') {
      text = SVGSkipSeparators(text);
      if (previous == 0 || previous == 'Z') return nullptr;
      command = previous == 'M' ? 'L' : previous;
    } else {
      relative = c >= 'a' && c <= 'z';
      command = relative ? static_cast<char>(c - 'a' + 'A') : c;
      text = SVGSkipSeparators(text + 1);
    }
    Point points[3];
    switch (command) {
      case 'M':
        text = ReadPoint(text, relative, current, &points[0]);
        if (text == nullptr) return nullptr;
        path->moveTo(points[0]);
        current = subpathStart = points[0];
        break;
      case 'L':
        text = ReadPoint(text, relative, current, &points[0]);
        if (text == nullptr) return nullptr;
        path->lineTo(points[0]);
        current = points[0];
        break;
      case 'H':
      case 'V': {
        float value = 0;
        text = SVGParseNumber(text, &value);
        if (text == nullptr) return nullptr;
        text = SVGSkipSeparators(text);
        if (command == 'H') {
          current.x = relative ? current.x + value : value;
        } else {
          current.y = relative ? current.y + value : value;
        }
        path->lineTo(current);
        break;
      }
      case 'C':
        text = ReadPoints(text, relative, current, points, 3);
        if (text == nullptr) return nullptr;
        path->cubicTo(points[0], points[1], points[2]);
        lastControl = points[1];
        current = points[2];
        break;
      case 'S': {
        text = ReadPoints(text, relative, current, &points[1], 2);
        if (text == nullptr) return nullptr;
        points[0] = previous == 'C' || previous == 'S' ? current * 2 - lastControl : current;
        path->cubicTo(points[0], points[1], points[2]);
        lastControl = points[1];
        current = points[2];
        break;
      }
      case 'Q':
        text = ReadPoints(text, relative, current, points, 2);
        if (text == nullptr) return nullptr;
        path->quadTo(points[0], points[1]);
        lastControl = points[0];
        current = points[1];
        break;
      case 'T':
        text = ReadPoint(text, relative, current, &points[1]);
        if (text == nullptr) return nullptr;
        points[0] = previous == 'Q' || previous == 'T' ? current * 2 - lastControl : current;
        path->quadTo(points[0], points[1]);
        lastControl = points[0];
        current = points[1];
        break;
      case 'A': {
        float radii[2];
        float rotation = 0;
        bool largeArc = false;
        bool sweep = false;
        text = SVGParseNumbers(text, radii, 2);
        if (text == nullptr) return nullptr;
        text = SVGParseNumber(SVGSkipSeparators(text), &rotation);
        if (text == nullptr) return nullptr;
        text = ReadFlag(text, &largeArc);
        if (text == nullptr) return nullptr;
        text = ReadFlag(text, &sweep);
        if (text == nullptr) return nullptr;
        text = ReadPoint(SVGSkipSeparators(text), relative, current, &points[0]);
        if (text == nullptr) return nullptr;
        path->arcTo(radii[0], radii[1], rotation, largeArc ? 1 : 0, !sweep, points[0]);
        Point last = {0, 0};
        path->getLastPoint(&last);
        current = last;
        break;
      }
      case 'Z':
        path->close();
        current = subpathStart;
        break;
      default:
        return nullptr;
    }
    if (first && command != 'M') subpathStart = current;
    first = false;
    previous = command;
  }
}

std::string SVGPathData::Write(const Path& path, SVGPathEncoding encoding) {
  const bool relative = encoding == SVGPathEncoding::Relative;
  std::string text;
  Point base = {0, 0};
  Point contourStart = {0, 0};
  Point last = {0, 0};
  auto append = [&](char letter, const Point* points, int count) {
    text += relative ? static_cast<char>(letter - 'A' + 'a') : letter;
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += ' ';
      text += SVGNumberToString(points[i].x - base.x);
      text += ',';
      text += SVGNumberToString(points[i].y - base.y);
    }
    last = points[count - 1];
    if (relative) base = last;
  };
  for (QuadPathIterator iter(path); !iter.done(); iter.next()) {
    const Point* pts = iter.points();
    switch (iter.verb()) {
      case PathVerb::Move:
        append('M', pts, 1);
        contourStart = pts[0];
        break;
      case PathVerb::Line:
        append('L', pts + 1, 1);
        break;
      case PathVerb::Quad:
        append('Q', pts + 1, 2);
        break;
      case PathVerb::Cubic:
        append('C', pts + 1, 3);
        break;
      case PathVerb::Close:
        // A contour that does not end where it began gets its closing line written out.
        if (!(last == contourStart)) append('L', &contourStart, 1);
        text += 'Z';
        last = contourStart;
        break;
      default:
        break;
    }
  }
  return text;
}

}  // namespace vexa
