#pragma once

#include <atomic>
#include <memory>

namespace foundation {
class ContextCollection;
}  // namespace foundation
namespace dataproc {
class Commander;
}  // namespace dataproc

namespace interaction {

// The state the gesture dispatch consults before it lets an edit through (the UI context's
// interaction state).
struct DispatchState {
  std::atomic<bool> dataUploadEnabled{true};
  void setDataUploadEnabled(bool enabled) { dataUploadEnabled.store(enabled); }
  void setDataUpload(bool enabled) { setDataUploadEnabled(enabled); }
};

// Sets the commander's data-upload flag on behalf of the page.
struct DataUploadSwitch {
  std::shared_ptr<foundation::ContextCollection> currentPage;
  std::shared_ptr<void> moduleA;
  std::shared_ptr<void> moduleB;
  std::shared_ptr<dataproc::Commander> commander;
  void setEnabled(bool enabled);
};

}  // namespace interaction
