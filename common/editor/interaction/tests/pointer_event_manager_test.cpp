// The event bus (newest handler first, Stop ends delivery, nothing while disabled, unsubscribe)
// and the pointer-event manager's hover replay with keyboard and platform modifiers.
#include "interaction/src/pointer_event_manager.h"

#include <gtest/gtest.h>

namespace interaction {
namespace {

TEST(EventCenter, DeliversNewestFirstUntilStop) {
  EventCenter center;
  std::vector<int> calls;
  auto handler = [&](int n, EventDispatchBehavior b) {
    return [&calls, n, b](std::shared_ptr<Event>, uint64_t) {
      calls.push_back(n);
      return b;
    };
  };
  const uint64_t a = center.subscribe("PostPaintEvent", handler(1, EventDispatchBehavior::Continue));
  const uint64_t b = center.subscribe("PostPaintEvent", handler(2, EventDispatchBehavior::Continue));
  center.subscribe("KeyboardEvent", handler(9, EventDispatchBehavior::Continue));
  EXPECT_NE(a, 0u);
  EXPECT_GT(b, a);
  center.publish(std::make_shared<PostPaintEvent>());  // disabled: dropped
  EXPECT_TRUE(calls.empty());
  center.setEnabled(true);
  center.publish(std::make_shared<PostPaintEvent>());
  EXPECT_EQ(calls, (std::vector<int>{2, 1}));
  center.subscribe("PostPaintEvent", handler(3, EventDispatchBehavior::Stop));
  calls.clear();
  center.publish(std::make_shared<PostPaintEvent>());
  EXPECT_EQ(calls, std::vector<int>{3});
  center.unsubscribe("PostPaintEvent", b);
  calls.clear();
  center.publish(std::make_shared<PreBuildAndPaintEvent>());
  EXPECT_TRUE(calls.empty());
}

struct Replay {
  std::shared_ptr<EventCenter> center = std::make_shared<EventCenter>();
  std::vector<PointerData> replayed;
  std::shared_ptr<PointerEventManager> manager =
      std::make_shared<PointerEventManager>([this](const std::vector<PointerData>& records, int32_t action) {
        EXPECT_EQ(action, 3);
        replayed.insert(replayed.end(), records.begin(), records.end());
      });
  Replay() {
    center->setEnabled(true);
    manager->Init(center);
  }
  void hover(float x, float y, uint64_t modifiers, int32_t buttons = 0) {
    auto event = std::make_shared<PointerEvent>();
    event->pointers.push_back(PointerData{1, 3, buttons, x, y, modifiers});
    center->publish(event);
  }
  void key(uint64_t modifiers) {
    auto event = std::make_shared<KeyboardEvent>();
    event->modifiers = modifiers;
    center->publish(event);
  }
  void platform(int32_t type) {
    auto event = std::make_shared<PlatformEvent>();
    event->type = type;
    center->publish(event);
  }
  void paint() { center->publish(std::make_shared<PostPaintEvent>()); }
};

TEST(PointerEventManager, ReplaysTheHoverWithCurrentModifiers) {
  Replay r;
  r.paint();  // no hover stored
  EXPECT_TRUE(r.replayed.empty());
  r.hover(10, 20, 4, /*buttons=*/1);  // pressed: not a hover
  r.paint();
  EXPECT_TRUE(r.replayed.empty());

  r.hover(10, 20, 4);
  r.paint();
  ASSERT_EQ(r.replayed.size(), 1u);
  EXPECT_EQ(r.replayed[0].x, 10);
  EXPECT_EQ(r.replayed[0].modifiers, 4u);

  r.key(8);
  r.paint();
  EXPECT_EQ(r.replayed.back().modifiers, 8u);
  r.platform(1);  // neither focus lost nor hidden: nothing
  r.paint();
  EXPECT_EQ(r.replayed.back().modifiers, 8u);
  r.platform(2);
  r.paint();
  EXPECT_EQ(r.replayed.back().modifiers, 0u);

  // A hover at the same place is not a move: nothing is replayed.
  r.hover(10, 20, 4);
  const size_t before = r.replayed.size();
  r.paint();
  EXPECT_EQ(r.replayed.size(), before);

  // Once the manager is gone its gated handlers do nothing.
  std::weak_ptr<PointerEventManager> weak = r.manager;
  r.manager.reset();
  EXPECT_TRUE(weak.expired());
  r.hover(1, 2, 0);
  r.paint();
  EXPECT_EQ(r.replayed.size(), before);
}

}  // namespace
}  // namespace interaction
