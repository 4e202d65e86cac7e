#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "entity/src/nodes/base_node.h"
#include "schema_gen/schema.h"

namespace dataproc {

// Two 64-bit lanes folded together; equal inputs give equal lanes.
struct HashLanes {
  uint64_t a = 0;
  uint64_t b = 0;

  void combine(uint64_t v);
  // A component: its tag, then its value.
  void component(uint32_t tag, uint64_t v) {
    combine(tag);
    combine(v);
  }
  // An absent component: its tag, then the absence marker.
  void absent(uint32_t tag);
  void floatComponent(uint32_t tag, float v);
  void stringComponent(uint32_t tag, const std::string& s);
  bool operator==(const HashLanes& o) const { return a == o.a && b == o.b; }
  bool operator!=(const HashLanes& o) const { return !(*this == o); }
};

// Typed reads of the typography fields of a text style (inherited values included); empty, 0 or
// 0.0 when a field is absent or no pools are published.
class TextStyleReader {
 public:
  explicit TextStyleReader(entity::PropertyReaderPtr fields) : fields_(std::move(fields)) {}

  std::shared_ptr<const Schema::Number> letterSpacing() const;
  std::shared_ptr<const Schema::Number> lineHeight() const;
  float fontSize() const;
  std::shared_ptr<const Schema::FontName> fontName() const;
  std::vector<std::shared_ptr<Schema::FontVariation>> fontVariations() const;
  uint32_t textCase() const;
  const entity::PropertyReaderPtr& fields() const { return fields_; }

 private:
  entity::PropertyReaderPtr fields_;
};

// The styles of one text: style id 0 is the text's own fields, every other id the entry of its
// text data's override table with that styleID laid over them.
class TextStyleTable {
 public:
  TextStyleTable(entity::PropertyReaderPtr base, std::shared_ptr<const Schema::TextData> textData);
  // The text node's own fields and text data.
  static TextStyleTable ofNode(const std::shared_ptr<entity::BaseNodeMixin>& node);

  // The reader of a style id; an id without entry reads the base fields.
  std::shared_ptr<TextStyleReader> readerFor(uint32_t styleId) const;
  // The override entry of a style id; null for 0 and for ids without entry.
  std::shared_ptr<const Schema::NodeChange> overrideFor(uint32_t styleId) const;
  bool hasOverrideTable() const { return hasTable_; }
  // The per-character style ids of the text data (empty without text data).
  const std::vector<uint32_t>& characterStyleIds() const { return characterStyleIds_; }

 private:
  entity::PropertyReaderPtr base_;
  bool hasTable_ = false;
  std::unordered_map<uint32_t, std::shared_ptr<const Schema::NodeChange>> overrides_;
  std::vector<uint32_t> characterStyleIds_;
  mutable std::unordered_map<uint32_t, std::shared_ptr<TextStyleReader>> readers_;
};

// Folds a text's styled runs into the two lane pairs of a text layout key: per run its style's
// 256-bit hash, its style id and its length.
class TextRunKeyBuilder {
 public:
  using StyleHash = std::array<uint64_t, 4>;

  TextRunKeyBuilder(const TextStyleTable& table, HashLanes k1, HashLanes k2)
      : table_(table), k1_(k1), k2_(k2) {}

  // The character walk: a character of another style than the current run closes it.
  void addCharacter(uint32_t styleId);
  // Closes the last run (nothing for an empty run).
  void finish();
  // Folds the current run (style id, length) and starts a new one.
  void addRun();

  StyleHash styleHash(uint32_t styleId);
  const HashLanes& k1() const { return k1_; }
  const HashLanes& k2() const { return k2_; }
  uint32_t runCount() const { return runCount_; }

 private:
  const TextStyleTable& table_;
  HashLanes k1_;
  HashLanes k2_;
  std::unordered_map<uint32_t, StyleHash> hashes_;
  uint32_t currentStyle_ = 0;
  uint32_t runLength_ = 0;
  uint32_t runCount_ = 0;
};

// The identity of a text style's typography at a font size: a style that uses a shared text
// style is identified by that style; percentages are taken as pixels of the font size; fields
// bound to variables do not count, their bindings do.
HashLanes text_style_fingerprint(const TextStyleReader& style, float fontSize);

}  // namespace dataproc
