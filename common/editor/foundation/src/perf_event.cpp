#include "foundation/src/perf_event.h"

#include <algorithm>
#include <array>
#include <utility>

namespace foundation {
namespace {

using Entry = std::pair<uint16_t, std::string_view>;

constexpr std::array kSpanNames{
    Entry{1, "drag"},
    Entry{2, "zoom"},
    Entry{3, "pan"},
    Entry{4, "select"},
    Entry{20, "node_create"},
    Entry{21, "node_delete"},
    Entry{22, "node_transform"},
    Entry{23, "undo"},
    Entry{24, "redo"},
    Entry{25, "copy"},
    Entry{26, "paste"},
    Entry{40, "layout_compute"},
    Entry{41, "layout_resolve"},
    Entry{50, "render_frame"},
    Entry{51, "render_layer"},
    Entry{52, "prepare_render"},
    Entry{53, "first_frame_draw"},
    Entry{54, "page_fully_loaded"},
    Entry{60, "document_load"},
    Entry{61, "document_save"},
    Entry{62, "network_sync"},
    Entry{63, "document_build_tree"},
    Entry{64, "version_decode"},
    Entry{65, "page_graft_decode"},
    Entry{70, "debug_profile"},
    Entry{80, "ui_handle_event"},
};

constexpr std::array kMetricNames{
    Entry{1, "fps"},
    Entry{2, "frame_time"},
    Entry{3, "main_thread_time"},
    Entry{4, "frame_interval"},
    Entry{10, "memory_used"},
    Entry{11, "memory_peak"},
    Entry{12, "gpu_memory_used"},
    Entry{13, "memory_before_decode"},
    Entry{14, "memory_after_decode"},
    Entry{20, "draw_calls"},
    Entry{21, "node_count"},
    Entry{30, "cache_hit_rate"},
    Entry{60, "collab_unconfirmed_count"},
};

constexpr std::array kEventNames{
    Entry{10, "document_opened"},
    Entry{11, "document_closed"},
    Entry{12, "document_saved"},
    Entry{13, "page_changed"},
    Entry{14, "schema_received"},
    Entry{15, "connection_state_changed"},
    Entry{16, "negotiation_state_changed"},
    Entry{20, "undo_performed"},
    Entry{21, "redo_performed"},
    Entry{22, "selection_changed"},
    Entry{23, "mode_changed"},
    Entry{30, "error_occurred"},
    Entry{40, "slow_frame"},
    Entry{50, "single_tap"},
    Entry{51, "double_tap"},
    Entry{52, "triple_tap"},
    Entry{53, "quadruple_tap"},
    Entry{54, "drag_start"},
    Entry{55, "drag_end"},
    Entry{56, "scroll_start"},
    Entry{57, "scroll_end"},
    Entry{58, "pinch_scale_start"},
    Entry{59, "pinch_scale_end"},
    Entry{60, "touch_down"},
    Entry{61, "receiver_response"},
    Entry{62, "key_down"},
    Entry{63, "key_up"},
    Entry{64, "confirmed_tap"},
    Entry{70, "copy"},
    Entry{71, "cut"},
    Entry{72, "paste"},
    Entry{73, "paste_here"},
    Entry{74, "paste_over"},
    Entry{75, "paste_replace"},
    Entry{76, "duplicate"},
    Entry{77, "copy_property"},
    Entry{78, "paste_property"},
    Entry{90, "select_area_edit"},
    Entry{101, "auto_layout_child_position"},
};

template <size_t N>
std::string_view lookup(const std::array<Entry, N>& table, uint16_t code) {
  auto it = std::find_if(table.begin(), table.end(), [code](const Entry& e) { return e.first == code; });
  return it == table.end() ? std::string_view("unknown") : it->second;
}

}  // namespace

std::string_view perfCategoryName(uint64_t mask) {
  if (mask == 0) return "none";
  if (mask == kPerfAllCategories) return "all";
  static constexpr std::string_view kLow[] = {"interaction", "editing", "layout", "render",
                                              "io",          "perf",    "debug"};
  for (int bit = 0; bit <= 6; ++bit) {
    if (mask & (1ull << bit)) return kLow[bit];
  }
  if (mask & +PerfCategory::kAudit) return "audit";
  return "unknown";
}

std::string_view perfEventTypeName(uint8_t type) {
  switch (type) {
    case 0:
      return "span";
    case 1:
      return "counter";
    case 2:
      return "gauge";
    case 3:
      return "event";
    default:
      return "unknown";
  }
}

std::string_view perfEventNameText(uint8_t nameSet, uint16_t code) {
  switch (nameSet) {
    case 0:
      return lookup(kSpanNames, code);
    case 1:
      return lookup(kMetricNames, code);
    case 2:
      return lookup(kEventNames, code);
    default:
      return "unknown";
  }
}

}  // namespace foundation
