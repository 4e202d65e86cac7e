#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vexa/src/core/rect.h"

namespace vexa {

class Stream;

// One element of SVG markup as written: its tag, its attributes in document order and its
// children. Character data between elements is kept as children with an empty tag and the data
// in `text`, so the order of text and elements is preserved.
struct SVGElement {
  std::string tag;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<std::shared_ptr<SVGElement>> children;
  std::string text;

  bool isText() const { return tag.empty(); }
  // The last value written for the attribute; null when absent.
  const std::string* attribute(const std::string& name) const;
};

// A length of the root element: a number with its unit (1 plain or a unit of measure, 2 a
// percentage).
struct SVGRootLength {
  float value = 100;
  int32_t unit = 2;
};

// The root `svg` element's sizing attributes.
struct SVGRoot {
  float x = 0;
  float y = 0;
  SVGRootLength width;
  SVGRootLength height;
  std::optional<Rect> viewBox;  // left, top, right, bottom
};

// SVG markup read into its element tree, with the table from element id to element.
class SVGDocument {
 public:
  // Deeper elements than this are left out with their subtrees.
  static constexpr int kMaxDepth = 256;

  // Parses the markup; null when the XML is malformed or the root element is not `svg`. The text
  // shaper and resource provider of the reader are not used by this reader and may be null.
  static std::shared_ptr<SVGDocument> Make(const std::string& markup, const void* shaper = nullptr,
                                           const void* resources = nullptr);
  static std::shared_ptr<SVGDocument> Make(Stream& stream, const void* shaper = nullptr,
                                           const void* resources = nullptr);

  const std::shared_ptr<SVGElement>& root() const { return root_; }
  const SVGRoot& rootAttributes() const { return rootAttributes_; }
  const std::unordered_map<std::string, std::shared_ptr<SVGElement>>& idTable() const { return ids_; }
  std::shared_ptr<SVGElement> findById(const std::string& id) const;

  ~SVGDocument();

 private:
  std::shared_ptr<SVGElement> root_;
  SVGRoot rootAttributes_;
  std::unordered_map<std::string, std::shared_ptr<SVGElement>> ids_;
};

}  // namespace vexa
