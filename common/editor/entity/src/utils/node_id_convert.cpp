#include "entity/src/utils/node_id_convert.h"

#include <absl/container/inlined_vector.h>

#include <charconv>

#include "absl/log/log.h"
#include "entity/src/nodes/base_node.h"

namespace entity {
namespace {

using GuidList = absl::InlinedVector<Schema::GUID, 8>;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads a run of digits at text[pos] into an unsigned 32-bit number. The run is consumed even
// when it overflows; false for an empty run or an overflow.
bool readNumber(std::string_view text, size_t& pos, uint32_t& out) {
  if (pos >= text.size() || !isDigit(text[pos])) return false;
  uint32_t value = 0;
  bool overflow = false;
  for (; pos < text.size() && isDigit(text[pos]); ++pos) {
    const uint32_t digit = uint32_t(text[pos] - '0');
    if (value < 429496729u || (value == 429496729u && digit <= 5)) {
      value = value * 10 + digit;
    } else {
      overflow = true;
    }
  }
  out = value;
  return !overflow;
}

bool readGuid(std::string_view text, size_t& pos, Schema::GUID& guid) {
  uint32_t session, local;
  if (!readNumber(text, pos, session)) return false;
  if (pos >= text.size() || text[pos] != ':') return false;
  ++pos;
  if (!readNumber(text, pos, local)) return false;
  guid = makeGuid(session, local);
  return true;
}

bool parseChain(std::string_view text, GuidList& guids) {
  if (text.empty()) return false;
  size_t pos = 0;
  for (;;) {
    Schema::GUID guid;
    if (!readGuid(text, pos, guid)) return false;
    guids.push_back(guid);
    if (pos == text.size()) return true;
    if (text[pos] != ';') return false;
    ++pos;
  }
}

NodeIdPtr nullGuidId() {
  return makeNodeIdHandle(NodeIdRegistry::instance().intern(nullGuid(), nullptr));
}

std::shared_ptr<Schema::GUIDPath> pathFrom(const NodeIdRecord* first) {
  std::vector<std::shared_ptr<Schema::GUID>> links;
  for (const NodeIdRecord* r = first; r; r = r->parent)
    links.push_back(std::make_shared<Schema::GUID>(r->guid));
  auto path = std::make_shared<Schema::GUIDPath>();
  path->set_nodeIds(links);
  return path;
}

}  // namespace

void appendGuidText(std::string& out, const Schema::GUID& guid) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, guid.sessionNumber());
  *r.ptr++ = ':';
  r = std::to_chars(r.ptr, buf + sizeof buf, guid.localNumber());
  out.append(buf, r.ptr);
}

const Schema::GUID& nullGuid() {
  static const Schema::GUID guid = makeGuid(kNullGuidPart, kNullGuidPart);
  return guid;
}

NodeIdPtr convertNodeId(const std::string& text) {
  GuidList guids;
  if (!parseChain(text, guids)) {
    LOG(INFO) << "node_id is invalid: " << text;
    return nullGuidId();
  }
  // Link by link from the outermost, as each link is interned under the one after it.
  const NodeIdRecord* record = nullptr;
  auto& registry = NodeIdRegistry::instance();
  for (size_t i = guids.size(); i-- > 0;) record = registry.intern(guids[i], record);
  return makeNodeIdHandle(record);
}

std::vector<NodeIdPtr> convertNodeIds(const std::vector<std::string>& texts) {
  std::vector<NodeIdPtr> out;
  out.reserve(texts.size());
  for (const std::string& text : texts) out.push_back(convertNodeId(text));
  return out;
}

bool isGuidText(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != colon && !isDigit(text[i])) return false;
  }
  return true;
}

std::shared_ptr<Schema::GUID> parseGuid(const std::string& text) {
  size_t pos = 0;
  Schema::GUID guid;
  if (!isGuidText(text) || !readGuid(text, pos, guid)) {
    LOG(INFO) << "guid_id is invalid: " << text;
    return nullptr;
  }
  return std::make_shared<Schema::GUID>(guid);
}

std::string formatGuid(const Schema::GUID& guid) {
  std::string out;
  appendGuidText(out, guid);
  return out;
}

std::string nodeIdToString(const NodeIdPtr& id) {
  return id ? dataproc::guids_to_string(*id) : std::string("0:0");
}

std::vector<std::string> nodeIdStringsOfSet(const NodeIdSet& ids) {
  std::vector<std::string> out;
  out.reserve(ids.size());
  for (const NodeIdPtr& id : ids) out.push_back(nodeIdToString(id));
  return out;
}

std::vector<std::string> nodeIdStringsOfNodes(const std::vector<std::shared_ptr<BaseNodeMixin>>& nodes) {
  std::vector<std::string> out;
  out.reserve(nodes.size());
  for (const auto& node : nodes) {
    const NodeIdPtr* id = node ? &node->nodeId() : nullptr;
    out.push_back(id && *id ? dataproc::guids_to_string(**id) : std::string("0:0"));
  }
  return out;
}

std::vector<std::shared_ptr<Schema::GUID>> node_id_to_guids(const NodeIdPtr& id) {
  std::vector<std::shared_ptr<Schema::GUID>> out;
  if (!id) return out;
  for (const NodeIdRecord* r = id->record(); r; r = r->parent)
    out.push_back(std::make_shared<Schema::GUID>(r->guid));
  return out;
}

std::shared_ptr<Schema::GUIDPath> node_id_to_guid_path(const NodeId& id) {
  return id.record() ? pathFrom(id.record()) : nullptr;
}

std::shared_ptr<Schema::GUIDPath> node_id_path_of(const NodeId& id) {
  if (!id.record() || !id.record()->parent) return nullptr;
  return pathFrom(id.record()->parent);
}

NodeIdPtr concat_node_id(const NodeIdPtr& inner, const NodeIdPtr& outer) {
  if (!inner || !inner->record()) return outer;
  if (!outer || !outer->record()) return inner;
  GuidList guids;
  for (const NodeIdRecord* r = inner->record(); r; r = r->parent) guids.push_back(r->guid);
  return makeNodeIdHandle(NodeIdRegistry::instance().internPath(guids.data(), guids.size(), outer->record()));
}

bool node_id_is_prefix_of(const NodeIdPtr& a, const NodeIdPtr& b) {
  const NodeIdRecord* x = a ? a->record() : nullptr;
  const NodeIdRecord* y = b ? b->record() : nullptr;
  if (!x) return !y;
  if (!y) return true;
  for (;;) {
    if (!sameGuid(x->guid, y->guid)) return false;
    if (!y->parent) return !x->parent;
    if (!x->parent) return true;
    x = x->parent;
    y = y->parent;
  }
}

}  // namespace entity

namespace dataproc {

std::string guids_to_string(const entity::NodeId& id) {
  if (!id.record()) return "nullptr";
  std::string out;
  out.reserve(48);
  for (const entity::NodeIdRecord* r = id.record(); r; r = r->parent) {
    if (r != id.record()) out.push_back(';');
    entity::appendGuidText(out, r->guid);
  }
  return out;
}

bool is_null_guid(const std::shared_ptr<const Schema::GUID>& guid) {
  return !guid || entity::isNullGuid(*guid);
}

}  // namespace dataproc
