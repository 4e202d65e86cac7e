#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ui {

// The gate through which motion playback hands its work off the main queue. It keeps two weak
// references given by its creator and a third one it fills later; none of them keeps anything
// alive. It is always owned by a shared pointer.
class MotionPlaybackGate : public std::enable_shared_from_this<MotionPlaybackGate> {
 public:
  MotionPlaybackGate(std::weak_ptr<void> first, std::weak_ptr<void> second)
      : first_(std::move(first)), second_(std::move(second)) {}
  // Members go third, second, first, then the self reference of the base.
  virtual ~MotionPlaybackGate() = default;

  virtual std::string name() const { return "MotionPlaybackGate"; }
  virtual bool isEnabled() const { return true; }
  // Runs the work off the main queue when the calling thread allows it, at once otherwise.
  virtual void callback(std::function<void()> work);

  const std::weak_ptr<void>& first() const { return first_; }
  const std::weak_ptr<void>& second() const { return second_; }
  const std::weak_ptr<void>& third() const { return third_; }
  void setThird(std::weak_ptr<void> third) { third_ = std::move(third); }

 private:
  std::weak_ptr<void> first_;
  std::weak_ptr<void> second_;
  std::weak_ptr<void> third_;
};

}  // namespace ui
