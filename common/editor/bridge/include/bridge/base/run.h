#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "absl/log/check.h"
#include "bridge/include/bridge/base/handler_context.h"
#include "dataproc/src/commander.h"
#include "foundation/src/thread_pool.h"
#include "schema_gen/schema.h"

namespace bridge {

namespace detail {
// The commit tag a call's work runs under: the context's tag for kind 3, else the calling
// thread's current tag.
std::string selectCommitTag(const std::shared_ptr<HandlerContext>& context);
// Submits a task that runs `work` under `tag`, restoring the executing thread's tag afterwards.
void postTagged(foundation::TaskChannel channel, std::function<void()> work, std::string tag);
}  // namespace detail

// Runs `work` on `channel` under the call's commit tag, waits for it and returns its result; an
// exception thrown by the work is rethrown here, after the executing thread's tag is restored.
// Channels other than MainQueue, UIQueue and AuxQueue run the work at once on this thread.
template <typename F>
std::shared_ptr<Schema::BridgeResult> Run(foundation::ThreadChannel channel,
                                          const std::shared_ptr<HandlerContext>& context, F&& work) {
  if (foundation::IsMultiThreaded()) {
    // Only the main thread may be parked while a serial queue runs the work.
    CHECK(foundation::OnMainThread()) << "Run must be called on the main thread";
  }
  std::shared_ptr<Schema::BridgeResult> result;
  std::exception_ptr failure;
  std::function<void()> task = [fn = std::forward<F>(work), tag = detail::selectCommitTag(context), &result,
                                &failure]() mutable {
    try {
      dataproc::CommitTagScope scope(tag);
      result = fn();
    } catch (...) {
      failure = std::current_exception();
    }
  };
  foundation::RunOnChannel(channel, std::move(task));
  if (failure) std::rethrow_exception(failure);
  return result;
}

// Submits `work` to `channel` under the commit tag selected now, on the posting thread, and
// returns at once. An exception of the work is not caught here: it reaches the channel's runner.
template <typename F>
void Post(foundation::TaskChannel channel, const std::shared_ptr<HandlerContext>& context, F&& work) {
  std::function<void()> inner = [fn = std::forward<F>(work)]() mutable { (void)fn(); };
  detail::postTagged(channel, std::move(inner), detail::selectCommitTag(context));
}

}  // namespace bridge
