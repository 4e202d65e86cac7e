#pragma once

#include <memory>

#include "entity/src/property/property.h"
#include "schema_gen/schema.h"

namespace entity {

std::shared_ptr<Schema::Color> makeColor(float red, float green, float blue, float alpha);
// A visible solid paint of the colour, its opacity equal to alpha.
std::shared_ptr<Schema::Paint> makeSolidPaint(float red, float green, float blue, float alpha);

// Defaults every new shape starts from: a miter limit of 4 and an empty export-settings list.
void applyShapeDefaults(SharedProperty& property);
// Fields 28 and 29 (the constraints) set to 0.
void applyConstraintDefaults(SharedProperty& property);
// Fields 26 and 37 (corner radius and smoothing) set to 0.
void applyCornerDefaults(SharedProperty& property);

}  // namespace entity
