#include "entity/src/property/pro_key_bit_set.h"

namespace entity {

const ProKeyBitSet& textStyleFontKeys() {
  static const ProKeyBitSet keys{44, 45, 46, 47, 48, 49, 178};
  return keys;
}

const ProKeyBitSet& textStyleKeys() {
  static const ProKeyBitSet keys = ProKeyBitSet{50} | textStyleFontKeys();
  return keys;
}

namespace {
const ProKeyBitSet& emptyKeys() {
  static const ProKeyBitSet keys;
  return keys;
}
const ProKeyBitSet& fillPaintKeys() {
  static const ProKeyBitSet keys{21};
  return keys;
}
const ProKeyBitSet& strokePaintKeys() {
  static const ProKeyBitSet keys{22};
  return keys;
}
const ProKeyBitSet& effectKeys() {
  static const ProKeyBitSet keys{24};
  return keys;
}
const ProKeyBitSet& gridKeys() {
  static const ProKeyBitSet keys{100};
  return keys;
}
}  // namespace

const ProKeyBitSet& styleValueKeys(uint32_t styleType) {
  switch (styleType) {
    case 1:
    case 2:
      return fillPaintKeys();  // a stroke style keeps its paints in fillPaints
    case 3:
      return textStyleKeys();
    case 4:
      return effectKeys();
    case 6:
      return gridKeys();
    default:
      return emptyKeys();
  }
}

const ProKeyBitSet& styleTargetKeys(uint32_t styleType) {
  switch (styleType) {
    case 1:
      return fillPaintKeys();
    case 2:
      return strokePaintKeys();
    case 3:
      return textStyleKeys();
    case 4:
      return effectKeys();
    case 6:
      return gridKeys();
    default:
      return emptyKeys();
  }
}

const std::vector<uint32_t>& styleTypesInOrder() {
  static const std::vector<uint32_t> order{1, 2, 4, 3, 6};
  return order;
}

bool styleTouchesKeys(const ProKeyBitSet& keys, uint32_t styleType) {
  bool hit = false;
  styleValueKeys(styleType).forEach([&](uint32_t field) {
    hit = keys.test(field);
    return !hit;
  });
  return hit;
}

}  // namespace entity
