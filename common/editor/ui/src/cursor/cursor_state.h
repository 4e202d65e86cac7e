#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ui {

// A cursor kind (numbers shared by the gesture receivers and the cursor listeners; 0 is the
// default cursor) and the rotation of its image in degrees.
struct CursorRequest {
  int32_t kind = 0;
  float angle = 0;
};

class CursorListener {
 public:
  virtual ~CursorListener() = default;
  virtual void onCursorChanged(const CursorRequest& request) = 0;
};

// The canvas cursor shared by the gesture receivers: the current request and its listeners.
// Used on the engine's main thread.
class CursorState {
 public:
  // Stores the request and tells every listener, in list order, unless kind and angle equal the
  // current ones (float equality).
  void setCursor(const CursorRequest& request);
  // Stores and tells the listeners in any case.
  void forceCursor(const CursorRequest& request);

  const CursorRequest& current() const { return current_; }

  void addListener(std::shared_ptr<CursorListener> listener);
  void removeListener(const std::shared_ptr<CursorListener>& listener);

 private:
  void notify();

  CursorRequest current_;
  std::vector<std::shared_ptr<CursorListener>> listeners_;
};

}  // namespace ui
