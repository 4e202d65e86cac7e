#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "entity/src/property/pro_key_bit_set.h"
#include "render/src/view/view.h"

namespace ui {

// Products of a preparation, as bits.
inline constexpr uint32_t kPrepareLayerStyles = 1;
inline constexpr uint32_t kPrepareLayerFilters = 2;
inline constexpr uint32_t kPrepareContents = 4;

// A request to prepare a view's layer properties off the main thread.
struct PreparationRequest {
  std::weak_ptr<render::View> view;
  const void* key = nullptr;  // the view's address
  uint32_t reasons = 0;
  bool reveal = false;
  uint64_t sequence = 0;
};

// What a preparation produced, for the view and the counters it was made for.
struct PreparedResult {
  std::weak_ptr<render::View> view;
  uint64_t contentVersion = 0;
  uint64_t sequence = 0;
  uint64_t generation = 0;
  bool cancelled = false;
  uint32_t products = 0;
  std::optional<entity::ProKeyBitSet> consumedFields;
  render::View::Styles layerStyles;
  render::View::Filters layerFilters;
  render::View::Contents contents;
};

// The process-wide queue of layer-property preparations: one pending request per view, results
// of an older generation are never applied.
class LayerPropPrepareManager {
 public:
  static LayerPropPrepareManager& instance();

  // Whether preparations run off the main thread: the task manager's worker threads by default;
  // the host that runs the preparation workers switches it.
  bool runsOffMain() const;
  void setRunsOffMain(bool on);

  // Merges the request into the pending one of the same view (reasons and reveal OR-ed), or
  // queues it.
  void submit(const PreparationRequest& request);
  // ORs the reasons (and the reveal flag when set) into the view's pending request; false when
  // the view has none.
  bool addReasons(const void* view, uint32_t reasons, bool reveal);
  std::vector<PreparationRequest> takePending();
  size_t pendingCount() const;

  uint64_t generation() const;
  // Results made before this call are stale.
  void advanceGeneration();

  // Main thread: hands each result to its view's applyPreparedResult.
  void deliver(const std::vector<PreparedResult>& results);

 private:
  mutable std::mutex mutex_;
  std::vector<PreparationRequest> pending_;
  uint64_t generation_ = 1;
  std::optional<bool> runsOffMain_;
};

}  // namespace ui
