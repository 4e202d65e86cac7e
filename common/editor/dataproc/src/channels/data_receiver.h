#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dataproc/src/change_set.h"
#include "dataproc/src/commander.h"
#include "schema_gen/schema_fwd.h"

namespace dataproc {

// Told what the data receiver delivered.
class DataReceiverListener {
 public:
  virtual ~DataReceiverListener() = default;
  virtual void onMessage(const std::shared_ptr<Schema::Message>&) {}
  virtual void onRawMessage(const uint8_t* data, size_t size, bool offlineReplay) = 0;
  virtual bool onSchemaReady() { return true; }
  virtual void onVersionBuilt() {}
};

// Hands the change sets the commander applies to a receiver (the document's tree builder).
class ChangeSetForwarder : public CommanderListener {
 public:
  explicit ChangeSetForwarder(std::shared_ptr<ChangeSetReceiver> receiver) : receiver_(std::move(receiver)) {}
  void onCommanderChange(const ChangeSetPtr& changes, int32_t reason) override;

 private:
  std::shared_ptr<ChangeSetReceiver> receiver_;
};

// The entry through which the bridge delivers a document version, the peer's binary schema and raw
// collaboration messages. Main thread only.
class DataReceiver {
 public:
  explicit DataReceiver(std::shared_ptr<Commander> commander) : commander_(std::move(commander)) {}

  void addListener(std::shared_ptr<DataReceiverListener> listener) {
    if (listener) listeners_.push_back(std::move(listener));
  }

  void receiveSchema(const uint8_t* data, size_t size);
  // The bytes are the caller's; listeners copy what they keep.
  void receiveMessage(const uint8_t* data, size_t size, bool offlineReplay);
  void receiveVersion(const uint8_t* data, size_t size);
  // Clears the history and runs the reset command ahead of a new version.
  void prepareForVersionDecode();
  void buildTree(const std::shared_ptr<Schema::Version>& version);

 private:
  std::shared_ptr<Commander> commander_;
  std::vector<std::shared_ptr<DataReceiverListener>> listeners_;
};

// How the collaboration service runs a request of the kind: 1 for kinds 4 to 6, else 3.
int32_t collabRequestRunMode(int32_t requestKind);

}  // namespace dataproc
