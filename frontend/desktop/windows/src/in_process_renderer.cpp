#include "in_process_renderer.h"

#include <chrono>

#include "cef_view/global/cef_view_app.h"
#include "platform/cef/src/cef_app.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/cef/src/cef_task.h"
#include "platform/cef/src/in_process_host.h"
#include "render_process/renderer_app_delegate.h"

namespace tovra {
namespace {

int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

InProcessRenderer::InProcessRenderer()
    : delegate_(std::make_shared<RendererAppDelegate>()),
      host_(std::make_unique<cef::InProcessHost>(new cefview::CefViewApp(delegate_))),
      lastMs_(steadyMs()) {}

InProcessRenderer::~InProcessRenderer() = default;

void InProcessRenderer::pump() {
  cef::TaskRunner& renderer = cef::taskRunner(TID_RENDERER);
  renderer.runUntilIdle();
  const int64_t now = steadyMs();
  if (now > lastMs_) {
    renderer.advance(now - lastMs_);
    lastMs_ = now;
  }
  // The browser side got each message already; the host's own record of them would only grow.
  host_->clearMessages();
  const auto& console = host_->consoleMessages();
  for (; consoleSeen_ < console.size(); ++consoleSeen_) {
    const cef::ConsoleMessage& line = console[consoleSeen_];
    LOG(INFO) << "[Page] " << line.level.ToString() << ": " << line.text.ToString();
  }
}

}  // namespace tovra
