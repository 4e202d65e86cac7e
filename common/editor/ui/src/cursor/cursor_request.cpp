#include "ui/src/cursor/cursor_request.h"

#include <unordered_map>

namespace ui {
namespace {

constexpr uint64_t toolKey(uint32_t word2, uint32_t word3) {
  return (static_cast<uint64_t>(word2) << 32) | word3;
}

const std::unordered_map<uint64_t, int32_t>& toolCursorTable() {
  static const std::unordered_map<uint64_t, int32_t> table{
      {toolKey(8, 1), 7},   {toolKey(8, 2), 7},   {toolKey(8, 4), 7},  {toolKey(8, 5), 7},
      {toolKey(8, 6), 7},   {toolKey(8, 7), 7},   {toolKey(8, 8), 7},  {toolKey(8, 9), 7},
      {toolKey(8, 10), 19}, {toolKey(8, 11), 17}, {toolKey(8, 12), 7}, {toolKey(8, 13), 0},
      {toolKey(8, 14), 19}, {toolKey(8, 15), 0},  {toolKey(8, 16), 0}, {toolKey(8, 17), 10},
      {toolKey(8, 18), 10}, {toolKey(4, 0), 3},   {toolKey(0, 0), 0},  {toolKey(1, 0), 20},
      {toolKey(10, 0), 7},
  };
  return table;
}

}  // namespace

void requestCursor(const std::shared_ptr<CursorState>& state, int32_t kind, float angle) {
  if (state) state->setCursor({kind, angle});
}

void forceCursor(const std::shared_ptr<CursorState>& state, int32_t kind, float angle) {
  if (state) state->forceCursor({kind, angle});
}

void requestToolCursor(const std::shared_ptr<CursorState>& state, uint32_t word2, uint32_t word3) {
  const auto& table = toolCursorTable();
  auto it = table.find(toolKey(word2, word3));
  if (it != table.end()) requestCursor(state, it->second, 0.0f);
}

}  // namespace ui
