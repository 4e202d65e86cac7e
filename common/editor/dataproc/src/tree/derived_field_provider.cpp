#include "dataproc/src/tree/derived_field_provider.h"

namespace dataproc {

void DerivedFieldProvider::providedFieldsOf(entity::ProKeyBitSet& mask, ITree* context, const NodePtr& node) {
  mask.clear();
  if (!node || !node->inheritFrom()) return;
  providedFields().forEach([&](uint32_t field) {
    if (provides(context, node, field)) mask.add(field);
    return true;
  });
}

void DerivedFieldRegistry::add(std::shared_ptr<DerivedFieldProvider> provider) {
  if (!provider) return;
  fields_ |= provider->providedFields();
  providers_.push_back(std::move(provider));
}

}  // namespace dataproc
