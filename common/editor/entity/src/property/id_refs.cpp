#include "entity/src/property/id_refs.h"

#include "entity/src/pools/entity_pools.h"

namespace entity {
namespace {

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr uint32_t kStyleTypeField = 76;
constexpr uint32_t kSoftDeletedField = 81;
constexpr uint32_t kKeyField = 345;

uint64_t fnvBytes(const uint8_t* bytes, size_t size, uint64_t h = kFnvOffset) {
  for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * kFnvPrime;
  return h;
}
uint64_t fnvText(const std::string& text) {
  return fnvBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
void putLE(uint8_t* out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = uint8_t(v >> (8 * i));
}
uint64_t fnv4(uint32_t v) {
  uint8_t b[4];
  putLE(b, v, 4);
  return fnvBytes(b, 4);
}
uint64_t fnvGuid(const Schema::GUID& g) {
  uint8_t b[8];
  putLE(b, g.sessionNumber(), 4);
  putLE(b + 4, g.localNumber(), 4);
  return fnvBytes(b, 8);
}
uint64_t combine(uint64_t s, uint64_t v) {
  return s ^ (v + 0x9E3779B9ull + (s << 6) + (s >> 2));
}

IdRef readStyleId(const SharedPropertyGetter* reader, uint32_t field, bool testPresence) {
  if (!reader || (testPresence && !reader->has(field, true))) return nullptr;
  uint32_t id;
  if (!reader->getInto(field, id)) return nullptr;
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  if (!pools) return nullptr;
  std::any value = pools->resolveAny(field, id);
  if (auto* ref = std::any_cast<std::shared_ptr<const Schema::StyleId>>(&value)) return *ref;
  return nullptr;
}

IdRef nodeStyleId(const BaseNodeMixin& node, uint32_t field) {
  PropertyReaderPtr view = node.propertyView();
  return readStyleId(view.get(), field, true);
}

}  // namespace

bool isIdRefUnresolved(const IdRef& ref) {
  if (!ref) return true;
  if (auto guid = ref->guid()) return isNullGuid(*guid);
  auto asset = ref->assetRef();
  return !asset || !asset->assetKey() || !asset->version();
}

bool idRefsEqual(const IdRef& a, const IdRef& b) {
  const bool emptyA = isIdRefUnresolved(a), emptyB = isIdRefUnresolved(b);
  if (emptyA || emptyB) return emptyA && emptyB;
  auto ga = a->guid(), gb = b->guid();
  if (bool(ga) != bool(gb) || (ga && !sameGuid(*ga, *gb))) return false;
  auto aa = a->assetRef(), ab = b->assetRef();
  if (aa == ab) return true;
  if (!aa || !ab) return false;
  if (!aa->assetKey() || !aa->version() || !ab->assetKey() || !ab->version()) return false;
  return *aa->assetKey() == *ab->assetKey() && *aa->version() == *ab->version();
}

size_t IdRefHash::operator()(const IdRef& ref) const {
  if (!ref) return 0;
  auto guid = ref->guid();
  auto asset = ref->assetRef();
  const uint64_t g = guid ? fnvGuid(*guid) : 0;
  uint64_t h1 = g;
  if (asset) {
    const uint64_t a = asset->assetKey() ? fnvText(*asset->assetKey()) : 0;
    const uint64_t b = asset->version() ? fnvText(*asset->version()) << 1 : 0;
    h1 = g ^ ((a ^ b) << 1);
  }
  uint64_t h2 = 17;
  if (guid) h2 = combine(17, combine(combine(17, fnv4(guid->sessionNumber())), fnv4(guid->localNumber())));
  if (asset) {
    uint64_t parts = 17;
    if (asset->assetKey()) parts = combine(17, fnvText(*asset->assetKey()));
    if (asset->version()) parts = combine(parts, fnvText(*asset->version()));
    h2 = combine(h2, parts);
  }
  uint8_t bytes[16];
  putLE(bytes, h1, 8);
  putLE(bytes + 8, h2, 8);
  return size_t(fnvBytes(bytes, 16));
}

std::shared_ptr<Schema::StyleId> makeEmptyIdRef() {
  auto ref = std::make_shared<Schema::StyleId>();
  ref->set_guid(std::make_shared<Schema::GUID>(makeGuid(kNullGuidPart, kNullGuidPart)));
  return ref;
}

std::optional<uint32_t> styleIdField(uint32_t styleType) {
  switch (styleType) {
    case 1:
      return 19;
    case 2:
      return 20;
    case 3:
      return 83;
    case 4:
      return 84;
    case 6:
      return 85;
    default:
      return std::nullopt;
  }
}

uint32_t styleHolderNodeType(uint32_t styleType) {
  switch (styleType) {
    case 1:
    case 2:
    case 4:
      return 10;
    case 3:
      return 13;
    case 6:
      return 4;
    default:
      return 0;
  }
}

uint32_t styleListType(uint32_t styleType) {
  return styleType == 2 ? 1 : styleType;
}

bool isFillOrTextStyleType(uint32_t styleType) {
  return styleType == 1 || styleType == 3;
}

IdRef resolveStyleIdForFill(const BaseNodeMixin& node) {
  return nodeStyleId(node, 19);
}
IdRef resolveStyleIdForStrokeFill(const BaseNodeMixin& node) {
  return nodeStyleId(node, 20);
}
IdRef resolveStyleIdForEffect(const BaseNodeMixin& node) {
  return nodeStyleId(node, 84);
}
IdRef resolveStyleIdForText(const BaseNodeMixin& node) {
  return nodeStyleId(node, 83);
}
IdRef resolveStyleIdForGrid(const std::shared_ptr<const SharedPropertyGetter>& reader) {
  return readStyleId(reader.get(), 85, false);
}

IdRef styleIdOfNode(const std::shared_ptr<BaseNodeMixin>& node, uint32_t styleType) {
  if (!node || !is_scene_node_type(uint32_t(node->nodeType()))) return nullptr;
  switch (styleType) {
    case 1:
    case 2:
    case 4: {
      // Read through the node's scene view; nodes without one have no such reference.
      if (!asSceneNode(node)) return nullptr;
      if (styleType == 1) return resolveStyleIdForFill(*node);
      if (styleType == 2) return resolveStyleIdForStrokeFill(*node);
      return resolveStyleIdForEffect(*node);
    }
    case 3:
      return uint32_t(node->nodeType()) == 13 ? resolveStyleIdForText(*node) : nullptr;
    case 6: {
      PropertyReaderPtr view = node->propertyView();
      return view && view->has(85, true) ? resolveStyleIdForGrid(view) : nullptr;
    }
    default:
      return nullptr;
  }
}

bool isStyleNode(const BaseNodeMixin& node) {
  const NodeIdPtr& id = node.nodeId();
  if (!id || !id->record() || id->parent()) return false;
  PropertyReaderPtr view = node.propertyView();
  return view && view->has(kStyleTypeField, true);
}

bool isPublishedStyleNode(const BaseNodeMixin& node) {
  if (!isStyleNode(node)) return false;
  if (!node.assetKey().empty()) return true;
  PropertyReaderPtr view = node.propertyView();
  return view && view->has(kKeyField, true);
}

bool isListedLocalStyle(const std::shared_ptr<BaseNodeMixin>& node, LocalNodeOptions filter) {
  return node && isStyleNode(*node) && !isPublishedStyleNode(*node) && isLocalNode(node, filter);
}

bool hasLiveStyleRef(const std::shared_ptr<BaseNodeMixin>& node, const IdRef& ref) {
  if (!node || !node->nodeId()) return false;
  if (std::shared_ptr<NodeOwner> owner = node->owner()) return owner->entryOf(*node) != nullptr;
  return !isIdRefUnresolved(ref);
}

bool isSoftDeletedStyle(const BaseNodeMixin& node) {
  PropertyReaderPtr view = node.propertyView();
  uint32_t value;
  return view && view->getInto(kSoftDeletedField, value) && (value & 1);
}

}  // namespace entity
