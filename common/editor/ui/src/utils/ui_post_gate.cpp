#include "ui/src/utils/ui_post_gate.h"

#include <utility>

#include "foundation/src/thread_pool.h"

namespace ui {

UiPostGate& UiPostGate::instance() {
  static UiPostGate gate;
  return gate;
}

void UiPostGate::post(std::function<void()>&& task) {
  if (!task) return;
  foundation::Post(foundation::TaskChannel::UI, std::move(task));
}

}  // namespace ui
