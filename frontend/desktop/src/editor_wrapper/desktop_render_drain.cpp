#include "frontend/desktop/src/editor_wrapper/desktop_render_drain.h"

#include <chrono>

#include "foundation/src/thread_pool.h"
#include "ui/src/frame/frame_task_queue.h"

namespace tovra {
namespace {

uint64_t steadyNowNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void publishPresented(const std::shared_ptr<interaction::EventCenter>& bus, std::string pageId,
                      uint64_t sequence) {
  auto event = std::make_shared<interaction::PresentedPageEvent>();
  event->timeStamp = steadyNowNs();
  event->pageId = std::move(pageId);
  event->frameSequence = sequence;
  bus->publish(event);
}

void publishPostPaint(const std::shared_ptr<interaction::EventCenter>& bus) {
  auto event = std::make_shared<interaction::PostPaintEvent>();
  event->timeStamp = steadyNowNs();
  bus->publish(event);
}

// Ends a drain that cannot go on: drawState returns to idle whatever it was.
void finish(const std::shared_ptr<DesktopRenderHandoff>& handoff) {
  if (!handoff) return;
  uint8_t expected = DesktopRenderHandoff::kInFlightAndRequested;
  handoff->drawState.compare_exchange_strong(expected, DesktopRenderHandoff::kInFlight);
  expected = DesktopRenderHandoff::kInFlight;
  handoff->drawState.compare_exchange_strong(expected, DesktopRenderHandoff::kIdle);
}

void runQueuedFrameWork() {
  FrameTaskQueue::instance().drain();
  FrameTaskQueue::instance().flushPlain();
}

void drainCompletion(std::shared_ptr<DesktopRenderHandoff> handoff,
                     std::shared_ptr<interaction::EventCenter> bus) {
  if (!handoff || handoff->stop) return finish(handoff);
  uint8_t expected = DesktopRenderHandoff::kInFlight;
  if (handoff->drawState.compare_exchange_strong(expected, DesktopRenderHandoff::kIdle)) return;
  expected = DesktopRenderHandoff::kInFlightAndRequested;
  if (handoff->drawState.compare_exchange_strong(expected, DesktopRenderHandoff::kInFlight))
    StartDesktopRenderDrain(std::move(handoff), std::move(bus));
}

void drainDraw(std::shared_ptr<DesktopRenderHandoff> handoff, std::shared_ptr<interaction::EventCenter> bus,
               uint64_t sequence) {
  if (!handoff || handoff->stop) return finish(handoff);
  runQueuedFrameWork();
  if (handoff->stop) return finish(handoff);
  {
    std::unique_lock lock(handoff->mutex);
    if (!handoff->stop && handoff->window) {
      std::optional<std::string> pageId = handoff->window->presentedPageId();
      const bool presented = handoff->window->takePresented();
      lock.unlock();
      if (presented && bus) {
        drainChannels().main([bus, pageId, sequence] {
          publishPostPaint(bus);
          if (pageId && sequence != 0) publishPresented(bus, *pageId, sequence);
        });
      }
    }
  }
  drainChannels().ui([handoff = std::move(handoff), bus = std::move(bus)]() mutable {
    drainCompletion(std::move(handoff), std::move(bus));
  });
}

}  // namespace

uint64_t steadyNowNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

uint64_t wallNowUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

DrainChannels defaultDrainChannels() {
  DrainChannels channels;
  channels.ui = [](std::function<void()> task) {
    foundation::Post(foundation::TaskChannel::UI, std::move(task));
  };
  channels.draw = [](std::function<void()> task) {
    foundation::Post(foundation::TaskChannel::AuxQueue, std::move(task));
  };
  channels.main = [](std::function<void()> task) {
    foundation::TaskManager::submit(foundation::TaskChannel::MainThread, std::move(task), 0);
  };
  return channels;
}

DrainChannels& drainChannels() {
  static DrainChannels* channels = new DrainChannels(defaultDrainChannels());
  return *channels;
}

uint64_t nextFrameSequence() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void DesktopSingleThreadedDraw(std::shared_ptr<ui::RootWindow> window,
                               std::shared_ptr<interaction::EventCenter> bus) {
  const uint64_t sequence = nextFrameSequence();
  if (window) {
    FrameTaskQueue::instance().postCoalescible([window] { window->drawFrame(); }, window->needsFullRedraw());
  }
  drainChannels().draw([window = std::move(window), bus = std::move(bus), sequence] {
    runQueuedFrameWork();
    std::optional<std::string> pageId;
    bool presented = false;
    if (window) {
      pageId = window->presentedPageId();
      presented = window->takePresented();
    }
    if (presented && bus && pageId && sequence != 0)
      drainChannels().main([bus, pageId, sequence] { publishPresented(bus, *pageId, sequence); });
  });
}

void RequestDesktopDraw(const std::shared_ptr<DesktopRenderHandoff>& handoff,
                        const std::shared_ptr<interaction::EventCenter>& bus) {
  if (!handoff) return;
  uint8_t expected = DesktopRenderHandoff::kIdle;
  if (handoff->drawState.compare_exchange_strong(expected, DesktopRenderHandoff::kInFlight)) {
    drainChannels().ui([handoff, bus] { StartDesktopRenderDrain(handoff, bus); });
  } else if (expected == DesktopRenderHandoff::kInFlight) {
    handoff->drawState.compare_exchange_strong(expected, DesktopRenderHandoff::kInFlightAndRequested);
  }
}

void StartDesktopRenderDrain(std::shared_ptr<DesktopRenderHandoff> handoff,
                             std::shared_ptr<interaction::EventCenter> bus) {
  if (!handoff || handoff->stop) return finish(handoff);
  std::shared_ptr<ui::RootWindow> window;
  {
    std::lock_guard lock(handoff->mutex);
    if (handoff->stop) return finish(handoff);
    window = handoff->window;
  }
  if (!window) return finish(handoff);
  const uint64_t sequence = nextFrameSequence();
  std::weak_ptr<DesktopRenderHandoff> weak = handoff;
  FrameTaskQueue::instance().postCoalescible(
      [weak] {
        auto handoff = weak.lock();
        if (!handoff) return;
        std::lock_guard lock(handoff->mutex);
        if (!handoff->stop && handoff->window) handoff->window->drawFrame();
      },
      window->needsFullRedraw());
  drainChannels().draw([handoff = std::move(handoff), bus = std::move(bus), sequence]() mutable {
    drainDraw(std::move(handoff), std::move(bus), sequence);
  });
}

}  // namespace tovra
