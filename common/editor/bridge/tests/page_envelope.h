#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bridge/include/bridge/base/bridge_adapter.h"
#include "schema_gen/schema.h"

namespace bridge::testing {

// What the page does with a delivered event buffer: copies, frees and decodes it.
inline Schema::BridgeLongLivedCallback takePageEnvelope(uint32_t handle) {
  auto table = BridgeAdapter::instance()->bufferTable();
  const auto* data = static_cast<const uint8_t*>(table->get(handle));
  std::vector<uint8_t> bytes(data, data + table->size(handle));
  table->free(handle);
  Schema::BridgeLongLivedCallback envelope;
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  EXPECT_TRUE(envelope.decode(bb, nullptr));
  return envelope;
}

}  // namespace bridge::testing
