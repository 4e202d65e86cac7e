#pragma once
// The program's renderer runs in the browser process: one in-process host on the UI thread whose
// render-process handler is the view layer's application object over the renderer delegate, so that every
// browser the program creates loads its page, runs its scripts in V8 and talks to the engine. The host's
// renderer queue is served from the UI loop and its clock follows real time.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace cef {
class InProcessHost;
}

namespace tovra {

class RendererAppDelegate;

class InProcessRenderer {
 public:
  // Creates the host; call on the UI thread after CEF is initialized.
  InProcessRenderer();
  ~InProcessRenderer();
  InProcessRenderer(const InProcessRenderer&) = delete;
  InProcessRenderer& operator=(const InProcessRenderer&) = delete;

  // Runs the renderer's due tasks, moves its clock to now and logs what the pages wrote to the
  // console; a UI-loop poller.
  void pump();

  cef::InProcessHost& host() { return *host_; }

 private:
  // The application object holds its delegates weakly: this keeps the renderer's.
  std::shared_ptr<RendererAppDelegate> delegate_;
  std::unique_ptr<cef::InProcessHost> host_;
  int64_t lastMs_ = 0;
  size_t consoleSeen_ = 0;
};

}  // namespace tovra
