#pragma once

#include <memory>

namespace foundation {

// Context captured when a task is wrapped and handed back around its run; its meaning belongs to
// whoever installed the hooks (the UI layer).
using TaskHookContext = std::shared_ptr<void>;

using TaskCaptureHook = void (*)(TaskHookContext* out);
using TaskEnterHook = void (*)(const TaskHookContext* context);
using TaskLeaveHook = void (*)();

struct TaskHooks {
  TaskCaptureHook capture = nullptr;
  TaskEnterHook enter = nullptr;
  TaskLeaveHook leave = nullptr;
};

// Installs the process-wide hooks once; later calls are ignored. Any of the three may be null.
void InstallTaskHooks(TaskCaptureHook capture, TaskEnterHook enter, TaskLeaveHook leave);

// The installed hooks, or null. Installed hooks are never freed or replaced.
const TaskHooks* CurrentTaskHooks();

}  // namespace foundation
