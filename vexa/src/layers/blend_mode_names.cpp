#include "vexa/src/layers/blend_mode_names.h"

#include <string>
#include <unordered_map>

namespace vexa {

int32_t BlendModeFromCssName(std::string_view name) {
  // Linear burn (4) and linear dodge (8) have no CSS name.
  static const auto* const table = new std::unordered_map<std::string_view, int32_t>{
      {"normal", 1},      {"darken", 2},      {"multiply", 3},    {"color-burn", 5},
      {"lighten", 6},     {"screen", 7},      {"color-dodge", 9}, {"overlay", 10},
      {"soft-light", 11}, {"hard-light", 12}, {"difference", 13}, {"exclusion", 14},
      {"hue", 15},        {"saturation", 16}, {"color", 17},      {"luminosity", 18},
  };
  auto found = table->find(name);
  return found == table->end() ? 0 : found->second;
}

}  // namespace vexa
