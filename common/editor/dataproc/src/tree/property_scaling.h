#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "entity/src/property/property.h"
#include "entity/src/property/scale_handlers.h"

namespace entity {

// The stored word of a scalable field scaled by the factor, through a per-thread memo of recent
// results (emptied when the global pools are replaced and when it reaches 8192 entries). Words of
// other fields, the no-value word and unit factors come back unchanged, as does a word whose
// scaled value cannot be stored.
uint32_t scalePropertyWord(uint32_t field, uint32_t word, float factor);
// How many results the calling thread's memo holds.
size_t scalePropertyWordMemoSize();

// Writes the scaled words of the reader's fields (those the reader supplies, its fallbacks
// included) into the writer, one handler per field; the handlers unbind changed bound values.
// A text that sizes itself (textAutoResize 1) gets its scaled size rounded up to whole units.
void scalePropertiesInto(const std::shared_ptr<SharedProperty>& writer, const SharedPropertyGetter& reader,
                         const ScalePropertyHandlers& handlers, float factor);

}  // namespace entity
