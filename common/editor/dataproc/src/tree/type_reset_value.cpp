#include "dataproc/src/tree/type_reset_value.h"

#include <memory>
#include <mutex>
#include <string>

#include "entity/src/pools/entity_pools.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

constexpr int64_t kNone = -1;

// The interned empty values, taken once per process (-1 each when no pools existed then).
struct EmptyWords {
  int64_t sortPosition = kNone;          // 78
  int64_t variableConsumption = kNone;   // 217
  int64_t variableModeBySet = kNone;     // 218
  int64_t codeSyntax = kNone;            // 225
  int64_t timelineDefinitions = kNone;   // 417
  int64_t parameterConsumption = kNone;  // 419
};

template <class T>
int64_t emptyWord(entity::EntityPools& pools, uint32_t field) {
  uint32_t word = pools.intern<T>(field, std::make_shared<T>());
  return word == entity::kNoId ? kNone : int64_t(word);
}

const EmptyWords& emptyWords() {
  static const EmptyWords words = [] {
    EmptyWords w;
    auto pools = entity::globalEntityPools();
    if (!pools) return w;
    w.sortPosition = emptyWord<std::string>(*pools, 78);
    w.variableConsumption = emptyWord<Schema::VariableDataMap>(*pools, 217);
    w.variableModeBySet = emptyWord<Schema::VariableModeBySetMap>(*pools, 218);
    w.codeSyntax = emptyWord<Schema::CodeSyntaxMap>(*pools, 225);
    w.timelineDefinitions = emptyWord<Schema::TimelineDefinitionsMap>(*pools, 417);
    w.parameterConsumption = emptyWord<Schema::VariableDataMap>(*pools, 419);
    return w;
  }();
  return words;
}

}  // namespace

int64_t type_reset_value_id(uint32_t nodeType, uint32_t field) {
  switch (field) {
    case 124:
      return nodeType == 4 || nodeType == 15 ? 0 : kNone;
    case 129:
    case 130:
      return nodeType == 16 ? 0 : kNone;
    case 224:
      return nodeType == 28 ? 0 : kNone;
    case 81:
    case 125:
    case 146:
    case 268:
      return 0;
    case 225:
      return nodeType == 28 ? emptyWords().codeSyntax : kNone;
    case 78:
      return emptyWords().sortPosition;
    case 217:
      return emptyWords().variableConsumption;
    case 218:
      return emptyWords().variableModeBySet;
    case 417:
      return emptyWords().timelineDefinitions;
    case 419:
      return emptyWords().parameterConsumption;
    default:
      return kNone;
  }
}

}  // namespace dataproc
