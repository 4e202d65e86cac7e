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

NodeChange::FieldCell* NodeChange::FieldCells::find(uint32_t field) const {
  for (Block* b = head_; b; b = b->next)
    for (uint32_t i = 0; i < b->used; ++i)
      if (b->cells()[i].field == field) return &b->cells()[i];
  return nullptr;
}

void NodeChange::FieldCells::reserve(size_t count) {
  if (tail_ && tail_->capacity - tail_->used >= count) return;
  size_t capacity = std::max<size_t>(count, tail_ ? tail_->capacity * 2 : 4);
  auto* block = static_cast<Block*>(::operator new(sizeof(Block) + capacity * sizeof(FieldCell)));
  block->next = nullptr;
  block->used = 0;
  block->capacity = uint32_t(capacity);
  (tail_ ? tail_->next : head_) = block;
  tail_ = block;
}

NodeChange::FieldCell* NodeChange::FieldCells::add(uint32_t field, bool isBool, uint32_t bits) {
  reserve(1);
  FieldCell* cell = &tail_->cells()[tail_->used++];
  cell->field = field;
  cell->isBool = isBool;
  cell->value.u = 0;
  if (isBool)
    cell->value.b = (bits & 1) != 0;
  else
    cell->value.u = bits;
  ++live_;
  return cell;
}

void NodeChange::FieldCells::erase(uint32_t field) {
  // The cell stays in its block (addresses never move); it is only marked dropped.
  if (FieldCell* cell = find(field)) {
    cell->field = 0;
    --live_;
  }
}

void NodeChange::FieldCells::clear() {
  for (Block* b = head_; b;) {
    Block* next = b->next;
    ::operator delete(b);
    b = next;
  }
  head_ = tail_ = nullptr;
  live_ = 0;
}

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
  cells_->cells.forEach([this](const FieldCell& cell) { storeFieldValue(cell.field, cell.word()); });
}

NodeChange::FieldCellTable& NodeChange::cellCache() {
  if (!cells_) cells_ = std::make_unique<FieldCellTable>();
  return *cells_;
}

NodeChange::FieldCell* NodeChange::cellOf(uint32_t field, bool isBool) {
  if (FieldCell* cell = cells_ ? cells_->cells.find(field) : nullptr) {
    if (cell->isBool == isBool) return cell;
    // A cell of the other form: its value goes to the pair, then a cell of this form replaces it.
    storeFieldValue(field, cell->word());
    cells_->cells.erase(field);
  }
  auto it = find(field);
  if (it == fields_.end() || it->field != field) return nullptr;
  return cellCache().cells.add(field, isBool, it->value);
}

void NodeChange::setScalar(uint32_t field, uint32_t bits, bool isBool) {
  storeFieldValue(field, bits);
  FieldCell* cell = cellOf(field, isBool);
  if (isBool)
    cell->value.b = (bits & 1) != 0;
  else
    cell->value.u = bits;
}

uint32_t* NodeChange::uint32Cell(uint32_t field) const {
  FieldCell* cell = self_->cellOf(field, false);
  return cell ? &cell->value.u : nullptr;
}

float* NodeChange::floatCell(uint32_t field) const {
  FieldCell* cell = self_->cellOf(field, false);
  return cell ? &cell->value.f : nullptr;
}

bool* NodeChange::boolCell(uint32_t field) const {
  FieldCell* cell = self_->cellOf(field, true);
  return cell ? &cell->value.b : nullptr;
}

void NodeChange::setUint32(uint32_t field, uint32_t value) {
  setScalar(field, value, false);
}

void NodeChange::setFloat(uint32_t field, float value) {
  setScalar(field, floatBits(value), false);
}

