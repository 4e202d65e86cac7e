// Hash A and hash B of the shared value types against an independent Python model of the same
// rules (tests/data/value_hashes_model.py), over one fixed table of values; then the relations
// between values that the shared value handlers rely on.
#include "entity/src/handlers/value_hashes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "entity/src/utils/node_id.h"

namespace {

template <class T>
std::shared_ptr<T> shared(T v) {
  return std::make_shared<T>(std::move(v));
}

Schema::Color color(float r, float g, float b, float a) {
  Schema::Color c;
  c.set_r(r);
  c.set_g(g);
  c.set_b(b);
  c.set_a(a);
  return c;
}
Schema::Vector vec(float x, float y) {
  Schema::Vector v;
  v.set_x(x);
  v.set_y(y);
  return v;
}
Schema::Matrix matrix(std::initializer_list<float> m) {
  auto it = m.begin();
  Schema::Matrix out;
  out.set_m00(*it++);
  out.set_m01(*it++);
  out.set_m02(*it++);
  out.set_m10(*it++);
  out.set_m11(*it++);
  out.set_m12(*it++);
  return out;
}
const Schema::Color kRed = color(1.0f, 0.25f, 0.0f, 1.0f);
const Schema::Color kBlue = color(0.0f, 0.5f, 1.0f, 0.5f);

Schema::AssetRef assetRef() {
  Schema::AssetRef r;
  r.set_assetKey("key");
  r.set_version("v1");
  return r;
}
Schema::VariableData variableData() {
  Schema::VariableID id;
  id.set_guid(shared(entity::makeGuid(3, 4)));
  id.set_assetRef(shared(assetRef()));
  Schema::VariableAnyValue any;
  any.set_field1(true);
  any.set_field2("brand");
  any.set_field3(-0.0f);
  any.set_field4(shared(id));
  any.set_field5(shared(kBlue));
  Schema::VariableData d;
  d.set_value(shared(any));
  d.set_dataType(2);
  d.set_resolvedDataType(7);
  return d;
}
Schema::Image image(std::vector<uint8_t> bytes, bool withBytes, const char* name, bool withField3,
                    uint32_t f3) {
  Schema::Image i;
  if (withBytes) i.set_hash(bytes);
  if (name) i.set_name(name);
  if (withField3) i.set_field3(f3);
  return i;
}
Schema::Paint fullPaint() {
  Schema::Paint p;
  p.set_type(Schema::PaintType(1));
  p.set_color(shared(kRed));
  p.set_opacity(0.5f);
  p.set_visible(true);
  p.set_blendMode(Schema::BlendMode(3));
  Schema::ColorStop s1, s2;
  s1.set_color(shared(kRed));
  s1.set_position(0.25f);
  s2.set_color(shared(kBlue));
  s2.set_position(0.75f);
  p.set_stops({shared(s1), shared(s2)});
  p.set_transform(shared(matrix({1.0f, 0.0f, 5.0f, 0.0f, 1.0f, -3.0f})));
  p.set_image(shared(image({1, 2, 3}, true, "img", true, 9)));
  p.set_field9(shared(image({}, true, "", false, 0)));
  p.set_field16(shared(image({}, false, nullptr, true, 4)));
  p.set_imageScaleMode(2);
  p.set_field22(false);
  p.set_startAngle(1.0f);
  p.set_scaleFactor(2.0f);
  Schema::FilterColorAdjust f;
  f.set_field1(1.0f);
  f.set_field5(1.0f);
  f.set_field7(0.5f);
  f.set_field8(-0.5f);
  p.set_filterColorAdjust(shared(f));
  p.set_origImageWidth(16777217);
  p.set_origImageHeight(16777216);
  p.set_colorVar(shared(variableData()));
  Schema::ColorStopVar v1, v2;
  v1.set_color(shared(kRed));
  v1.set_colorVar(shared(variableData()));
  v1.set_position(0.5f);
  v2.set_position(1.0f);
  p.set_stopsVar({shared(v1), shared(v2)});
  return p;
}
Schema::Effect effect(bool visible) {
  Schema::Effect e;
  e.set_type(Schema::EffectType(2));
  e.set_color(shared(kRed));
  e.set_offset(shared(vec(1.0f, 2.0f)));
  e.set_radius(4.0f);
  e.set_visible(visible);
  e.set_blendMode(Schema::BlendMode(1));
  e.set_spread(0.0f);
  e.set_count(3);
  e.set_noiseSize(shared(vec(0.5f, -0.0f)));
  e.set_secondaryColor(shared(kBlue));
  e.set_reflectionDistance(0.125f);
  e.set_field46(true);
  e.set_offsetXVariable(shared(variableData()));
  Schema::VariableData bound;
  bound.set_dataType(1);
  e.set_secondaryColorVariable(shared(bound));
  return e;
}

using Hashes = std::pair<uint64_t, uint64_t>;
template <class T>
Hashes both(const T& v) {
  return {entity::hashA(v), entity::hashB(v)};
}

std::map<std::string, Hashes> ourTable() {
  std::map<std::string, Hashes> t;
  t["guid_0_0"] = both(entity::makeGuid(0, 0));
  t["guid_1_2"] = both(entity::makeGuid(1, 2));
  t["color_alpha_1"] = both(color(0.25f, 0.5f, 0.75f, 1.0f));
  t["color_alpha_half"] = both(color(0.25f, 0.5f, 0.75f, 0.5f));
  t["vector_plus_zero"] = both(vec(0.0f, 1.0f));
  t["vector_minus_zero"] = both(vec(-0.0f, 1.0f));
  t["matrix"] = both(matrix({1.0f, 0.0f, 5.0f, -0.0f, 2.0f, -3.0f}));
  Schema::Number n;
  n.set_value(1.5f);
  n.set_units(2);
  t["number"] = both(n);
  t["arc_empty"] = both(Schema::ArcData());
  Schema::ArcData arc;
  arc.set_startingAngle(1.0f);
  arc.set_innerRadius(0.5f);
  t["arc_partial"] = both(arc);
  Schema::FontName font;
  font.set_family("Inter");
  font.set_style("Bold");
  t["font_name"] = both(font);
  Schema::FontVariation fv;
  fv.set_axisTag(0x77676874);
  fv.set_axisName("wght");
  fv.set_value(700.0f);
  t["font_variation"] = both(fv);
  Schema::FontVariation noTag;
  noTag.set_value(400.0f);
  t["font_variation_no_tag"] = both(noTag);
  Schema::StyleId style;
  style.set_guid(shared(entity::makeGuid(3, 4)));
  style.set_assetRef(shared(assetRef()));
  t["style_id"] = both(style);
  Schema::StyleId guidOnly;
  guidOnly.set_guid(shared(entity::makeGuid(3, 4)));
  t["style_id_guid_only"] = both(guidOnly);
  t["variable_data"] = both(variableData());
  Schema::VariableDataMapEntry e1, e2;
  e1.set_field1(1);
  e1.set_value(shared(variableData()));
  e1.set_variableField(Schema::VariableField(3));
  e2.set_field1(2);
  Schema::VariableDataMap map;
  map.set_entries({shared(e1), nullptr, shared(e2)});  // a null entry is passed over
  t["variable_data_map"] = both(map);
  t["variable_data_map_absent"] = both(Schema::VariableDataMap());
  t["paint_empty"] = both(Schema::Paint());
  Schema::Paint emptyStops;
  emptyStops.set_stops({});
  t["paint_empty_stops"] = both(emptyStops);
  t["paint_full"] = both(fullPaint());
  t["effect"] = both(effect(true));
  t["effect_hidden"] = both(effect(false));
  return t;
}

TEST(ValueHashesTest, MatchTheIndependentModel) {
  const std::string cmd =
      "python3 " + std::string(TOVRA_SOURCE_DIR) + "/common/editor/entity/tests/data/value_hashes_model.py";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  ASSERT_EQ(pclose(p), 0);
  std::map<std::string, Hashes> model;
  std::istringstream lines(out);
  std::string name, a, b;
  while (lines >> name >> a >> b) model[name] = {std::stoull(a, nullptr, 16), std::stoull(b, nullptr, 16)};
  auto ours = ourTable();
  ASSERT_EQ(model.size(), ours.size());
  for (const auto& [key, hashes] : ours) {
    ASSERT_TRUE(model.count(key)) << key;
    EXPECT_EQ(hashes.first, model[key].first) << key << " hash A";
    EXPECT_EQ(hashes.second, model[key].second) << key << " hash B";
  }
}

TEST(ValueHashesTest, RelationsBetweenValues) {
  struct Row {
    const char* name;
    Hashes x, y;
    bool sameA, sameB;
  };
  Schema::FontName f1, f2;
  f1.set_family("A");
  f1.set_postscriptName("one");
  f2.set_family("A");
  f2.set_postscriptName("two");
  Schema::Paint wide = fullPaint(), wider = fullPaint();
  wide.set_origImageWidth(16777216);
  Schema::Paint empty;
  empty.set_image(shared(image({}, true, nullptr, false, 0)));
  Schema::ColorStop stop;
  stop.set_position(0.5f);
  Schema::Paint nullStopColour;
  nullStopColour.set_stops({shared(stop)});
  Schema::ColorStop zeroStop = stop;
  zeroStop.set_color(shared(Schema::Color()));
  Schema::Paint zeroStopColour;
  zeroStopColour.set_stops({shared(zeroStop)});
  const Row kRows[] = {
      {"alpha", both(kBlue), both(color(0.0f, 0.5f, 1.0f, 1.0f)), false, true},
      {"zero sign", both(vec(0.0f, 1.0f)), both(vec(-0.0f, 1.0f)), false, true},
      {"third font string", both(f1), both(f2), true, true},
      {"width as float", both(wide), both(wider), false, true},
      {"visible effect", both(effect(true)), both(effect(false)), false, false},
      {"copies", both(fullPaint()), both(Schema::Paint(fullPaint())), true, true},
      {"stop without colour", both(nullStopColour), both(zeroStopColour), true, true},
  };
  for (const Row& r : kRows) {
    EXPECT_EQ(r.x.first == r.y.first, r.sameA) << r.name;
    EXPECT_EQ(r.x.second == r.y.second, r.sameB) << r.name;
  }
  EXPECT_EQ(both(entity::makeGuid(0, 0)).first, 0xa8c7f832281a39c5ull);  // F over eight zero bytes
  EXPECT_EQ(entity::hashA(empty), 0u);  // an empty byte array is no part of A
}

}  // namespace
