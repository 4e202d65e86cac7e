// One raw collaboration message, as the front end hands it over, into a collaboration client over a
// real node tree: the pre-parse, then a version build, a streamed page graft or the full decode and
// the message handler. Whatever the bytes, the client must neither crash nor read outside them. The
// first byte picks the negotiation state and the offline-replay mark; the rest is the message
// (plain or zstd).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dataproc/src/collab/collab.h"
#include "dataproc/tests/support/collab_fixture.h"
#include "dataproc/tests/support/version_documents.h"

namespace {

struct Client {
  dataproc::testing::BuildPipeline pipe;
  std::shared_ptr<dataproc::MessageSender> sender = std::make_shared<dataproc::MessageSender>();
  std::shared_ptr<dataproc::Collab> collab;
  Client() {
    sender->addListener(std::make_shared<dataproc::testing::SentMessages>());
    collab = std::make_shared<dataproc::Collab>(pipe.commander, sender, pipe.guids);
    pipe.commander->addListener(collab);
    pipe.receiver->addListener(collab);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // A fresh client per input keeps runs independent of each other.
  Client client;
  uint8_t mode = data[0];
  if (mode & 1) {
    client.collab->setConnectionState(dataproc::kCollabConnected);
    if (mode & 2) client.collab->onSchemaReady();
  }
  client.pipe.receiver->receiveMessage(data + 1, size - 1, (mode & 4) != 0);
  return 0;
}
