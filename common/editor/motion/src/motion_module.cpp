#include "motion/src/motion_module.h"

namespace motion {

MotionModule::MotionModule()
    : trigger_(std::make_shared<MotionTrigger>()), controller_(std::make_shared<MotionController>()) {}

void MotionModule::setDelegates(std::vector<std::shared_ptr<MotionDelegate>> delegates) {
  std::lock_guard lock(mutex_);
  delegates_.swap(delegates);
}

std::vector<std::shared_ptr<MotionDelegate>> MotionModule::delegates() const {
  std::lock_guard lock(mutex_);
  return delegates_;
}

}  // namespace motion
