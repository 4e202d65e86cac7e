#pragma once

#include <cstdint>
#include <memory>

#include "schema_gen/schema.h"

// Two independent 64-bit hashes of a value, A and B. The shared value handlers take a value
// whose A and B both match a stored one as that value; other modules use them as general value
// hashes. Both read the value only, take no lock and never fail.
namespace entity {

uint64_t hashA(const Schema::GUID& v);
uint64_t hashB(const Schema::GUID& v);
uint64_t hashA(const Schema::Vector& v);
uint64_t hashB(const Schema::Vector& v);
uint64_t hashA(const Schema::Color& v);
uint64_t hashB(const Schema::Color& v);
uint64_t hashA(const Schema::Matrix& v);
uint64_t hashB(const Schema::Matrix& v);
uint64_t hashA(const Schema::Number& v);
uint64_t hashB(const Schema::Number& v);
uint64_t hashA(const Schema::ArcData& v);
uint64_t hashB(const Schema::ArcData& v);
uint64_t hashA(const Schema::FontName& v);
uint64_t hashB(const Schema::FontName& v);
uint64_t hashA(const Schema::FontVariation& v);
uint64_t hashB(const Schema::FontVariation& v);
uint64_t hashA(const Schema::AssetRef& v);
uint64_t hashB(const Schema::AssetRef& v);
uint64_t hashA(const Schema::StyleId& v);
uint64_t hashB(const Schema::StyleId& v);
uint64_t hashA(const Schema::VariableSetID& v);
uint64_t hashB(const Schema::VariableSetID& v);
uint64_t hashA(const Schema::VariableID& v);
uint64_t hashB(const Schema::VariableID& v);
uint64_t hashA(const Schema::VariableData& v);
uint64_t hashB(const Schema::VariableData& v);
uint64_t hashA(const Schema::VariableAnyValue& v);
uint64_t hashB(const Schema::VariableAnyValue& v);
uint64_t hashA(const Schema::VariableDataMapEntry& v);
uint64_t hashB(const Schema::VariableDataMapEntry& v);
uint64_t hashA(const Schema::VariableDataMap& v);
uint64_t hashB(const Schema::VariableDataMap& v);
uint64_t hashA(const Schema::Paint& v);
uint64_t hashB(const Schema::Paint& v);
uint64_t hashA(const Schema::Effect& v);
uint64_t hashB(const Schema::Effect& v);

// An effect field bound to a variable and the value field it drives, in hashing order.
struct EffectVariableBinding {
  uint32_t bindingField;
  uint32_t drivenField;
  int component;  // 0 or 1 for one coordinate of a two-float field; -1 for the whole field
};
inline constexpr EffectVariableBinding kEffectVariableBindings[16] = {
    {12, 3, 0},   {13, 3, 1},   {10, 2, -1},  {9, 4, -1},   {11, 7, -1},  {35, 28, -1},
    {36, 29, -1}, {37, 30, -1}, {38, 32, -1}, {39, 33, -1}, {40, 34, -1}, {41, 22, 0},
    {42, 22, 1},  {43, 23, -1}, {44, 26, -1}, {45, 25, -1},
};

}  // namespace entity
