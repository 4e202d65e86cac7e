#include "bridge/include/bridge/base/run.h"

namespace bridge::detail {

std::string selectCommitTag(const std::shared_ptr<HandlerContext>& context) {
  if (context && context->kind == HandlerContext::kCommitTagKind) return context->tag;
  return dataproc::current_commit_tag();
}

void postTagged(foundation::TaskChannel channel, std::function<void()> work, std::string tag) {
  foundation::TaskManager::submit(
      channel,
      [work = std::move(work), tag = std::move(tag)]() {
        dataproc::CommitTagScope scope(tag);
        work();
      },
      0);
}

}  // namespace bridge::detail
