#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace interaction {

// The base of the bus's events; the bus looks at nothing but the name.
class Event {
 public:
  virtual ~Event() = default;
  virtual std::string name() const = 0;
  uint64_t timeStamp = 0;
  bool flag = false;
};

// Only Stop means something to the bus: it ends the delivery of the event.
enum class EventDispatchBehavior : int32_t { Continue = 0, Stop = 1 };

// One pointer record as the pointer events carry it.
struct PointerData {
  int32_t kind = 0;    // 1 is the mouse
  int32_t action = 0;  // 3 is a move
  int32_t buttons = 0;
  float x = 0;
  float y = 0;
  uint64_t modifiers = 0;
};

struct PointerEvent : Event {
  std::string name() const override { return "PointerEvent"; }
  std::vector<PointerData> pointers;
};
struct KeyboardEvent : Event {
  std::string name() const override { return "KeyboardEvent"; }
  int32_t keyCode = 0;
  uint64_t modifiers = 0;
  int32_t action = 0;
  std::string text;
};
struct PlatformEvent : Event {
  std::string name() const override { return "PlatformEvent"; }
  int32_t type = 0;  // 0 focus lost, 2 hidden, 3 visible
};
struct PreBuildAndPaintEvent : Event {
  std::string name() const override { return "PreBuildAndPaintEvent"; }
};
struct PostPaintEvent : Event {
  std::string name() const override { return "PostPaintEvent"; }
  std::optional<std::string> text;
};
// Published after a frame was presented: the presented page's id text and the frame's number.
struct PresentedPageEvent : Event {
  std::string name() const override { return "PresentedPageEvent"; }
  std::optional<std::string> pageId;
  uint64_t frameSequence = 0;
};

// The engine's event bus: handlers by event name, called newest subscription first until one
// answers Stop. Events published while the bus is disabled are dropped.
class EventCenter {
 public:
  using Handler = std::function<EventDispatchBehavior(std::shared_ptr<Event>, uint64_t)>;

  void setEnabled(bool enabled);
  // The new subscription's id: unique in the process, never 0.
  uint64_t subscribe(std::string name, const Handler& handler);
  void unsubscribe(std::string name, uint64_t id);
  // Delivers on the calling thread, without the lock held.
  void publish(const std::shared_ptr<Event>& event);

 private:
  using Entry = std::pair<uint64_t, Handler>;
  std::recursive_mutex mutex_;
  std::unordered_map<std::string, std::list<Entry>> handlers_;
  std::unordered_map<uint64_t, std::list<Entry>::iterator> index_;
  bool enabled_ = false;
};

// A handler that calls `handler` on the owner while it exists and answers `fallback` once it is
// gone.
template <typename Owner>
EventCenter::Handler gate(
    const std::shared_ptr<Owner>& owner,
    std::function<EventDispatchBehavior(Owner&, const std::shared_ptr<Event>&, uint64_t)> handler,
    EventDispatchBehavior fallback = EventDispatchBehavior::Continue) {
  std::weak_ptr<Owner> weak = owner;
  return [weak, handler = std::move(handler), fallback](std::shared_ptr<Event> event, uint64_t id) {
    std::shared_ptr<Owner> strong = weak.lock();
    return strong ? handler(*strong, event, id) : fallback;
  };
}

}  // namespace interaction
