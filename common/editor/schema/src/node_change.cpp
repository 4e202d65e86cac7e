#include "schema/src/node_change.h"

#include <algorithm>
#include <cstring>

#include "schema_gen/schema.h"

namespace Schema {

namespace {
constexpr uint32_t kNoId = 0xFFFFFFFFu;

const NodeFieldInfo* infoOf(uint32_t field) {
  if (field == 0 || field > kNodeFieldCount) return nullptr;
  const NodeFieldInfo& info = kNodeFields[field];
  return info.kind == NodeFieldKind::None ? nullptr : &info;
}

uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A scalar field's word may be 0xFFFFFFFF (int -1, uint 0xFFFFFFFF, an all-ones NaN), which the
// pools also answer for a value they cannot convert. The value was converted when it has the type
// that the field's restore handler gives back.
bool isScalarWord(uint32_t field, const std::any& value, const NodeValuePools& pools) {
  const NodeFieldInfo* info = infoOf(field);
  if (!info || info->kind == NodeFieldKind::Pooled) return false;
  std::any probe;
  return pools.restore(field, kNoId, probe) && probe.has_value() && probe.type() == value.type();
}

float bitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
}  // namespace

NodeChange::NodeChange() : self_(this) {}

NodeChange::NodeChange(const NodeChange& other) : self_(this) {
  *this = other;
}

NodeChange& NodeChange::operator=(const NodeChange& other) {
  if (this == &other) return *this;
  other.self_->flushCells();
  cells_.reset();
  fields_ = other.fields_;
  return *this;
}

NodeChange::~NodeChange() = default;

std::vector<NodeChange::Pair>::iterator NodeChange::find(uint32_t field) {
  return std::lower_bound(fields_.begin(), fields_.end(), field,
                          [](const Pair& p, uint32_t f) { return p.field < f; });
}

void NodeChange::storeFieldValue(uint32_t field, uint32_t value) {
  auto it = find(field);
  if (it != fields_.end() && it->field == field)
    it->value = value;
  else
    fields_.insert(it, Pair{field, value});
}

void NodeChange::dropCellAndCache(uint32_t field) {
  if (!cells_) return;
  cells_->cells.erase(field);
  cells_->cached.erase(field);
}

void NodeChange::set(uint32_t field, uint32_t value) {
  storeFieldValue(field, value);
  dropCellAndCache(field);
}

void NodeChange::erase(uint32_t field) {
  dropCellAndCache(field);
  auto it = find(field);
  if (it != fields_.end() && it->field == field) fields_.erase(it);
}

void NodeChange::clear() {
  cells_.reset();
  fields_.clear();
}

void NodeChange::flushCells() {
  if (!cells_) return;
  for (const auto& [field, cell] : cells_->cells)
    if (cell) cell->flush(*this, field);
}

NodeChange::FieldCellTable& NodeChange::cellCache() {
  if (!cells_) cells_ = std::make_unique<FieldCellTable>();
  return *cells_;
}

uint32_t* NodeChange::uint32Cell(uint32_t field) const {
  NodeChange& self = *self_;
  if (self.cells_) {
    auto it = self.cells_->cells.find(field);
    if (it != self.cells_->cells.end() && it->second)
      if (auto* cell = dynamic_cast<ScalarFieldCell*>(it->second.get())) return &cell->value.u;
  }
  auto it = self.find(field);
  if (it == self.fields_.end() || it->field != field) return nullptr;
  auto cell = std::make_unique<ScalarFieldCell>(it->value);
  uint32_t* out = &cell->value.u;
  self.cellCache().cells[field] = std::move(cell);
  return out;
}

float* NodeChange::floatCell(uint32_t field) const {
  uint32_t* bits = uint32Cell(field);
  if (!bits) return nullptr;
  return &static_cast<ScalarFieldCell*>(self_->cells_->cells[field].get())->value.f;
}

bool* NodeChange::boolCell(uint32_t field) const {
  NodeChange& self = *self_;
  if (self.cells_) {
    auto it = self.cells_->cells.find(field);
    if (it != self.cells_->cells.end() && it->second)
      if (auto* cell = dynamic_cast<BoolFieldCell*>(it->second.get())) return &cell->value;
  }
  auto it = self.find(field);
  if (it == self.fields_.end() || it->field != field) return nullptr;
  auto cell = std::make_unique<BoolFieldCell>((it->value & 1) != 0);
  bool* out = &cell->value;
  self.cellCache().cells[field] = std::move(cell);
  return out;
}

void NodeChange::setUint32(uint32_t field, uint32_t value) {
  storeFieldValue(field, value);
  auto& slot = cellCache().cells[field];
  if (auto* cell = dynamic_cast<ScalarFieldCell*>(slot.get()))
    cell->value.u = value;
  else
    slot = std::make_unique<ScalarFieldCell>(value);
}

void NodeChange::setFloat(uint32_t field, float value) {
  setUint32(field, floatBits(value));
}

void NodeChange::setBool(uint32_t field, bool value) {
  storeFieldValue(field, value ? 1 : 0);
  auto& slot = cellCache().cells[field];
  if (auto* cell = dynamic_cast<BoolFieldCell*>(slot.get()))
    cell->value = value;
  else
    slot = std::make_unique<BoolFieldCell>(value);
}

std::any NodeChange::getAny(uint32_t field) const {
  NodeChange& self = *self_;
  self.flushCells();
  auto it = self.find(field);
  if (it == self.fields_.end() || it->field != field) return {};
  NodeValuePools* pools = nodeValuePools();
  if (!pools) return {};
  std::any out;
  if (!pools->restore(field, it->value, out)) return {};
  return out;
}

void NodeChange::setAny(uint32_t field, const std::any& value) {
  if (!value.has_value()) {
    erase(field);
    return;
  }
  NodeValuePools* pools = nodeValuePools();
  if (!pools) return;
  uint32_t id = pools->convert(field, value);
  if (id == kNoId && !isScalarWord(field, value, *pools))
    erase(field);
  else
    set(field, id);
}

void NodeChange::applyFields(NodeChange& other) {
  other.self_->flushCells();
  std::vector<Pair> pairs = other.fields_;
  for (const Pair& p : pairs) set(p.field, p.value);
}

void NodeChange::mergeMissing(NodeChange& other) {
  other.self_->flushCells();
  std::vector<Pair> pairs = other.fields_;
  for (const Pair& p : pairs) {
    self_->flushCells();
    if (!hasField(p.field)) set(p.field, p.value);
  }
}

const std::vector<NodeChange::Pair>& NodeChange::fields() const {
  self_->flushCells();
  return self_->fields_;
}

bool NodeChange::hasField(uint32_t field) const {
  auto it = self_->find(field);
  return it != self_->fields_.end() && it->field == field;
}

std::optional<uint32_t> NodeChange::fieldValue(uint32_t field) const {
  NodeChange& self = *self_;
  self.flushCells();
  auto it = self.find(field);
  if (it == self.fields_.end() || it->field != field) return std::nullopt;
  return it->value;
}

const std::any* NodeChange::cachedAny(uint32_t field, bool (*accept)(std::any&)) const {
  NodeChange& self = *self_;
  self.flushCells();
  auto it = self.find(field);
  if (it == self.fields_.end() || it->field != field) return nullptr;
  uint32_t id = it->value;
  uint32_t generation = nodeValuePoolsGeneration();
  auto& cached = self.cellCache().cached;
  auto slot = cached.find(field);
  if (slot != cached.end() && slot->second && slot->second->id == id &&
      slot->second->generation == generation)
    return &slot->second->value;
  std::any value = getAny(field);
  if (!value.has_value() || !accept(value)) {
    cached.erase(field);
    return nullptr;
  }
  auto& entry = cached[field];
  if (!entry) entry = std::make_unique<CachedFieldValue>();
  entry->id = id;
  entry->generation = generation;
  entry->value = std::move(value);
  return &entry->value;
}

bool NodeChange::encode(kiwi::ByteBuffer& bb) const {
  kiwi::WriteRollback rollback(bb);
  self_->flushCells();
  NodeValuePools* pools = nodeValuePools();
  for (const Pair& p : fields_) {
    const NodeFieldInfo* info = infoOf(p.field);
    if (!info || info->dropped) continue;
    switch (info->kind) {
      case NodeFieldKind::Bool:
      case NodeFieldKind::Byte:
        bb.writeVarUint(p.field);
        bb.writeByte(uint8_t(p.value));
        break;
      case NodeFieldKind::Uint:
      case NodeFieldKind::Enum:
        bb.writeVarUint(p.field);
        bb.writeVarUint(p.value);
        break;
      case NodeFieldKind::Int:
        bb.writeVarUint(p.field);
        bb.writeVarInt(int32_t(p.value));
        break;
      case NodeFieldKind::Float:
        bb.writeVarUint(p.field);
        bb.writeVarFloat(bitsFloat(p.value));
        break;
      case NodeFieldKind::Pooled: {
        // The cells were flushed above, so the pair is current: what getAny() would return.
        std::any value;
        if (!pools || !pools->restore(p.field, p.value, value) || !value.has_value()) break;
        if (info->encodeValue(bb, p.field, value) < 0) return false;
        break;
      }
      case NodeFieldKind::None:
        break;
    }
  }
  bb.writeVarUint(0);
  return rollback.keep();
}

namespace {
// Reads one scalar of the given kind into its 32-bit pair form.
bool readScalar(kiwi::ByteBuffer& bb, NodeFieldKind kind, uint32_t& out) {
  switch (kind) {
    case NodeFieldKind::Bool: {
      bool b = false;
      bool ok = bb.readBool(b);
      out = b ? 1 : 0;
      return ok;
    }
    case NodeFieldKind::Byte: {
      uint8_t b = 0;
      bool ok = bb.readByte(b);
      out = b;
      return ok;
    }
    case NodeFieldKind::Uint:
    case NodeFieldKind::Enum:
      return bb.readVarUint(out);
    case NodeFieldKind::Int: {
      int32_t i = 0;
      bool ok = bb.readVarInt(i);
      out = uint32_t(i);
      return ok;
    }
    case NodeFieldKind::Float: {
      float f = 0;
      bool ok = bb.readVarFloat(f);
      out = floatBits(f);
      return ok;
    }
    default:
      return false;
  }
}
}  // namespace

bool NodeChange::decode(kiwi::ByteBuffer& bb, const BinarySchema* schema) {
  // Every value that is not a scalar lives in the pools; without them it would be lost.
  if (!nodeValuePools()) return false;
  return readFields(bb, schema, this);
}

bool NodeChange::skip(kiwi::ByteBuffer& bb, const BinarySchema* schema) {
  return readFields(bb, schema, nullptr);
}

bool NodeChange::readFields(kiwi::ByteBuffer& bb, const BinarySchema* schema, NodeChange* into) {
  kiwi::NestingGuard guard;
  if (!guard.ok()) return false;
  for (;;) {
    uint32_t id = 0;
    if (!bb.readVarUint(id)) return false;
    if (id == 0) return true;
    const NodeFieldInfo* info = infoOf(id);
    // Skipping knows the dropped field only as the peer does.
    if (!info || (!into && info->dropped)) {
      if (!schema || !schema->skipUnknownField(kMessageIndex, bb, id)) return false;
      continue;
    }
    if (info->kind == NodeFieldKind::Pooled) {
      if (!into) {
        if (!info->skipValue(bb, schema)) return false;
        continue;
      }
      std::any value;
      if (!info->decodeValue(bb, schema, value)) return false;
      if (!info->dropped) into->setAny(id, value);
      continue;
    }
    uint32_t raw = 0;
    if (!readScalar(bb, info->kind, raw)) return false;
    if (!into || info->dropped) continue;
    // Through the scalar setters, so the decoded node change holds one write-back cell per scalar
    // field, in step with its pair.
    if (info->kind == NodeFieldKind::Bool)
      into->setBool(id, raw != 0);
    else
      into->setUint32(id, raw);
  }
}

}  // namespace Schema
