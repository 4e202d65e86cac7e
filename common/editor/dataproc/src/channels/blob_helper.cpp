#include "dataproc/src/channels/blob_helper.h"

#include <cstring>

#include "absl/log/log.h"
#include "schema_gen/schema.h"

namespace dataproc {

namespace {

// Deep copies of a list field's elements: the walk writes into the copies only.
template <class T>
std::vector<std::shared_ptr<T>> copiesOf(const std::vector<std::shared_ptr<T>>& list) {
  std::vector<std::shared_ptr<T>> out;
  out.reserve(list.size());
  for (const auto& e : list) out.push_back(e ? std::make_shared<T>(*e) : nullptr);
  return out;
}

bool sameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace

bool BlobWalk::takeChanged() {
  bool changed = changed_;
  changed_ = false;
  return changed;
}

void BlobWalk::report() {
  ok_ = false;
}

BlobWalk::BytesPtr BlobWalk::blobAt(uint32_t index) {
  if (index >= read_->size() || !(*read_)[index]) {
    LOG(ERROR) << "blob index out of range, index: " << index << ", blobs size: " << read_->size();
    report();
    return nullptr;
  }
  const std::shared_ptr<Schema::Blob>& blob = (*read_)[index];
  // Shares the blob: the record's bytes live as long as it needs them and are never copied.
  return std::shared_ptr<std::vector<uint8_t>>(blob, const_cast<std::vector<uint8_t>*>(&blob->bytes()));
}

uint32_t BlobWalk::appendBytes(const BytesPtr& bytes) {
  for (size_t i = 0; i < write_->size(); ++i) {
    const auto& entry = (*write_)[i];
    if (!entry) continue;
    bool sameOwner = !bytes.owner_before(entry) && !entry.owner_before(bytes);
    if (sameOwner || sameBytes(entry->bytes(), *bytes)) return uint32_t(i);
  }
  auto blob = std::make_shared<Schema::Blob>();
  blob->set_bytes(*bytes);
  write_->push_back(std::move(blob));
  return uint32_t(write_->size() - 1);
}

template <class Record>
void BlobWalk::leaf(Record& record, const uint32_t* (Record::*index)() const,
                    void (Record::*setIndex)(uint32_t), BytesPtr (Record::*bytes)() const,
                    void (Record::*setBytes)(BytesPtr), const char* missing) {
  if (!write_) {
    const uint32_t* at = (record.*index)();
    if (!at) return;
    if (BytesPtr resolved = blobAt(*at)) {
      (record.*setBytes)(std::move(resolved));
      changed_ = true;
    }
    return;
  }
  BytesPtr held = (record.*bytes)();
  if (!held) {
    LOG(ERROR) << missing;
    report();
    return;
  }
  uint32_t at = appendBytes(held);
  (record.*setBytes)(nullptr);
  (record.*setIndex)(at);
  changed_ = true;
}

void BlobWalk::vectorData(Schema::VectorData& data) {
  leaf(data, &Schema::VectorData::networkBlobIndex, &Schema::VectorData::set_networkBlobIndex,
       &Schema::VectorData::networkBlob, &Schema::VectorData::set_networkBlob, "vector_network is empty!");
}

void BlobWalk::paths(const std::vector<std::shared_ptr<Schema::Path>>& paths) {
  for (const auto& path : paths) {
    if (path) {
      leaf(*path, &Schema::Path::commandsBlob, &Schema::Path::set_commandsBlob, &Schema::Path::commands,
           &Schema::Path::set_commands, "commands  is empty!");
    }
  }
}

void BlobWalk::glyphs(const std::vector<std::shared_ptr<Schema::Glyph>>* glyphs) {
  if (!glyphs) return;
  for (const auto& glyph : *glyphs) {
    if (glyph) {
      leaf(*glyph, &Schema::Glyph::commandsBlobIndex, &Schema::Glyph::set_commandsBlobIndex,
           &Schema::Glyph::commandsBlob, &Schema::Glyph::set_commandsBlob, "commands  is empty!");
    }
  }
}

void BlobWalk::textData(const Schema::TextData* text) {
  if (text) glyphs(text->glyphs());
}

void BlobWalk::derivedTextData(const Schema::DerivedTextData* text) {
  if (text) glyphs(text->glyphs());
}

void BlobWalk::componentData(const Schema::ComponentData& data) {
  if (const auto* overrides = data.overrides()) {
    for (const auto& change : *overrides) {
      if (change) nodeChange(*change);
    }
  }
}

void BlobWalk::variableData(const Schema::VariableData* data) {
  if (data) variableValue(data->value().get());
}

void BlobWalk::variableValue(const Schema::VariableAnyValue* value) {
  if (!value) return;
  textData(value->field10().get());
  // Lists of variable data: expression arguments, colour arrays and gradient stops.
  if (auto expression = value->expression()) {
    if (const auto* list = expression->arguments()) {
      for (const auto& d : *list) variableData(d.get());
    }
  }
  if (auto colors = value->field23()) {
    if (const auto* list = colors->field1()) {
      for (const auto& d : *list) variableData(d.get());
    }
  }
  if (auto gradient = value->field28()) {
    if (const auto* list = gradient->field1()) {
      for (const auto& stop : *list) {
        if (stop) variableData(stop->field2().get());
      }
    }
  }
  if (auto point = value->field29()) variableData(point->field2().get());
  // The map member.
  if (auto map = value->field7()) {
    if (const auto* entries = map->field1()) {
      for (const auto& e : *entries) {
        if (e) variableData(e->field2().get());
      }
    }
  }
  // The composite member.
  if (auto style = value->field9()) {
    variableData(style->field1().get());
    variableData(style->field2().get());
    variableData(style->field3().get());
  }
}

void BlobWalk::actions(const std::vector<std::shared_ptr<Schema::PrototypeAction>>* actions) {
  if (!actions) return;
  for (const auto& action : *actions) {
    if (!action) continue;
    variableValue(action->variableValue().get());
    if (const auto* nested = action->conditionalActions()) {
      for (const auto& entry : *nested) {
        if (!entry) continue;
        this->actions(entry->actions());
        variableData(entry->condition().get());
      }
    }
    variableData(action->variableData().get());
    if (const auto* list = action->variableDataList()) {
      for (const auto& d : *list) variableData(d.get());
    }
  }
}

void BlobWalk::responsiveVariant(const Schema::ResponsiveTextStyleVariant& variant) {
  variableData(variant.field3().get());
  variableData(variant.field4().get());
  variableData(variant.field5().get());
  variableData(variant.field6().get());
}

void BlobWalk::effect(const Schema::Effect& e) {
  for (const auto& d :
       {e.radiusVariable(), e.colorVariable(), e.spreadVariable(), e.offsetXVariable(), e.offsetYVariable(),
        e.refractionRadiusVariable(), e.specularAngleVariable(), e.specularIntensityVariable(),
        e.chromaticAberrationVariable(), e.reflectionDistanceVariable(), e.refractionIntensityVariable(),
        e.noiseSizeXVariable(), e.noiseSizeYVariable(), e.densityVariable(), e.opacityVariable(),
        e.secondaryColorVariable()}) {
    variableData(d.get());
  }
}

void BlobWalk::layoutGrid(const Schema::LayoutGrid& grid) {
  variableData(grid.field10().get());
  variableData(grid.field11().get());
  variableData(grid.field12().get());
  variableData(grid.field13().get());
}

void BlobWalk::variableMap(const Schema::VariableDataMap& map) {
  if (const auto* entries = map.entries()) {
    for (const auto& e : *entries) {
      if (e) variableData(e->value().get());
    }
  }
}

void BlobWalk::propAssignment(const Schema::ComponentPropAssignment& assignment) {
  variableData(assignment.variableValue().get());
  if (auto value = assignment.value()) textData(value->textValue().get());
  derivedTextData(assignment.derivedTextData().get());
}

void BlobWalk::propDef(const Schema::ComponentPropDef& def) {
  if (auto value = def.defaultValue()) textData(value->textValue().get());
  variableData(def.variableValue().get());
}

void BlobWalk::paint(const Schema::Paint& paint) {
  if (const auto* stops = paint.stopsVar()) {
    for (const auto& stop : *stops) {
      if (stop) variableData(stop->colorVar().get());
    }
  }
  variableData(paint.colorVar().get());
}

void BlobWalk::widgetHoverStyle(const Schema::WidgetHoverStyle& style) {
  for (const auto* list : {style.field1(), style.field2()}) {
    if (!list) continue;
    for (const auto& p : *list) {
      if (p) paint(*p);
    }
  }
}

void BlobWalk::nodeChange(Schema::NodeChange& change) {
  // Changes made inside the node change are marked for its caller only once its field is stored.
  bool outer = takeChanged();
  // A single-valued field: copy, walk, store the copy when something in it changed.
  auto single = [&](auto value, auto walk, auto store) {
    if (!value) return;
    using T = std::remove_const_t<typename decltype(value)::element_type>;
    auto copy = std::make_shared<T>(*value);
    walk(*copy);
    if (takeChanged()) {
      store(std::shared_ptr<const T>(std::move(copy)));
      outer = true;
    }
  };
  // A list field: the same with copies of every element.
  auto list = [&](const auto* value, auto walkOne, auto store) {
    if (!value) return;
    auto copy = copiesOf(*value);
    for (const auto& e : copy) {
      if (e) walkOne(*e);
    }
    if (takeChanged()) {
      store(copy);
      outer = true;
    }
  };
  using namespace Schema;
  single(
      change.vectorData(), [&](VectorData& v) { vectorData(v); },
      [&](auto v) { change.set_vectorData(std::move(v)); });
  if (const auto* fill = change.fillGeometry()) {
    auto copy = copiesOf(*fill);
    paths(copy);
    if (takeChanged()) {
      change.set_fillGeometry(copy);
      outer = true;
    }
  }
  if (const auto* stroke = change.strokeGeometry()) {
    auto copy = copiesOf(*stroke);
    paths(copy);
    if (takeChanged()) {
      change.set_strokeGeometry(copy);
      outer = true;
    }
  }
  single(
      change.textData(), [&](TextData& t) { textData(&t); },
      [&](auto v) { change.set_textData(std::move(v)); });
  single(
      change.derivedTextData(), [&](DerivedTextData& t) { derivedTextData(&t); },
      [&](auto v) { change.set_derivedTextData(std::move(v)); });
  single(
      change.componentData(), [&](ComponentData& d) { componentData(d); },
      [&](auto v) { change.set_componentData(std::move(v)); });
  list(
      change.derivedSymbolData(), [&](NodeChange& c) { nodeChange(c); },
      [&](const auto& v) { change.set_derivedSymbolData(v); });
  list(
      change.prototypeInteractions(), [&](PrototypeInteraction& i) { actions(i.actions()); },
      [&](const auto& v) { change.set_prototypeInteractions(v); });
  list(
      change.objectAnimations(), [&](PrototypeInteraction& i) { actions(i.actions()); },
      [&](const auto& v) { change.set_objectAnimations(v); });
  list(
      change.responsiveTextStyleVariants(), [&](ResponsiveTextStyleVariant& r) { responsiveVariant(r); },
      [&](const auto& v) { change.set_responsiveTextStyleVariants(v); });
  list(
      change.effects(), [&](Effect& e) { effect(e); }, [&](const auto& v) { change.set_effects(v); });
  list(
      change.layoutGrids(), [&](LayoutGrid& g) { layoutGrid(g); },
      [&](const auto& v) { change.set_layoutGrids(v); });
  single(
      change.variableData(), [&](VariableData& d) { variableData(&d); },
      [&](auto v) { change.set_variableData(std::move(v)); });
  single(
      change.variableConsumptionMap(), [&](VariableDataMap& m) { variableMap(m); },
      [&](auto v) { change.set_variableConsumptionMap(std::move(v)); });
  list(
      change.componentPropAssignments(), [&](ComponentPropAssignment& a) { propAssignment(a); },
      [&](const auto& v) { change.set_componentPropAssignments(v); });
  list(
      change.componentPropDefs(), [&](ComponentPropDef& d) { propDef(d); },
      [&](const auto& v) { change.set_componentPropDefs(v); });
  single(
      change.variableDataValues(),
      [&](VariableDataValues& values) {
        if (const auto* entries = values.field1()) {
          for (const auto& e : *entries) {
            if (e) variableData(e->field2().get());
          }
        }
      },
      [&](auto v) { change.set_variableDataValues(std::move(v)); });
  list(
      change.fillPaints(), [&](Paint& p) { paint(p); }, [&](const auto& v) { change.set_fillPaints(v); });
  list(
      change.strokePaints(), [&](Paint& p) { paint(p); }, [&](const auto& v) { change.set_strokePaints(v); });
  list(
      change.backgroundPaints(), [&](Paint& p) { paint(p); },
      [&](const auto& v) { change.set_backgroundPaints(v); });
  list(
      change.textDecorationFillPaints(), [&](Paint& p) { paint(p); },
      [&](const auto& v) { change.set_textDecorationFillPaints(v); });
  single(
      change.widgetHoverStyle(), [&](WidgetHoverStyle& s) { widgetHoverStyle(s); },
      [&](auto v) { change.set_widgetHoverStyle(std::move(v)); });
  changed_ = outer;
}

bool resolve_node_change_blobs(const BlobList& blobs, Schema::NodeChange& change) {
  BlobWalk walk(blobs);
  walk.nodeChange(change);
  return walk.ok();
}

size_t resolve_node_changes_blobs(const BlobList& blobs,
                                  std::vector<std::shared_ptr<Schema::NodeChange>>& changes) {
  size_t kept = 0;
  for (auto& change : changes) {
    if (change && !resolve_node_change_blobs(blobs, *change)) continue;
    changes[kept++] = std::move(change);
  }
  size_t dropped = changes.size() - kept;
  changes.resize(kept);
  if (dropped) LOG(WARNING) << "dropped " << dropped << " node changes that refer to blobs outside the list";
  return dropped;
}

bool extract_node_change_blobs(BlobList& blobs, Schema::NodeChange& change) {
  BlobWalk walk(&blobs);
  walk.nodeChange(change);
  return walk.ok();
}

uint32_t append_blob(BlobList& blobs, const std::shared_ptr<Schema::Blob>& blob) {
  if (!blob) {
    LOG(ERROR) << "append_blob: blob != nullptr failed, nothing appended";
    return kNoBlobIndex;
  }
  for (size_t i = 0; i < blobs.size(); ++i) {
    if (blobs[i] == blob || (blobs[i] && sameBytes(blobs[i]->bytes(), blob->bytes()))) return uint32_t(i);
  }
  blobs.push_back(blob);
  return uint32_t(blobs.size() - 1);
}

}  // namespace dataproc
