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

// The fixed groups, built once.
struct StyleKeyGroups {
  ProKeyBitSet fill{21};
  ProKeyBitSet stroke{22};
  ProKeyBitSet effect{24};
  ProKeyBitSet grid{100};
  ProKeyBitSet none;
};

const StyleKeyGroups& groups() {
  static const StyleKeyGroups g;
  return g;
}

}  // namespace

const ProKeyBitSet& styleValueKeys(uint32_t styleType) {
  const StyleKeyGroups& g = groups();
  switch (styleType) {
    case 1:
    case 2:
      return g.fill;  // a stroke style keeps its paints in fillPaints
    case 3:
      return textStyleKeys();
    case 4:
      return g.effect;
    case 6:
      return g.grid;
    default:
      return g.none;
  }
}

const ProKeyBitSet& styleTargetKeys(uint32_t styleType) {
  return styleType == 2 ? groups().stroke : styleValueKeys(styleType);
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
