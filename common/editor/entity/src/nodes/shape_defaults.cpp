#include "entity/src/nodes/shape_defaults.h"

#include "entity/src/pools/entity_pools.h"

namespace entity {

std::shared_ptr<Schema::Color> makeColor(float red, float green, float blue, float alpha) {
  auto color = std::make_shared<Schema::Color>();
  color->set_r(red);
  color->set_g(green);
  color->set_b(blue);
  color->set_a(alpha);
  return color;
}

std::shared_ptr<Schema::Paint> makeSolidPaint(float red, float green, float blue, float alpha) {
  auto paint = std::make_shared<Schema::Paint>();
  paint->set_type(Schema::PaintType(0));
  paint->set_visible(true);
  paint->set_color(makeColor(red, green, blue, alpha));
  paint->set_opacity(alpha);
  return paint;
}

void applyShapeDefaults(SharedProperty& property) {
  property.set_miterLimit(4.0f);
  property.set_exportSettings({});
}

void applyConstraintDefaults(SharedProperty& property) {
  property.set(28, 0);
  property.set(29, 0);
}

void applyCornerDefaults(SharedProperty& property) {
  property.set_cornerRadius(0.0f);
  property.set_cornerSmoothing(0.0f);
}

}  // namespace entity
