#pragma once

#include <string>

namespace platform {

// A named, session-wide mutex in the manner of CreateMutexW/OpenMutexW, made of an flock() on a
// lock file in the platform state folder. The lock belongs to the open file description, so it
// is released when the holder closes it or its process ends, however it ends; it is not
// inherited by child processes (the descriptor is close-on-exec).
class NamedMutex {
 public:
  enum class CreateResult { kCreated, kAlreadyExists, kFailed };

  NamedMutex() = default;
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Creates the mutex and takes it. kAlreadyExists when another holder (in this or another
  // process) has it; kFailed when the lock file cannot be made (no state folder, bad name).
  CreateResult create(const std::string& name);
  bool isHeld() const { return fd_ >= 0; }
  void release();

  // True when some holder has the mutex right now (the OpenMutexW test).
  static bool exists(const std::string& name);

  // The lock file that stands for `name`; empty when the state folder is unavailable.
  static std::string lockFilePath(const std::string& name);

 private:
  int fd_ = -1;
};

}  // namespace platform
