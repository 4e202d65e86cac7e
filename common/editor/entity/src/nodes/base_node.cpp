#include "entity/src/nodes/base_node.h"

#include <sstream>

#include "entity/src/nodes/id_bound_property_reader.h"
#include "entity/src/nodes/node_reads.h"
#include "entity/src/nodes/property_view.h"
#include "entity/src/utils/node_id_convert.h"
#include "entity/src/utils/property.h"
#include "schema_gen/schema.h"

namespace entity {
namespace {

constexpr uint32_t kGuidField = 1;
constexpr uint32_t kParentIndexField = 3;
constexpr uint32_t kTypeField = 4;
constexpr uint32_t kNameField = 5;
constexpr uint32_t kSizeField = 11;
constexpr uint32_t kTransformField = 12;
constexpr uint32_t kVersionField = 79;
constexpr uint32_t kStateGroupField = 107;
constexpr uint32_t kPropsAreBubbledField = 130;
constexpr uint32_t kAssetKeyField = 387;
constexpr uint32_t kTokenField = 397;
constexpr uint32_t kFlagField = 398;

constexpr uint32_t kFrameType = 4;
constexpr uint32_t kSectionType = 25;
constexpr uint32_t kSlideType = 32;

std::atomic<NodeTypeNameFunction> gTypeNames{nullptr};

template <class T>
std::shared_ptr<const T> resolveWord(uint32_t field, uint32_t word) {
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  return pools ? resolve<T>(*pools, field, word) : nullptr;
}

std::string idText(const NodeIdPtr& id) {
  return id ? dataproc::guids_to_string(*id) : std::string("nullptr");
}

}  // namespace

void setNodeTypeNameFunction(NodeTypeNameFunction names) {
  gTypeNames.store(names, std::memory_order_release);
}

std::string nodeTypeUpperName(Schema::NodeType type) {
  if (NodeTypeNameFunction names = gTypeNames.load(std::memory_order_acquire)) return names(type);
  return std::to_string(uint32_t(type));
}

BaseNodeMixin::BaseNodeMixin(std::shared_ptr<SharedProperty> property) {
  if (!property) return;
  const NodeIdPtr& id = property->nodeId();
  if (property->has(kGuidField, true) && id && id->record() && id->parent()) {
    auto reader = std::make_shared<IdBoundPropertyReader>(id);
    reader->setParentSet(property->fallback());
    committedProperty_ = std::move(reader);
  } else {
    committedProperty_ = std::move(property);
  }
}

BaseNodeMixin::~BaseNodeMixin() = default;

PropertyReaderPtr BaseNodeMixin::propertyView() const {
  if (propertyViewCache_) return propertyViewCache_;
  return dataproc::cached_property_view(*this);
}

PropertyReaderPtr BaseNodeMixin::layoutView() const {
  if (layoutViewCache_) return layoutViewCache_;
  return dataproc::build_stored_view(*this);
}

// The words of effects, vectorData and textData are left to the view's blob hook.
void BaseNodeMixin::applyReadHook(uint32_t field, uint32_t* value) const {
  if (field == 24 || field == 31 || field == 42) return;
  std::shared_ptr<NodeValueResolver> context = readContext_.lock();
  if (!context) return;
  context->adjustFieldValue(nodeId(), field, value);
}

uint32_t BaseNodeMixin::getFieldRaw(uint32_t field) const {
  PropertyReaderPtr view = propertyView();
  return view ? view->get(field) : kNoId;
}

uint32_t BaseNodeMixin::getField(uint32_t field) const {
  uint32_t value = getFieldRaw(field);
  applyReadHook(field, &value);
  return value;
}

bool BaseNodeMixin::getFieldInto(uint32_t field, uint32_t* out) const {
  PropertyReaderPtr view = propertyView();
  if (!out || !view || !view->getInto(field, *out)) return false;
  applyReadHook(field, out);
  return true;
}

bool BaseNodeMixin::resolveFieldValue(uint32_t field, uint32_t index, std::any* out) const {
  if (!out || index == kNoId) return false;
  std::shared_ptr<NodeValueResolver> context = readContext_.lock();
  return context && context->resolveFieldValue(nodeId(), field, index, out);
}

uint32_t BaseNodeMixin::get(uint32_t field) const {
  uint32_t value;
  return getFieldInto(field, &value) ? value : 0;
}

bool BaseNodeMixin::getInto(uint32_t field, uint32_t& out) const {
  return getFieldInto(field, &out);
}

bool BaseNodeMixin::resolveContextValue(uint32_t, uint32_t, const BaseNodeMixin&) const {
  return false;
}

std::shared_ptr<SharedProperty> BaseNodeMixin::ownProperty() const {
  return std::dynamic_pointer_cast<SharedProperty>(committedProperty_);
}

void BaseNodeMixin::setPrototype(std::shared_ptr<SharedProperty> prototype) {
  prototype_ = std::move(prototype);
}

void BaseNodeMixin::setDerivedProperty(std::shared_ptr<SharedProperty> property) {
  derivedProperty_ = std::move(property);
  onLinksChanged();
}

void BaseNodeMixin::setInheritFrom(const std::shared_ptr<BaseNodeMixin>& source) {
  if (source.get() == this) return;
  if (source) {
    inheritFrom_ = source->nodeId();
  } else {
    inheritFrom_.reset();
    clearOverrideLevels();
    derivedProperty_.reset();
  }
  onLinksChanged();
}

void BaseNodeMixin::setPositionInheritFrom(const std::shared_ptr<BaseNodeMixin>& source) {
  positionInheritFrom_ = source ? source->nodeId() : nullptr;
  onLinksChanged();
}

std::shared_ptr<BaseNodeMixin> BaseNodeMixin::positionSourceNode() const {
  std::shared_ptr<NodeOwner> owner = owner_.lock();
  if (!owner) return nullptr;
  const NodeIdPtr& id = positionInheritFrom_ ? positionInheritFrom_ : inheritFrom_;
  return id ? owner->nodeById(id) : nullptr;
}

std::shared_ptr<BaseNodeMixin> BaseNodeMixin::inheritSource() const {
  std::shared_ptr<NodeOwner> owner = owner_.lock();
  return owner && inheritFrom_ ? owner->nodeById(inheritFrom_) : nullptr;
}

NodeIdPtr BaseNodeMixin::contextSource() const {
  return enclosingId();
}

void BaseNodeMixin::restoreLinks(const SavedNodeLinks& saved, const std::shared_ptr<NodeOwner>& tree) {
  if (saved.scaleFactor) scaleFactor_ = saved.scaleFactor;
  if (saved.overrideKeeper) setOverrideKeeper(saved.overrideKeeper);
  if (saved.inheritFrom && tree) {
    if (auto node = tree->nodeById(saved.inheritFrom)) setInheritFrom(node);
  }
  if (saved.derivedProperty) derivedProperty_ = saved.derivedProperty;
  if (saved.positionInheritFrom && tree) {
    if (auto node = tree->nodeById(saved.positionInheritFrom)) setPositionInheritFrom(node);
  }
}

SavedNodeLinks BaseNodeMixin::savedLinks() const {
  return SavedNodeLinks{inheritFrom_, positionInheritFrom_, overrideKeeper_, scaleFactor_, derivedProperty_};
}

void BaseNodeMixin::setScaleFactor(const std::shared_ptr<const float>& factor) {
  scaleFactor_ = factor;
}

void BaseNodeMixin::setSecondScaleFactor(const std::shared_ptr<const float>& factor) {
  secondScale_ = factor;
}

void BaseNodeMixin::setOwner(std::weak_ptr<NodeOwner> owner) {
  owner_ = std::move(owner);
  std::shared_ptr<NodeOwner> alive = owner_.lock();
  std::shared_ptr<NodeValueResolver> context = alive ? alive->readContext() : nullptr;
  readContext_ = context;
  readContextAddress_ = context.get();
}

std::shared_ptr<BaseNodeMixin> BaseNodeMixin::parent() const {
  auto owner = owner_.lock();
  return owner ? owner->parentOf(*this) : nullptr;
}

std::shared_ptr<BaseNodeMixin> BaseNodeMixin::ownerEntry() const {
  auto owner = owner_.lock();
  return owner ? owner->entryOf(*this) : nullptr;
}

void BaseNodeMixin::setPropertyViewCache(std::shared_ptr<const PropertyReader> view) {
  propertyViewCache_ = std::move(view);
}

void BaseNodeMixin::setLayoutViewCache(std::shared_ptr<const PropertyReader> view) {
  layoutViewCache_ = std::move(view);
}

void BaseNodeMixin::setViewKey(std::shared_ptr<const PropertyReader> layer) {
  viewKey_ = std::move(layer);
}

void BaseNodeMixin::setAuxiliary(std::shared_ptr<const void> handle) {
  auxiliary_ = std::move(handle);
}

const ProKeyBitSet& BaseNodeMixin::positionKeys() const {
  static const ProKeyBitSet kKeys{12, 11, 3, 6, 7, 5, 125, 419, 124, 28, 29, 66, 69, 130, 70, 4};
  return kKeys;
}

const ProKeyBitSet& BaseNodeMixin::ownKeys() const {
  static const ProKeyBitSet kKeys{1, 82, 126, 163};
  return kKeys;
}

const ProKeyBitSet& BaseNodeMixin::linkKeys() const {
  static const ProKeyBitSet kKeys{86, 128};
  return kKeys;
}

const ProKeyBitSet& BaseNodeMixin::geometryKeys() const {
  static const ProKeyBitSet kKeys{11, 12, 90, 134, 165};
  return kKeys;
}

const ProKeyBitSet& BaseNodeMixin::identityKeys() const {
  static const ProKeyBitSet kKeys{4,   5,   86, 163, 3,   1,   82,  128, 31,  125, 124,
                                  130, 126, 55, 145, 387, 386, 119, 80,  122, 398, 70};
  return kKeys;
}

const ProKeyBitSet& BaseNodeMixin::layoutKeys() const {
  static const ProKeyBitSet kKeys{12,  11,  3,   4,   86,  163, 1,   82, 128, 125,
                                  124, 130, 126, 165, 387, 386, 119, 80, 122};
  return kKeys;
}

const ProKeyBitSet& BaseNodeMixin::overrideExcludedKeys() {
  static const ProKeyBitSet kKeys{1, 3, 4, 11, 12, 82};
  return kKeys;
}

const std::vector<uint32_t>& BaseNodeMixin::nestedLockedFields() {
  static const std::vector<uint32_t> kFields{3,  12,  11,  58,  72,  29,  28,  13,  14,
                                             39, 389, 390, 391, 392, 393, 394, 395, 149};
  return kFields;
}

const ProKeyBitSet& BaseNodeMixin::scalableKeys() {
  static const ProKeyBitSet kKeys{15, 89, 95, 96,  97, 98, 26, 32, 33, 34, 35,  11,  12, 24,  45,
                                  46, 47, 42, 165, 60, 61, 67, 68, 73, 59, 236, 237, 90, 134, 31};
  return kKeys;
}

const NodeIdPtr& BaseNodeMixin::nodeId() const {
  return committedProperty_ ? committedProperty_->nodeId() : dataproc::empty_node_id();
}

bool BaseNodeMixin::hasNestedId() const {
  const NodeIdPtr& id = nodeId();
  return id && id->record() && id->parent();
}

NodeIdPtr BaseNodeMixin::parentId() const {
  std::shared_ptr<const Schema::ParentIndex> index = parentIndex();
  if (!index || !index->guid()) return nullptr;
  return makeNodeIdHandle(NodeIdRegistry::instance().intern(*index->guid(), nullptr));
}

NodeIdPtr BaseNodeMixin::enclosingId() const {
  return hasNestedId() ? makeNodeIdHandle(nodeId()->parent()) : nullptr;
}

// Reads from the committed property alone while the node has no other layer.
static bool readsCommittedOnly(const BaseNodeMixin& node) {
  return !node.propertyViewCache() && !node.derivedProperty() && !node.inheritFrom() &&
         !node.overrideKeeper() && !node.positionInheritFrom() && node.committedProperty();
}

Schema::NodeType BaseNodeMixin::nodeType() const {
  if (readsCommittedOnly(*this) && committedProperty_->has(kTypeField, false)) {
    return Schema::NodeType(committedProperty_->get(kTypeField));
  }
  PropertyReaderPtr view = propertyView();
  return Schema::NodeType(view ? view->get(kTypeField) : 0);
}

std::string BaseNodeMixin::name(const std::string& fallback) const {
  std::string text = pooledFieldText(propertyView().get(), kNameField);
  return text.empty() ? fallback : text;
}

void BaseNodeMixin::clearName() {
  if (auto own = ownProperty()) set_node_name(*own, std::string());
}

std::shared_ptr<const Schema::ParentIndex> BaseNodeMixin::parentIndex() const {
  uint32_t word;
  if (readsCommittedOnly(*this) && committedProperty_->has(kParentIndexField, false)) {
    if (!committedProperty_->getInto(kParentIndexField, word)) return nullptr;
  } else {
    PropertyReaderPtr view = propertyView();
    if (!view || !view->getInto(kParentIndexField, word)) return nullptr;
  }
  return resolveWord<Schema::ParentIndex>(kParentIndexField, word);
}

bool BaseNodeMixin::propsAreBubbled() const {
  PropertyReaderPtr view = propertyView();
  uint32_t word;
  return view && view->has(kPropsAreBubbledField, true) && view->getInto(kPropsAreBubbledField, word) &&
         (word & 1);
}

Decimal BaseNodeMixin::positionKey() const {
  std::shared_ptr<const Schema::ParentIndex> index = parentIndex();
  return index ? Decimal(index->position()) : Decimal();
}

static bool isComponentSet(const BaseNodeMixin& node) {
  PropertyReaderPtr view = node.propertyView();
  uint32_t word;
  return view && view->has(kStateGroupField, true) && view->getInto(kStateGroupField, word) && (word & 1);
}

bool BaseNodeMixin::supports(uint32_t kind) const {
  switch (kind) {
    case 1:
      return !inheritFrom_;
    case 2:
    case 4:
    case 8:
    case 16:
    case 32:
    case 64:
    case 128:
    case 1024:
    case 2048:
      return !hasNestedId();
    case 512:
      return uint32_t(nodeType()) != kSectionType && !hasNestedId();
    case 4096: {
      std::shared_ptr<const BaseNodeMixin> self = shared_from_this();
      const uint32_t type = uint32_t(self->nodeType());
      return type == kSlideType || (type == kFrameType && !isComponentSet(*self));
    }
    default:
      return true;
  }
}

uint32_t BaseNodeMixin::capabilities() const {
  static constexpr uint32_t kKinds[] = {1, 2, 4, 8, 16, 32, 64, 128, 512, 1024, 2048, 4096};
  uint32_t mask = 0;
  for (uint32_t kind : kKinds) {
    if (supports(kind)) mask |= kind;
  }
  return mask;
}

bool BaseNodeMixin::removeNestedLockedFields(ProKeyBitSet& mask) const {
  if (!hasNestedId()) return true;
  bool untouched = true;
  for (uint32_t field : nestedLockedFields()) {
    if (mask.test(field)) {
      mask.remove(field);
      untouched = false;
    }
  }
  return untouched;
}

std::string BaseNodeMixin::description() const {
  PropertyReaderPtr view = propertyView();
  uint32_t word;
  std::shared_ptr<const Schema::Matrix> matrix = view && view->getInto(kTransformField, word)
                                                     ? resolveWord<Schema::Matrix>(kTransformField, word)
                                                     : nullptr;
  std::shared_ptr<const Schema::Vector> size =
      view && view->getInto(kSizeField, word) ? resolveWord<Schema::Vector>(kSizeField, word) : nullptr;
  const Schema::Matrix m = matrix ? *matrix : Schema::Matrix();
  const Schema::Vector s = size ? *size : Schema::Vector();

  std::ostringstream os;
  os << idText(nodeId()) << '|' << nodeTypeUpperName(nodeType()) << '|' << '(' << m.m02() << ',' << m.m12()
     << ',' << s.x() << ',' << s.y() << ')' << "(sx:" << m.m00() << ",kx:" << m.m01() << ",sy:" << m.m10()
     << ",ky:" << m.m11() << ")\n";
  if (inheritFrom_) os << "inherit from: " << idText(inheritFrom_) << '\n';
  if (positionInheritFrom_) os << "position inherit from: " << idText(positionInheritFrom_) << '\n';
  if (derivedProperty_ && !derivedProperty_->keys(true).empty()) {
    os << "derivedProperty:" << derivedProperty_->toDebugString() << '\n';
  }
  if (committedProperty_ && !committedProperty_->keys(false).empty()) {
    os << "commited_property:" << committedProperty_->toDebugString() << '\n';
  }
  if (keeperReader_ && !keeperReader_->keys(true).empty()) {
    os << "override_keeper:" << keeperReader_->toDebugString() << '\n';
  }
  return os.str();
}

std::string BaseNodeMixin::assetKey() const {
  return pooledFieldText(layoutView().get(), kAssetKeyField);
}

std::string BaseNodeMixin::versionString() const {
  return pooledFieldText(layoutView().get(), kVersionField);
}

std::shared_ptr<Schema::AssetRef> BaseNodeMixin::assetRef() const {
  std::string key = assetKey();
  std::string version = versionString();
  if (key.empty() || version.empty()) return nullptr;
  auto ref = std::make_shared<Schema::AssetRef>();
  ref->set_assetKey(key);
  ref->set_version(version);
  return ref;
}

bool BaseNodeMixin::flag398() const {
  uint32_t value;
  return committedProperty_ && committedProperty_->getOwn(kFlagField, value) && (value & 1);
}

bool nodeHasToken(const BaseNodeMixin& node) {
  auto view = node.propertyView();
  return view && view->has(kTokenField, true);
}

std::string field387String(const BaseNodeMixin& node) {
  return node.assetKey();
}

bool hasAssetKey(const std::shared_ptr<BaseNodeMixin>& node) {
  return node && !node->assetKey().empty();
}

bool isLocalNode(const std::shared_ptr<BaseNodeMixin>& node, LocalNodeOptions options) {
  if (!node->assetKey().empty()) return false;
  if (!options.allowFlagged && node->flag398()) return false;
  if (!options.allowTokens && nodeHasToken(*node)) return false;
  return true;
}

bool is_scene_node_type(uint32_t type) {
  return type != 1 && type != 2 && type != 28 && type != 31 && type != 49 && type != 50;
}

}  // namespace entity
