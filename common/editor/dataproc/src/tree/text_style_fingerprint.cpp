#include "dataproc/src/tree/text_style_fingerprint.h"

#include <cstring>

#include "entity/src/handlers/value_hashes.h"
#include "entity/src/nodes/node_reads.h"
#include "entity/src/pools/entity_pools.h"
#include "motion/src/variable_consumption.h"

namespace dataproc {

namespace {

constexpr uint64_t kAbsent = 20;
constexpr uint32_t kPixels = 1;
constexpr uint32_t kPercent = 2;

constexpr uint32_t kHyperlinkField = 43;
constexpr uint32_t kFontNameField = 44;
constexpr uint32_t kFontSizeField = 45;
constexpr uint32_t kLetterSpacingField = 46;
constexpr uint32_t kLineHeightField = 47;
constexpr uint32_t kTextCaseField = 48;
constexpr uint32_t kTextDecorationField = 49;
constexpr uint32_t kTextDataField = 42;
constexpr uint32_t kStyleIdForFillField = 19;
constexpr uint32_t kFillPaintsField = 21;
constexpr uint32_t kStyleIdForTextField = 83;
constexpr uint32_t kStyleIdField = 88;
constexpr uint32_t kFontVariationsField = 178;
constexpr uint32_t kDetachOpticalSizeField = 208;

// Variable fields that bind typography.
constexpr uint32_t kBindsFamily = 28;
constexpr uint32_t kBindsStyle = 29;
constexpr uint32_t kBindsSize = 32;
constexpr uint32_t kBindsLetterSpacing = 34;
constexpr uint32_t kBindsLineHeight = 36;

// Component tags.
enum Tag : uint32_t {
  kTagTextStyle = 1,
  kTagLocalTypography,
  kTagLineHeight,
  kTagLetterSpacing,
  kTagFontSize,
  kTagFamily,
  kTagFontStyle,
  kTagPostscript,
  kTagVariations,
  kTagTextCase,
  kTagDecoration,
  kTagOpticalSize,
  kTagBindings,
  kTagHyperlink,
  kTagFillStyle,
  kTagFillPaints,
  kTagRun,
  kTagStyleId,
};

uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

uint64_t floatBits(float f) {
  if (f == 0.0f) return 0;
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

uint64_t fnv1a(const void* data, size_t size) {
  uint64_t h = 0xcbf29ce484222325ULL;
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ULL;
  }
  return h;
}

// The word of a field present among the fields (inherited values included), pools published.
bool wordOf(const entity::PropertyReaderPtr& fields, uint32_t field, uint32_t& word) {
  return entity::globalEntityPools() && fields && fields->has(field, true) && fields->getInto(field, word);
}

template <class T>
std::shared_ptr<const T> pooled(const entity::PropertyReaderPtr& fields, uint32_t field) {
  uint32_t word = 0;
  if (!wordOf(fields, field, word)) return nullptr;
  return entity::resolve<T>(*entity::globalEntityPools(), field, word);
}

template <class T>
std::vector<std::shared_ptr<T>> pooledList(const entity::PropertyReaderPtr& fields, uint32_t field) {
  uint32_t word = 0;
  if (!wordOf(fields, field, word)) return {};
  return entity::resolveList<T>(*entity::globalEntityPools(), field, word);
}

bool isEmptyRef(const Schema::StyleId& ref) {
  return !ref.guid() && !ref.assetRef();
}

// A reference that names a style: a GUID, or an asset reference with both strings.
bool resolves(const Schema::StyleId& ref) {
  if (ref.guid()) return true;
  auto asset = ref.assetRef();
  return asset && asset->assetKey() && !asset->assetKey()->empty() && asset->version() &&
         !asset->version()->empty();
}

uint64_t refHash(const Schema::StyleId& ref) {
  return entity::hashA(ref) ^ mix(entity::hashB(ref));
}

// A length in pixels at the font size: pixels as they are, percent of the font size, else
// `other`.
float pixelsOf(const Schema::Number& n, float fontSize, float other) {
  if (n.units() == kPixels) return n.value();
  if (n.units() == kPercent) return n.value() / 100.0f * fontSize;
  return other;
}

void numberComponent(HashLanes& h, uint32_t tag, const std::shared_ptr<const Schema::Number>& n) {
  if (!n) {
    h.absent(tag);
    return;
  }
  h.component(tag, n->units());
  h.combine(floatBits(n->value()));
}

// The typography components of a style hash.
void styleComponents(HashLanes& h, const TextStyleReader& style) {
  numberComponent(h, kTagLetterSpacing, style.letterSpacing());
  numberComponent(h, kTagLineHeight, style.lineHeight());
  h.floatComponent(kTagFontSize, style.fontSize());
  if (auto name = style.fontName()) {
    h.stringComponent(kTagFamily, name->family());
    h.stringComponent(kTagFontStyle, name->style());
    h.stringComponent(kTagPostscript, name->postscriptName());
  } else {
    h.absent(kTagFamily);
    h.absent(kTagFontStyle);
    h.absent(kTagPostscript);
  }
  auto variations = style.fontVariations();
  h.component(kTagVariations, variations.size());
  for (const auto& v : variations) {
    h.combine(v && v->axisTag() ? *v->axisTag() : 0xFFFFFFFFu);
    const std::string* name = v ? v->axisName() : nullptr;
    h.combine(name ? fnv1a(name->data(), name->size()) : kAbsent);
    h.combine(v && v->value() ? floatBits(*v->value()) : kAbsent);
  }
  h.component(kTagTextCase, style.textCase());
}

}  // namespace

void HashLanes::combine(uint64_t v) {
  a ^= (a << 6) + (a >> 2) + v + 0x9e3779b97f4a7c15ULL;
  a = mix(a);
  b = (b ^ mix(v ^ 0xc2b2ae3d27d4eb4fULL)) * 0x100000001b3ULL;
}

void HashLanes::absent(uint32_t tag) {
  combine(tag);
  combine(kAbsent);
}

void HashLanes::floatComponent(uint32_t tag, float v) {
  component(tag, floatBits(v));
}

void HashLanes::stringComponent(uint32_t tag, const std::string& s) {
  component(tag, fnv1a(s.data(), s.size()));
}

std::shared_ptr<const Schema::Number> TextStyleReader::letterSpacing() const {
  return pooled<Schema::Number>(fields_, kLetterSpacingField);
}

std::shared_ptr<const Schema::Number> TextStyleReader::lineHeight() const {
  return pooled<Schema::Number>(fields_, kLineHeightField);
}

float TextStyleReader::fontSize() const {
  uint32_t word = 0;
  if (!wordOf(fields_, kFontSizeField, word)) return 0.0f;
  float f;
  std::memcpy(&f, &word, 4);
  return f;
}

std::shared_ptr<const Schema::FontName> TextStyleReader::fontName() const {
  return pooled<Schema::FontName>(fields_, kFontNameField);
}

std::vector<std::shared_ptr<Schema::FontVariation>> TextStyleReader::fontVariations() const {
  return pooledList<Schema::FontVariation>(fields_, kFontVariationsField);
}

uint32_t TextStyleReader::textCase() const {
  uint32_t word = 0;
  return wordOf(fields_, kTextCaseField, word) ? word : 0;
}

TextStyleTable::TextStyleTable(entity::PropertyReaderPtr base,
                               std::shared_ptr<const Schema::TextData> textData)
    : base_(std::move(base)) {
  if (!textData) return;
  if (const auto* ids = textData->characterStyleIDs()) characterStyleIds_ = *ids;
  if (const auto* table = textData->styleOverrideTable()) {
    hasTable_ = true;
    for (const auto& entry : *table) {
      const uint32_t* id = entry ? entry->styleID() : nullptr;
      if (id && *id != 0) overrides_.emplace(*id, entry);
    }
  }
}

TextStyleTable TextStyleTable::ofNode(const std::shared_ptr<entity::BaseNodeMixin>& node) {
  entity::PropertyReaderPtr view = node ? node->propertyView() : nullptr;
  return TextStyleTable(view, pooled<Schema::TextData>(view, kTextDataField));
}

std::shared_ptr<const Schema::NodeChange> TextStyleTable::overrideFor(uint32_t styleId) const {
  auto it = overrides_.find(styleId);
  return it == overrides_.end() ? nullptr : it->second;
}

std::shared_ptr<TextStyleReader> TextStyleTable::readerFor(uint32_t styleId) const {
  if (auto it = readers_.find(styleId); it != readers_.end()) return it->second;
  entity::PropertyReaderPtr fields = base_;
  if (auto entry = overrideFor(styleId)) {
    auto layered = std::make_shared<entity::SharedProperty>();
    if (base_) layered->setFallback(base_);
    for (const auto& pair : entry->fields()) {
      if (pair.field != kStyleIdField) layered->set(pair.field, pair.value);
    }
    fields = layered;
  }
  auto reader = std::make_shared<TextStyleReader>(fields);
  readers_.emplace(styleId, reader);
  return reader;
}

TextRunKeyBuilder::StyleHash TextRunKeyBuilder::styleHash(uint32_t styleId) {
  if (auto it = hashes_.find(styleId); it != hashes_.end()) return it->second;
  auto reader = table_.readerFor(styleId);
  HashLanes first{0xec5c521536590445ULL, 0xb6d7998461f619bcULL};
  HashLanes second{0x452821e638d01377ULL, 0xbe5466cf34e90c6cULL};
  styleComponents(first, *reader);
  styleComponents(second, *reader);
  StyleHash hash{first.a, first.b, second.a, second.b};
  hashes_.emplace(styleId, hash);
  return hash;
}

void TextRunKeyBuilder::addCharacter(uint32_t styleId) {
  if (runLength_ > 0 && styleId != currentStyle_) addRun();
  currentStyle_ = styleId;
  ++runLength_;
}

void TextRunKeyBuilder::finish() {
  if (runLength_ > 0) addRun();
}

void TextRunKeyBuilder::addRun() {
  StyleHash hash = styleHash(currentStyle_);
  k1_.combine(kTagRun);
  k1_.combine(hash[0]);
  k1_.combine(hash[1]);
  k1_.component(kTagStyleId, currentStyle_);
  k1_.combine(runLength_);
  k2_.combine(kTagRun);
  k2_.combine(hash[2]);
  k2_.combine(hash[3]);
  k2_.combine(runLength_);
  ++runCount_;
  runLength_ = 0;
}

HashLanes text_style_fingerprint(const TextStyleReader& style, float fontSize) {
  HashLanes h{0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL};
  const entity::PropertyReaderPtr& fields = style.fields();
  auto fill = [&] {
    auto fillStyle = pooled<Schema::StyleId>(fields, kStyleIdForFillField);
    if (fillStyle && resolves(*fillStyle)) {
      h.component(kTagFillStyle, refHash(*fillStyle));
      return;
    }
    auto paints = pooledList<Schema::Paint>(fields, kFillPaintsField);
    h.component(kTagFillPaints, paints.size());
    for (const auto& paint : paints) {
      h.combine(paint ? entity::hashA(*paint) : kAbsent);
      h.combine(paint ? entity::hashB(*paint) : kAbsent);
    }
  };

  auto textStyle = pooled<Schema::StyleId>(fields, kStyleIdForTextField);
  if (textStyle && !isEmptyRef(*textStyle) && resolves(*textStyle)) {
    h.component(kTagTextStyle, refHash(*textStyle));
    fill();
    return h;
  }
  h.combine(kTagLocalTypography);
  if (textStyle) h.combine(refHash(*textStyle));

  bool boundFamily = false, boundStyle = false, boundSize = false, boundSpacing = false, boundLine = false;
  uint64_t bindings = 0;
  if (auto map = motion::get_variable_consumption_map(fields, true); map && map->entries()) {
    HashLanes folded;
    for (const auto& entry : *map->entries()) {
      if (!entry) continue;
      switch (entry->variableField() ? uint32_t(*entry->variableField()) : 0) {
        case kBindsFamily:
          boundFamily = true;
          break;
        case kBindsStyle:
          boundStyle = true;
          break;
        case kBindsSize:
          boundSize = true;
          break;
        case kBindsLetterSpacing:
          boundSpacing = true;
          break;
        case kBindsLineHeight:
          boundLine = true;
          break;
        default:
          break;
      }
      folded.combine(entry->poolHash());
    }
    bindings = folded.a ^ folded.b;
  }

  auto line = boundLine ? nullptr : style.lineHeight();
  if (line)
    h.floatComponent(kTagLineHeight, pixelsOf(*line, fontSize, -1.0f));
  else
    h.absent(kTagLineHeight);
  auto spacing = boundSpacing ? nullptr : style.letterSpacing();
  if (spacing)
    h.floatComponent(kTagLetterSpacing, pixelsOf(*spacing, fontSize, 0.0f));
  else
    h.absent(kTagLetterSpacing);
  if (!boundSize && fields && fields->has(kFontSizeField, true))
    h.floatComponent(kTagFontSize, style.fontSize());
  else
    h.absent(kTagFontSize);
  auto name = style.fontName();
  if (name && !boundFamily)
    h.stringComponent(kTagFamily, name->family());
  else
    h.absent(kTagFamily);
  if (name && !boundStyle)
    h.stringComponent(kTagFontStyle, name->style());
  else
    h.absent(kTagFontStyle);

  auto variations = style.fontVariations();
  h.component(kTagVariations, variations.size());
  for (const auto& v : variations) {
    uint32_t axis = v && v->axisTag() ? *v->axisTag() : 0;
    uint32_t value = v && v->value() ? uint32_t(floatBits(*v->value())) : 0;
    uint64_t entry = fnv1a(&axis, 4) ^ (fnv1a(&value, 4) * 0x9e3779b97f4a7c15ULL);
    h.combine(entry);
  }
  for (auto [tag, field] :
       {std::pair{kTagTextCase, kTextCaseField}, std::pair{kTagDecoration, kTextDecorationField},
        std::pair{kTagOpticalSize, kDetachOpticalSizeField}}) {
    uint32_t word = 0;
    if (wordOf(fields, field, word))
      h.component(tag, word);
    else
      h.absent(tag);
  }
  h.component(kTagBindings, bindings);
  if (auto link = pooled<Schema::Hyperlink>(fields, kHyperlinkField)) {
    h.stringComponent(kTagHyperlink, link->url() ? *link->url() : std::string());
    h.combine(link->field3() && *link->field3() ? 1 : 0);
  } else {
    h.absent(kTagHyperlink);
  }
  fill();
  return h;
}

}  // namespace dataproc
