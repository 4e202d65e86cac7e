#pragma once

#include <cstdint>
#include <memory>

#include "ui/src/cursor/cursor_state.h"

namespace ui {

// Requests from gesture receivers; a null holder is ignored.
// Ignored when equal to the current request; otherwise stored and announced.
void requestCursor(const std::shared_ptr<CursorState>& state, int32_t kind, float angle);
// Stored and announced even when equal to the current request.
void forceCursor(const std::shared_ptr<CursorState>& state, int32_t kind, float angle);
// The cursor of the editor's tool state (the second and third words of the interaction state),
// unrotated; nothing changes for a pair without a cursor of its own.
void requestToolCursor(const std::shared_ptr<CursorState>& state, uint32_t word2, uint32_t word3);

}  // namespace ui