void NodeChange::setBool(uint32_t field, bool value) {
  setScalar(field, value ? 1 : 0, true);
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

namespace {
// A field read by decode, applied to the node change once the whole change has been read.
struct ReadField {
  uint32_t field;
  uint32_t value;
  enum : uint8_t { kScalar, kBool, kPooled } form;
};

// Per-thread lists of read fields, one per nesting level (children decode inside a parent).
class ReadScratch {
 public:
  ReadScratch() : list_(acquire()) { list_.clear(); }
  ~ReadScratch() { --depth_; }
  ReadScratch(const ReadScratch&) = delete;
  ReadScratch& operator=(const ReadScratch&) = delete;
  std::vector<ReadField>& list() { return list_; }

 private:
  // The lists are held by pointer: a nested level growing the table leaves outer lists in place.
  static std::vector<ReadField>& acquire() {
    if (lists_.size() <= depth_) lists_.push_back(std::make_unique<std::vector<ReadField>>());
    return *lists_[depth_++];
  }
  static thread_local std::vector<std::unique_ptr<std::vector<ReadField>>> lists_;
  static thread_local size_t depth_;
  std::vector<ReadField>& list_;
};
thread_local std::vector<std::unique_ptr<std::vector<ReadField>>> ReadScratch::lists_;
thread_local size_t ReadScratch::depth_ = 0;
}  // namespace

void NodeChange::applyRead(const void* readFields, size_t count) {
  const auto* read = static_cast<const ReadField*>(readFields);
  size_t scalars = 0;
  bool ascending = true;
  for (size_t i = 0; i < count; ++i) {
    if (read[i].form != ReadField::kPooled) ++scalars;
    if (i && read[i].field <= read[i - 1].field) ascending = false;
  }
  if (fields_.empty() && !cells_ && ascending) {
    // The common case, a fresh node change: the pairs in one reserved vector, the cells in one
    // block.
    fields_.reserve(count);
    if (scalars) cellCache().cells.reserve(scalars);
    for (size_t i = 0; i < count; ++i) {
      const ReadField& r = read[i];
      if (r.form == ReadField::kPooled && r.value == kNoId) continue;
      fields_.push_back(Pair{r.field, r.value});
      if (r.form != ReadField::kPooled) cells_->cells.add(r.field, r.form == ReadField::kBool, r.value);
    }
    return;
  }
  if (scalars) cellCache().cells.reserve(scalars);
  for (size_t i = 0; i < count; ++i) {
    const ReadField& r = read[i];
    if (r.form == ReadField::kPooled) {
      // A value the pools cannot intern is erased, as setAny does.
      if (r.value == kNoId)
        erase(r.field);
      else
        set(r.field, r.value);
    } else {
      setScalar(r.field, r.value, r.form == ReadField::kBool);
    }
  }
}

namespace {
// The typed interns of the installed pools, looked up once per pools generation and thread.
const DecodedIntern* decodedInternsOf(NodeValuePools* pools) {
  thread_local NodeValuePools* lastPools = nullptr;
  thread_local uint32_t lastGeneration = 0;
  thread_local const DecodedInterns* lastInterns = nullptr;
  uint32_t generation = nodeValuePoolsGeneration();
  if (pools != lastPools || generation != lastGeneration) {
    lastPools = pools;
    lastGeneration = generation;
    lastInterns = dynamic_cast<const DecodedInterns*>(pools);
  }
  return lastInterns ? lastInterns->decodedInterns() : nullptr;
}

// Set while a decode uses the per-thread reused values, from the decode to the intern.
thread_local bool reusedValuesBusy = false;
struct ReusedValuesGuard {
  ReusedValuesGuard() { reusedValuesBusy = true; }
  ~ReusedValuesGuard() { reusedValuesBusy = false; }
};
}  // namespace

bool NodeChange::readFields(kiwi::ByteBuffer& bb, const BinarySchema* schema, NodeChange* into) {
  kiwi::NestingGuard guard;
  if (!guard.ok()) return false;
  NodeValuePools* pools = into ? nodeValuePools() : nullptr;
  const DecodedIntern* typed = pools ? decodedInternsOf(pools) : nullptr;
  std::optional<ReadScratch> scratch;
  if (into) scratch.emplace();
  // Fields read before a failure still apply.
  auto finish = [&](bool ok) {
    if (into) into->applyRead(scratch->list().data(), scratch->list().size());
    return ok;
  };
  for (;;) {
    uint32_t id = 0;
    if (!bb.readVarUint(id)) return finish(false);
    if (id == 0) return finish(true);
    const NodeFieldInfo* info = infoOf(id);
    // Skipping knows the dropped field only as the peer does.
    if (!info || (!into && info->dropped)) {
      if (!schema || !schema->skipUnknownField(kMessageIndex, bb, id)) return finish(false);
      continue;
    }
    if (info->kind == NodeFieldKind::Pooled) {
      if (!into) {
        if (!info->skipValue(bb, schema)) return false;
        continue;
      }
      if (typed && !reusedValuesBusy && info->decodeScratch && typed[id].fn && !info->dropped) {
        // Straight to the id: no std::any, no heap copy unless the pool lacks the value. Node
        // changes nested in the value decode the plain way, leaving the reused values alone.
        ReusedValuesGuard busy;
        const void* value = info->decodeScratch(bb, schema);
        if (!value) return finish(false);
        const DecodedIntern& t = typed[id];
        scratch->list().push_back(ReadField{id, t.fn(t.registry, t.pool, value), ReadField::kPooled});
        continue;
      }
      std::any value;
      if (!info->decodeValue(bb, schema, value)) return finish(false);
      if (info->dropped) continue;
      if (!value.has_value()) {
        scratch->list().push_back(ReadField{id, kNoId, ReadField::kPooled});
        continue;
      }
      scratch->list().push_back(ReadField{id, pools->convert(id, value), ReadField::kPooled});
      continue;
    }
    uint32_t raw = 0;
    if (!readScalar(bb, info->kind, raw)) return finish(false);
    if (!into || info->dropped) continue;
    // The decoded node change holds one write-back cell per scalar field, in step with its pair.
    if (info->kind == NodeFieldKind::Bool)
      scratch->list().push_back(ReadField{id, raw != 0 ? 1u : 0u, ReadField::kBool});
    else
      scratch->list().push_back(ReadField{id, raw, ReadField::kScalar});
  }
}

}  // namespace Schema
