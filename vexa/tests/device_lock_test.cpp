#include <gtest/gtest.h>

#include <system_error>
#include <thread>

#include "vexa/src/gpu/device.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {
namespace {

// A device without a GPU whose make-current answer the test sets.
class ScriptedDevice : public Device {
 public:
  ScriptedDevice() : Device(nullptr) {}
  bool mutexIsFree() {
    if (!locker_.try_lock()) return false;
    locker_.unlock();
    return true;
  }
  bool makeCurrent = false;
  int lockCalls = 0;

 protected:
  bool onLockContext() override {
    ++lockCalls;
    return makeCurrent;
  }
};

TEST(DeviceLockTest, FailedLocksLeaveTheDeviceFree) {
  struct Case {
    const char* name;
    bool lost;
    int lockCalls;
  };
  for (const auto& row : {Case{"make-current fails", false, 1}, Case{"context lost", true, 0}}) {
    SCOPED_TRACE(row.name);
    ScriptedDevice device;
    if (row.lost) device.markContextLost();
    EXPECT_EQ(device.lockContext(), nullptr);
    EXPECT_EQ(device.lockCalls, row.lockCalls);
    EXPECT_TRUE(device.mutexIsFree());
    // A failed lock leaves no owner behind: locking again fails the same way, without a throw.
    EXPECT_EQ(device.lockContext(), nullptr);
  }
}

TEST(DeviceLockTest, ASecondLockOnTheHoldingThreadThrows) {
  auto device = TestDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_NE(device->lockContext(), nullptr);
  try {
    device->lockContext();
    ADD_FAILURE() << "no exception";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::resource_deadlock_would_occur);
  }
  device->unlock();
  // Another thread may take the device once it is unlocked, and this thread again after that.
  bool locked = false;
  std::thread other([&] {
    locked = device->lockContext() != nullptr;
    if (locked) device->unlock();
  });
  other.join();
  EXPECT_TRUE(locked);
  ASSERT_NE(device->lockContext(), nullptr);
  device->unlock();
}

}  // namespace
}  // namespace vexa
