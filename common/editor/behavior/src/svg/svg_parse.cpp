#include "behavior/src/svg/svg_parse.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <unordered_map>

#include "behavior/src/svg/svg_markup.h"
#include "vexa/src/svg/svg_document.h"
#include "vexa/src/svg/svg_named_color.h"
#include "vexa/src/svg/svg_number.h"
#include "vexa/src/svg/svg_path_data.h"

namespace behavior::svg_parse {

GroupNode::~GroupNode() = default;

namespace {

constexpr float kPi = 3.14159265358979323846f;

using Element = vexa::SVGElement;
using ElementPtr = std::shared_ptr<Element>;
using Style = std::unordered_map<std::string, std::string>;

constexpr float kUnitsPerInch = 90.0f;
// How many paint servers, clip paths and masks may reference one another in a chain.
constexpr size_t kMaxReferenceChain = 32;

const std::set<std::string>& inheritedProperties() {
  static const std::set<std::string> kNames{"fill",
                                            "fill-opacity",
                                            "fill-rule",
                                            "stroke",
                                            "stroke-opacity",
                                            "stroke-width",
                                            "stroke-linecap",
                                            "stroke-linejoin",
                                            "stroke-miterlimit",
                                            "stroke-dasharray",
                                            "stroke-dashoffset",
                                            "font-family",
                                            "font-size",
                                            "font-weight",
                                            "text-anchor",
                                            "color",
                                            "clip-rule",
                                            "visibility",
                                            "font-style"};
  return kNames;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The element's own properties: its attributes, then its style declarations over them.
Style ownStyle(const Element& e) {
  Style style;
  for (const auto& [name, value] : e.attributes) style[name] = value;
  if (const std::string* text = e.attribute("style")) {
    size_t start = 0;
    while (start < text->size()) {
      size_t end = text->find(';', start);
      if (end == std::string::npos) end = text->size();
      std::string piece = text->substr(start, end - start);
      size_t colon = piece.find(':');
      if (colon != std::string::npos) {
        std::string name = svg_markup::trim(piece.substr(0, colon));
        if (!name.empty()) style[name] = svg_markup::trim(piece.substr(colon + 1));
      }
      start = end + 1;
    }
  }
  return style;
}

// Inheritable properties pass down where the child has none of its own.
Style computedStyle(const Element& e, const Style& parent) {
  Style style = ownStyle(e);
  for (const auto& [name, value] : parent) {
    if (inheritedProperties().count(name) && !style.count(name)) style[name] = value;
  }
  for (auto it = style.begin(); it != style.end();) {
    // "inherit" takes the parent's value, or none.
    if (svg_markup::trim(it->second) == "inherit") {
      auto p = parent.find(it->first);
      if (p == parent.end()) {
        it = style.erase(it);
        continue;
      }
      it->second = p->second;
    }
    ++it;
  }
  return style;
}

const std::string* find(const Style& style, const char* name) {
  auto it = style.find(name);
  return it == style.end() ? nullptr : &it->second;
}

bool finite(float v) {
  return std::isfinite(v);
}

// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", "rgb(...)", "rgba(...)" or a colour keyword.
bool parseColor(const std::string& raw, Rgba& out) {
  std::string text = svg_markup::trim(raw);
  if (text.empty()) return false;
  if (text[0] == '#') {
    std::string d = text.substr(1);
    for (char c : d) {
      if (svg_markup::hexValue(c) < 0) return false;
    }
    auto pair = [&](size_t i) {
      return float(svg_markup::hexValue(d[i]) * 16 + svg_markup::hexValue(d[i + 1])) / 255.0f;
    };
    auto single = [&](size_t i) { return float(svg_markup::hexValue(d[i]) * 17) / 255.0f; };
    if (d.size() == 3 || d.size() == 4) {
      out = {single(0), single(1), single(2), d.size() == 4 ? single(3) : 1.0f};
      return true;
    }
    if (d.size() == 6 || d.size() == 8) {
      out = {pair(0), pair(2), pair(4), d.size() == 8 ? pair(6) : 1.0f};
      return true;
    }
    return false;
  }
  std::string l = lower(text);
  if (l.rfind("rgb", 0) == 0) {
    size_t open = l.find('('), close = l.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    const char* p = text.c_str() + open + 1;
    float v[4] = {0, 0, 0, 1};
    int count = 0;
    while (count < 4) {
      p = vexa::SVGSkipSeparators(p);
      if (*p == '/') p = vexa::SVGSkipSeparators(p + 1);
      float number = 0;
      const char* end = vexa::SVGParseNumber(p, &number);
      if (!end) break;
      if (*end == '%') {
        number = count < 3 ? number * 255.0f / 100.0f : number / 100.0f;
        ++end;
      }
      v[count++] = number;
      p = end;
    }
    if (count < 3) return false;
    out = {std::clamp(v[0] / 255.0f, 0.0f, 1.0f), std::clamp(v[1] / 255.0f, 0.0f, 1.0f),
           std::clamp(v[2] / 255.0f, 0.0f, 1.0f), std::clamp(v[3], 0.0f, 1.0f)};
    return true;
  }
  vexa::Color named;
  const char* end = vexa::FindNamedColor(l.c_str(), &named);
  if (end && *end == 0) {
    out = {named.red, named.green, named.blue, 1};
    return true;
  }
  return false;
}

// The id a "url(#id)" reference names; empty when the text is not such a reference.
std::string referenceId(const std::string& value) {
  std::string t = svg_markup::trim(value);
  if (t.rfind("url(", 0) != 0) return {};
  size_t close = t.find(')');
  if (close == std::string::npos) return {};
  std::string inner = svg_markup::trim(t.substr(4, close - 4));
  if (inner.size() >= 2 && (inner.front() == '"' || inner.front() == '\'') && inner.back() == inner.front())
    inner = inner.substr(1, inner.size() - 2);
  if (inner.empty() || inner[0] != '#') return {};
  return inner.substr(1);
}

std::string hrefOf(const Element& e) {
  if (const std::string* h = e.attribute("href")) return *h;
  if (const std::string* h = e.attribute("xlink:href")) return *h;
  return {};
}

// An image reference of the form: 40 hexadecimal digits, "||", one to three decimal digits.
bool parseImageReference(const std::string& href, std::string& hash, int32_t& index) {
  if (href.size() < 43 || href.size() > 45) return false;
  for (size_t i = 0; i < 40; ++i) {
    if (svg_markup::hexValue(href[i]) < 0) return false;
  }
  if (href[40] != '|' || href[41] != '|') return false;
  int32_t n = 0;
  for (size_t i = 42; i < href.size(); ++i) {
    if (href[i] < '0' || href[i] > '9') return false;
    n = n * 10 + (href[i] - '0');
  }
  hash = href.substr(0, 40);
  index = n;
  return true;
}

class Parser {
 public:
  explicit Parser(const vexa::SVGDocument& document) : document_(document) {
    const vexa::SVGRoot& root = document.rootAttributes();
    if (root.viewBox) {
      width_ = root.viewBox->right - root.viewBox->left;
      height_ = root.viewBox->bottom - root.viewBox->top;
    } else {
      width_ = root.width.value;
      height_ = root.height.value;
    }
  }

  std::vector<std::shared_ptr<Node>> parse() {
    std::vector<std::shared_ptr<Node>> out;
    const ElementPtr& root = document_.root();
    if (!root) return out;
    Style rootStyle = computedStyle(*root, Style());
    for (const ElementPtr& child : root->children) {
      if (std::shared_ptr<Node> node = convert(*child, rootStyle, Mode::kContent)) out.push_back(node);
    }
    return out;
  }

 private:
  enum class Mode { kContent, kMask, kClip };

  // A length: a number and an optional unit, percentages of the viewport along the axis (0 x,
  // 1 y, 2 the normalised diagonal).
  float length(const std::string* text, int axis, float fallback, float fontSize = 12) const {
    if (!text) return fallback;
    float value = 0;
    const char* end = vexa::SVGParseNumber(text->c_str(), &value);
    if (!end) return fallback;
    std::string unit = svg_markup::trim(end);
    if (unit.empty() || unit == "px") return value;
    if (unit == "%") {
      float reference = axis == 0   ? width_
                        : axis == 1 ? height_
                                    : std::sqrt((width_ * width_ + height_ * height_) / 2.0f);
      return value * reference / 100.0f;
    }
    if (unit == "pt") return value * kUnitsPerInch / 72.0f;
    if (unit == "pc") return value * kUnitsPerInch / 6.0f;
    if (unit == "in") return value * kUnitsPerInch;
    if (unit == "cm") return value * kUnitsPerInch / 2.54f;
    if (unit == "mm") return value * kUnitsPerInch / 25.4f;
    if (unit == "em") return value * fontSize;
    if (unit == "ex") return value * fontSize / 2.0f;
    return fallback;
  }

  float number(const std::string* text, float fallback) const {
    if (!text) return fallback;
    float value = 0;
    return vexa::SVGParseNumber(text->c_str(), &value) ? value : fallback;
  }

  static vexa::Matrix parseTransform(const std::string* text) {
    vexa::Matrix m = vexa::Matrix::I();
    if (!text) return m;
    const char* p = text->c_str();
    for (;;) {
      p = vexa::SVGSkipSeparators(p);
      if (!*p) break;
      const char* nameStart = p;
      while (std::isalpha(static_cast<unsigned char>(*p))) ++p;
      std::string name(nameStart, size_t(p - nameStart));
      p = vexa::SVGSkipSeparators(p);
      if (name.empty() || *p != '(') return vexa::Matrix::I();
      ++p;
      float v[6] = {0, 0, 0, 0, 0, 0};
      int count = 0;
      for (;;) {
        p = vexa::SVGSkipSeparators(p);
        if (*p == ')') break;
        if (count == 6) return vexa::Matrix::I();
        const char* end = vexa::SVGParseNumber(p, &v[count]);
        if (!end) return vexa::Matrix::I();
        ++count;
        p = end;
      }
      ++p;
      vexa::Matrix step = vexa::Matrix::I();
      if (name == "matrix" && count == 6) {
        step.setAll(v[0], v[2], v[4], v[1], v[3], v[5]);
      } else if (name == "translate" && (count == 1 || count == 2)) {
        step = vexa::Matrix::MakeTrans(v[0], count == 2 ? v[1] : 0);
      } else if (name == "scale" && (count == 1 || count == 2)) {
        step = vexa::Matrix::MakeScale(v[0], count == 2 ? v[1] : v[0]);
      } else if (name == "rotate" && (count == 1 || count == 3)) {
        if (count == 3) {
          step.setRotate(v[0], v[1], v[2]);
        } else {
          step.setRotate(v[0]);
        }
      } else if (name == "skewX" && count == 1) {
        step.setSkew(std::tan(v[0] * kPi / 180.0f), 0);
      } else if (name == "skewY" && count == 1) {
        step.setSkew(0, std::tan(v[0] * kPi / 180.0f));
      } else {
        return vexa::Matrix::I();
      }
      m.preConcat(step);
    }
    return m;
  }

  void readCommon(Node& node, const Style& own) const {
    node.transform = parseTransform(find(own, "transform"));
    node.opacity = std::clamp(number(find(own, "opacity"), 1.0f), 0.0f, 1.0f);
    if (const std::string* blend = find(own, "mix-blend-mode"))
      node.blendMode = blendModeOf(svg_markup::trim(*blend));
  }

  std::shared_ptr<Node> convert(const Element& e, const Style& parent, Mode mode) {
    if (e.isText()) return nullptr;
    const Style style = computedStyle(e, parent);
    const std::string& tag = e.tag;
    if (mode == Mode::kMask && tag != "circle" && tag != "ellipse" && tag != "line" && tag != "path" &&
        tag != "polygon" && tag != "polyline" && tag != "rect") {
      return nullptr;
    }
    if (const std::string* display = find(style, "display"); display && svg_markup::trim(*display) == "none")
      return nullptr;

    if (tag == "g") {
      auto group = std::make_shared<GroupNode>();
      readCommon(*group, style);
      for (const ElementPtr& child : e.children) {
        if (std::shared_ptr<Node> node = convert(*child, style, mode)) group->children.push_back(node);
      }
      if (mode == Mode::kContent) group->maskAndClip = maskAndClip(style);
      return group;
    }
    if (tag == "text") return convertText(e, style, mode);

    std::shared_ptr<ShapeNode> shape;
    vexa::Rect bounds = vexa::Rect::MakeEmpty();
    if (tag == "rect" || tag == "image") {
      auto rect = std::make_shared<RectNode>();
      rect->x = length(find(style, "x"), 0, 0);
      rect->y = length(find(style, "y"), 1, 0);
      rect->width = length(find(style, "width"), 0, 0);
      rect->height = length(find(style, "height"), 1, 0);
      bounds = vexa::Rect::MakeLTRB(rect->x, rect->y, rect->x + rect->width, rect->y + rect->height);
      if (tag == "image") {
        std::string hash;
        int32_t index = 0;
        if (!(rect->width > 0 && rect->height > 0) || !parseImageReference(hrefOf(e), hash, index))
          return nullptr;
        readCommon(*rect, style);
        rect->bounds = bounds;
        auto pattern = std::make_shared<ImagePattern>();
        pattern->layers.push_back({vexa::Matrix::I(), rect->width, rect->height, hash, index});
        rect->fill->pattern = pattern;
        if (mode == Mode::kContent) rect->maskAndClip = maskAndClip(style);
        return rect;
      }
      float rxValue = 0, ryValue = 0;
      const std::string* rx = find(style, "rx");
      const std::string* ry = find(style, "ry");
      bool hasRx = rx && vexa::SVGParseNumber(rx->c_str(), &rxValue);
      bool hasRy = ry && vexa::SVGParseNumber(ry->c_str(), &ryValue);
      if (hasRx) rect->rx = rxValue;
      if (hasRy) rect->ry = ryValue;
      if (hasRx && !hasRy) rect->ry = rxValue;
      if (hasRy && !hasRx) rect->rx = ryValue;
      shape = rect;
    } else if (tag == "circle" || tag == "ellipse") {
      auto ellipse = std::make_shared<EllipseNode>();
      ellipse->cx = length(find(style, "cx"), 0, 0);
      ellipse->cy = length(find(style, "cy"), 1, 0);
      if (tag == "circle") {
        ellipse->rx = ellipse->ry = length(find(style, "r"), 2, 0);
      } else if (find(style, "rx") && find(style, "ry")) {
        ellipse->rx = length(find(style, "rx"), 0, 0);
        ellipse->ry = length(find(style, "ry"), 1, 0);
      }
      bounds = vexa::Rect::MakeLTRB(ellipse->cx - ellipse->rx, ellipse->cy - ellipse->ry,
                                    ellipse->cx + ellipse->rx, ellipse->cy + ellipse->ry);
      shape = ellipse;
    } else if (tag == "line" || tag == "path" || tag == "polygon" || tag == "polyline") {
      auto path = std::make_shared<PathNode>();
      if (tag == "path") {
        const std::string* d = find(style, "d");
        std::shared_ptr<vexa::Path> parsed = vexa::SVGPathData::Parse(d ? *d : std::string());
        if (!parsed) return nullptr;
        path->path = parsed;
      } else if (tag == "line") {
        path->path->moveTo(length(find(style, "x1"), 0, 0), length(find(style, "y1"), 1, 0));
        path->path->lineTo(length(find(style, "x2"), 0, 0), length(find(style, "y2"), 1, 0));
      } else {
        const std::string* points = find(style, "points");
        std::vector<float> values;
        const char* p = points ? points->c_str() : "";
        for (;;) {
          p = vexa::SVGSkipSeparators(p);
          float v = 0;
          const char* end = vexa::SVGParseNumber(p, &v);
          if (!end) break;
          values.push_back(v);
          p = end;
        }
        if (values.size() < 2) return nullptr;
        path->path->moveTo(values[0], values[1]);
        for (size_t i = 2; i + 1 < values.size(); i += 2) path->path->lineTo(values[i], values[i + 1]);
        if (tag == "polygon") path->path->close();
      }
      const std::string* rule = find(style, "fill-rule");
      path->fillRule = rule && svg_markup::trim(*rule) == "evenodd" ? vexa::PathFillType::EvenOdd
                                                                    : vexa::PathFillType::Winding;
      path->path->setFillType(path->fillRule);
      bounds = path->path->getBounds();
      shape = path;
    } else {
      return nullptr;
    }
    readCommon(*shape, style);
    shape->bounds = bounds;
    readPaints(*shape, style, bounds);
    if (mode == Mode::kContent) shape->maskAndClip = maskAndClip(style);
    return shape;
  }

  // Fill, stroke and the stroke settings.
  void readPaints(ShapeNode& shape, const Style& style, const vexa::Rect& bounds) {
    const std::string* fill = find(style, "fill");
    shape.fill = fill ? paint(*fill, number(find(style, "fill-opacity"), 1.0f), style, bounds)
                      : std::make_shared<Paint>(Paint{std::make_shared<Rgba>(), nullptr, nullptr});
    const std::string* stroke = find(style, "stroke");
    if (!stroke) return;
    shape.stroke = paint(*stroke, number(find(style, "stroke-opacity"), 1.0f), style, bounds);
    shape.strokeWidth = length(find(style, "stroke-width"), 2, 1);
    if (const std::string* cap = find(style, "stroke-linecap")) {
      std::string c = svg_markup::trim(*cap);
      shape.strokeCap = c == "round" ? 1 : c == "square" ? 2 : 0;
    }
    if (const std::string* join = find(style, "stroke-linejoin")) {
      std::string j = svg_markup::trim(*join);
      shape.strokeJoin = j == "round" ? 1 : j == "bevel" ? 2 : 0;
    }
    shape.miterLimit = number(find(style, "stroke-miterlimit"), 4);
    if (const std::string* dashes = find(style, "stroke-dasharray");
        dashes && svg_markup::trim(*dashes) != "none") {
      const char* p = dashes->c_str();
      std::vector<float> values;
      bool valid = true;
      for (;;) {
        p = vexa::SVGSkipSeparators(p);
        if (!*p) break;
        float v = 0;
        const char* end = vexa::SVGParseNumber(p, &v);
        if (!end || v < 0) {
          valid = false;
          break;
        }
        // Lengths with a unit count by their number.
        while (*end && (std::isalpha(static_cast<unsigned char>(*end)) || *end == '%')) ++end;
        values.push_back(v);
        p = end;
      }
      if (valid && !values.empty()) {
        if (values.size() % 2) {
          std::vector<float> twice = values;
          twice.insert(twice.end(), values.begin(), values.end());
          values.swap(twice);
        }
        shape.dashes = values;
      }
    }
    shape.dashOffset = length(find(style, "stroke-dashoffset"), 2, 0);
  }

  std::shared_ptr<Paint> paint(const std::string& value, float opacity, const Style& style,
                               const vexa::Rect& bounds) {
    auto out = std::make_shared<Paint>();
    opacity = std::clamp(finite(opacity) ? opacity : 1.0f, 0.0f, 1.0f);
    std::string text = svg_markup::trim(value);
    if (text.empty() || text == "none" || text == "transparent") return out;
    std::string id = referenceId(text);
    if (!id.empty()) {
      ElementPtr target = document_.findById(id);
      if (!target) {
        out->color = std::make_shared<Rgba>(Rgba{0, 0, 0, opacity});
        return out;
      }
      if (target->tag == "linearGradient" || target->tag == "radialGradient") {
        out->gradient = gradient(*target, opacity, bounds);
      } else if (target->tag == "pattern") {
        out->pattern = pattern(*target, opacity);
      }
      return out;
    }
    Rgba color;
    if (lower(text) == "currentcolor") {
      const std::string* current = find(style, "color");
      if (!current || !parseColor(*current, color)) color = Rgba();
    } else if (!parseColor(text, color)) {
      return out;
    }
    color.a *= opacity;
    out->color = std::make_shared<Rgba>(color);
    return out;
  }

  // An image pattern: the first `image` child with a usable reference.
  std::shared_ptr<ImagePattern> pattern(const Element& e, float opacity) {
    for (const ElementPtr& child : e.children) {
      if (child->tag != "image") continue;
      std::string hash;
      int32_t index = 0;
      Style s = ownStyle(*child);
      float w = length(find(s, "width"), 0, 0), h = length(find(s, "height"), 1, 0);
      if (!(w > 0 && h > 0) || !parseImageReference(hrefOf(*child), hash, index)) continue;
      auto out = std::make_shared<ImagePattern>();
      out->layers.push_back({parseTransform(find(ownStyle(e), "patternTransform")), w, h, hash, index});
      out->opacity = opacity;
      return out;
    }
    return nullptr;
  }

  std::shared_ptr<Gradient> gradient(const Element& e, float opacity, const vexa::Rect& bounds) {
    // The element and the gradients it refers to, nearest first; attributes come from the first
    // that has them.
    std::vector<const Element*> chain{&e};
    while (chain.size() < kMaxReferenceChain) {
      std::string href = hrefOf(*chain.back());
      if (href.size() < 2 || href[0] != '#') break;
      ElementPtr next = document_.findById(href.substr(1));
      if (!next || std::find(chain.begin(), chain.end(), next.get()) != chain.end()) break;
      if (next->tag != "linearGradient" && next->tag != "radialGradient") break;
      chain.push_back(next.get());
    }
    auto attribute = [&](const char* name) -> const std::string* {
      for (const Element* g : chain) {
        if (const std::string* v = g->attribute(name)) return v;
      }
      return nullptr;
    };
    auto out = std::make_shared<Gradient>();
    out->type = e.tag == "radialGradient" ? 2 : 1;
    out->opacity = opacity;
    for (const Element* g : chain) {
      bool any = false;
      for (const ElementPtr& child : g->children) {
        if (child->tag != "stop") continue;
        any = true;
        Style s = ownStyle(*child);
        GradientStop stop;
        if (const std::string* offset = find(s, "offset")) {
          float v = 0;
          const char* end = vexa::SVGParseNumber(offset->c_str(), &v);
          if (end && *end == '%') v /= 100.0f;
          stop.offset = std::clamp(end ? v : 0.0f, 0.0f, 1.0f);
        }
        if (const std::string* color = find(s, "stop-color"); !color || !parseColor(*color, stop.color)) {
          stop.color = Rgba();
        }
        float stopOpacity = std::clamp(number(find(s, "stop-opacity"), 1.0f), 0.0f, 1.0f);
        stop.color.a *= stopOpacity;
        out->stops.push_back(stop);
      }
      if (any) break;
    }
    const std::string* units = attribute("gradientUnits");
    const bool boxUnits = !units || svg_markup::trim(*units) != "userSpaceOnUse";
    // A coordinate: a fraction of the box (a percentage divided by 100) or a user-space length.
    auto coordinate = [&](const char* name, int axis, float fallback) {
      const std::string* v = attribute(name);
      if (!v) return boxUnits ? fallback : fallback * (axis == 0 ? width_ : axis == 1 ? height_ : 1.0f);
      if (boxUnits) {
        float n = 0;
        const char* end = vexa::SVGParseNumber(v->c_str(), &n);
        if (!end) return fallback;
        return *end == '%' ? n / 100.0f : n;
      }
      return length(v, axis, fallback);
    };
    vexa::Matrix geometry = vexa::Matrix::I();
    if (out->type == 1) {
      float x1 = coordinate("x1", 0, 0), y1 = coordinate("y1", 1, 0);
      float x2 = coordinate("x2", 0, 1), y2 = coordinate("y2", 1, 0);
      float dx = x2 - x1, dy = y2 - y1;
      geometry.setAll(dx, -dy, x1, dy, dx, y1);
    } else {
      float cx = coordinate("cx", 0, 0.5f), cy = coordinate("cy", 1, 0.5f);
      float r = boxUnits ? coordinate("r", 2, 0.5f)
                         : length(attribute("r"), 2,
                                  0.5f * std::sqrt((width_ * width_ + height_ * height_) / 2.0f));
      geometry.setAll(r, 0, cx, 0, r, cy);
    }
    vexa::Matrix m = vexa::Matrix::I();
    if (boxUnits)
      m.setAll(bounds.right - bounds.left, 0, bounds.left, 0, bounds.bottom - bounds.top, bounds.top);
    m.preConcat(parseTransform(attribute("gradientTransform")));
    m.preConcat(geometry);
    out->transform = m;
    return out;
  }

  // The element's mask and clip path, looked up by reference.
  std::shared_ptr<MaskAndClip> maskAndClip(const Style& style) {
    const std::string* maskRef = find(style, "mask");
    const std::string* clipRef = find(style, "clip-path");
    if (!maskRef && !clipRef) return nullptr;
    auto out = std::make_shared<MaskAndClip>();
    if (maskRef) {
      ElementPtr target = document_.findById(referenceId(*maskRef));
      if (target && target->tag == "mask" && enter(target.get())) {
        auto mask = std::make_shared<MaskNode>();
        Style s = computedStyle(*target, Style());
        const std::string* type = find(s, "mask-type");
        mask->maskType = type && svg_markup::trim(*type) == "alpha" ? 0 : 2;
        for (const ElementPtr& child : target->children) {
          if (std::shared_ptr<Node> node = convert(*child, s, Mode::kMask)) mask->children.push_back(node);
        }
        leave(target.get());
        out->mask = mask;
      }
    }
    if (clipRef) {
      ElementPtr target = document_.findById(referenceId(*clipRef));
      if (target && target->tag == "clipPath" && enter(target.get())) {
        auto clip = std::make_shared<GroupNode>();
        Style s = computedStyle(*target, Style());
        for (const ElementPtr& child : target->children) {
          if (std::shared_ptr<Node> node = convert(*child, s, Mode::kClip)) clip->children.push_back(node);
        }
        leave(target.get());
        solidifyClip(*clip);
        out->clip = clip;
      }
    }
    return out;
  }

  // Clip content draws as an opaque outline: unfilled shapes get a black fill, strokes go, and
  // paths close their open contours.
  static void solidifyClip(GroupNode& group) {
    for (const std::shared_ptr<Node>& child : group.children) {
      if (child->kind == kGroup) {
        solidifyClip(static_cast<GroupNode&>(*child));
      } else if (child->kind == kRect || child->kind == kEllipse || child->kind == kPath) {
        auto& shape = static_cast<ShapeNode&>(*child);
        if (shape.fill->empty())
          shape.fill = std::make_shared<Paint>(Paint{std::make_shared<Rgba>(), nullptr, nullptr});
        shape.stroke = std::make_shared<Paint>();
        if (child->kind == kPath) static_cast<PathNode&>(*child).closeContours = true;
      }
    }
  }

  // A clip path or mask that is being converted is not entered again (a reference cycle).
  bool enter(const Element* e) {
    if (active_.size() >= kMaxReferenceChain || !active_.insert(e).second) return false;
    return true;
  }
  void leave(const Element* e) { active_.erase(e); }

  std::shared_ptr<Node> convertText(const Element& e, const Style& style, Mode mode) {
    auto text = std::make_shared<TextNode>();
    readCommon(*text, style);
    text->blendMode = 0;
    text->fontSize = length(find(style, "font-size"), 1, 12);
    if (!(text->fontSize > 0) || !finite(text->fontSize)) text->fontSize = 12;
    if (const std::string* family = find(style, "font-family")) {
      std::string first = svg_markup::trim(family->substr(0, family->find(',')));
      if (first.size() >= 2 && (first.front() == '"' || first.front() == '\'') &&
          first.back() == first.front())
        first = svg_markup::trim(first.substr(1, first.size() - 2));
      static const std::set<std::string> kGeneric{"serif",   "sans-serif", "monospace", "cursive",
                                                  "fantasy", "system-ui",  "default"};
      if (!kGeneric.count(lower(first))) text->fontFamily = first;
    }
    if (const std::string* anchor = find(style, "text-anchor")) {
      std::string a = svg_markup::trim(*anchor);
      text->textAnchor = a == "middle" ? 1 : a == "end" ? 2 : 0;
    }
    if (const std::string* weight = find(style, "font-weight")) {
      std::string w = svg_markup::trim(*weight);
      float n = 0;
      text->bold = w == "bold" || w == "bolder" || (vexa::SVGParseNumber(w.c_str(), &n) && n >= 600) ? 1 : 0;
    }
    float x = 0, y = 0;
    if (const std::string* xs = find(style, "x")) vexa::SVGParseNumber(xs->c_str(), &x);
    if (const std::string* ys = find(style, "y")) vexa::SVGParseNumber(ys->c_str(), &y);
    std::vector<float> baselines{y};
    std::vector<std::string> lines{std::string()};
    std::function<void(const Element&, int)> walk = [&](const Element& node, int depth) {
      for (const ElementPtr& child : node.children) {
        if (child->isText()) {
          lines.back() += child->text;
          continue;
        }
        if ((child->tag != "tspan" && child->tag != "textPath") || depth > 32) continue;
        if (const std::string* ty = child->attribute("y")) {
          float v = 0;
          if (vexa::SVGParseNumber(ty->c_str(), &v) && std::abs(v - baselines.back()) > 0.01f) {
            baselines.push_back(v);
            lines.emplace_back();
          }
        }
        walk(*child, depth + 1);
      }
    };
    walk(e, 0);
    for (std::string& line : lines) {
      // White space collapses to single spaces, trimmed at both ends.
      std::string collapsed;
      for (char c : line) {
        bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (space) {
          if (!collapsed.empty() && collapsed.back() != ' ') collapsed += ' ';
        } else {
          collapsed += c;
        }
      }
      text->lines.push_back(svg_markup::trim(collapsed));
    }
    if (baselines.size() >= 2 && baselines[1] - baselines[0] > 0 && text->fontSize > 0) {
      text->lineHeight = (baselines[1] - baselines[0]) / text->fontSize * 100.0f;
      text->lineHeightUnit = 1;
    }
    text->transform.preTranslate(x, y - text->fontSize);
    size_t n = 0;
    for (const std::string& line : text->lines) n += line.size() + 1;
    vexa::Rect bounds = vexa::Rect::MakeLTRB(0, 0, float(n) * text->fontSize * 0.6f, text->fontSize * 1.2f);
    text->bounds = bounds;
    readPaints(*text, style, bounds);
    (void)mode;
    return text;
  }

  const vexa::SVGDocument& document_;
  float width_ = 100;
  float height_ = 100;
  std::set<const Element*> active_;
};

}  // namespace

int32_t blendModeOf(const std::string& name) {
  static const std::unordered_map<std::string, int32_t> kModes{
      {"normal", 1},      {"darken", 2},      {"multiply", 3},    {"color-burn", 5},
      {"lighten", 6},     {"screen", 7},      {"color-dodge", 9}, {"overlay", 10},
      {"soft-light", 11}, {"hard-light", 12}, {"difference", 13}, {"exclusion", 14},
      {"hue", 15},        {"saturation", 16}, {"color", 17},      {"luminosity", 18}};
  auto it = kModes.find(name);
  return it == kModes.end() ? 0 : it->second;
}

std::vector<std::shared_ptr<Node>> collectNodes(const vexa::SVGDocument& document) {
  Parser parser(document);
  return parser.parse();
}

}  // namespace behavior::svg_parse
