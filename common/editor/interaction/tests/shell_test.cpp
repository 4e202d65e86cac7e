// Platform detection from user agents, and the shell's bus: a new bus per initialize, disabled
// until events are enabled, with the pointer manager subscribed and the handler attached.
#include "interaction/src/shell.h"

#include <gtest/gtest.h>

#include "interaction/src/cef_event_publisher.h"

namespace interaction {
namespace {

TEST(DetectPlatform, UserAgents) {
  struct Case {
    const char* agent;
    Platform platform;
  };
  const Case cases[] = {
      {"", Platform::Unknown},
      {"ipa", Platform::Unknown},
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) TovraDesktop/0.0.1", Platform::Windows},
      {"Mozilla/5.0 (Windows NT 10.0; Android 9)", Platform::Windows},
      {"something WIN64 else", Platform::Windows},
      {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", Platform::Mac},
      {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7; iPad)", Platform::IOS},
      {"Mozilla/5.0 (Linux; Android 13; Pixel 7)", Platform::Android},
      {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)", Platform::IOS},
      {"Mozilla/5.0 (X11; Linux x86_64)", Platform::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(detectPlatform(c.agent), c.platform) << c.agent;
}

TEST(Shell, InitializeMakesADisabledBusAndPublishesThroughIt) {
  auto& shell = Shell::instance();
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell, Shell::instance());
  auto handler = std::make_shared<CefEventPublisher>("PlatformCefEventHandler");
  shell->initialize(handler);
  auto first = shell->eventCenter();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(shell->platformHandler(), handler);
  EXPECT_NE(shell->pointerManager(), nullptr);

  std::vector<int32_t> platformEvents;
  first->subscribe("PlatformEvent", [&](std::shared_ptr<Event> e, uint64_t) {
    platformEvents.push_back(static_cast<PlatformEvent*>(e.get())->type);
    return EventDispatchBehavior::Continue;
  });
  handler->handleBlur();  // dropped: the bus is not enabled yet
  shell->setEventsEnabled(true);
  handler->handleBlur();
  handler->handleVisibilityChange(true);
  handler->handleVisibilityChange(false);
  EXPECT_EQ(platformEvents, (std::vector<int32_t>{0, 2, 3}));

  // Moves closer than 16 ms are held back until the frame flushes them.
  int pointerEvents = 0;
  first->subscribe("PointerEvent", [&](std::shared_ptr<Event>, uint64_t) {
    ++pointerEvents;
    return EventDispatchBehavior::Continue;
  });
  MouseEventData move;
  move.timeStamp = 100;
  handler->handleMouse(2, move);
  move.timeStamp = 110;
  handler->handleMouse(2, move);
  EXPECT_EQ(pointerEvents, 1);
  handler->flushHeldMove();
  EXPECT_EQ(pointerEvents, 2);
  handler->flushHeldMove();
  EXPECT_EQ(pointerEvents, 2);

  // A second initialize replaces the bus, which starts disabled again.
  shell->initialize(handler);
  EXPECT_NE(shell->eventCenter(), first);
  handler->handleBlur();
  EXPECT_EQ(platformEvents.size(), 3u);
}

}  // namespace
}  // namespace interaction
