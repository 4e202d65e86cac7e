#include "dataproc/src/tree/text_style_fingerprint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/property.h"

namespace dataproc {
namespace {

uint32_t bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

class TextStyleFingerprintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = entity::globalEntityPools();
    pools = std::make_shared<entity::EntityPools>();
    entity::publishEntityPools(pools);
  }
  void TearDown() override { entity::publishEntityPools(previous_); }

  uint32_t number(uint32_t field, float value, uint32_t units) {
    auto n = std::make_shared<Schema::Number>();
    n->set_value(value);
    n->set_units(units);
    return pools->internAny(field, std::any(n));
  }
  uint32_t font(const std::string& family, const std::string& style) {
    auto f = std::make_shared<Schema::FontName>();
    f->set_family(family);
    f->set_style(style);
    return pools->internAny(44, std::any(f));
  }
  uint32_t textStyleRef(uint32_t local) {
    auto ref = std::make_shared<Schema::StyleId>();
    ref->set_guid(std::make_shared<Schema::GUID>(entity::makeGuid(3, local)));
    return pools->internAny(83, std::any(ref));
  }
  uint32_t bindings(std::vector<uint32_t> variableFields) {
    std::vector<std::shared_ptr<Schema::VariableDataMapEntry>> list;
    for (uint32_t f : variableFields) {
      auto e = std::make_shared<Schema::VariableDataMapEntry>();
      e->set_variableField(Schema::VariableField(f));
      e->set_value(std::make_shared<Schema::VariableData>());
      list.push_back(e);
    }
    auto map = std::make_shared<Schema::VariableDataMap>();
    map->set_entries(list);
    return pools->internAny(217, std::any(map));
  }

  // A style's fields: Inter Regular 10, with the given extra fields.
  std::shared_ptr<entity::SharedProperty> style(std::vector<std::pair<uint32_t, uint32_t>> fields) {
    auto p = std::make_shared<entity::SharedProperty>();
    p->set(44, font("Inter", "Regular"));
    p->set(45, bits(10));
    for (auto [f, w] : fields) p->set(f, w);
    return p;
  }
  HashLanes fingerprint(const std::shared_ptr<entity::SharedProperty>& p, float fontSize = 10) {
    return text_style_fingerprint(TextStyleReader(p), fontSize);
  }

  std::shared_ptr<entity::EntityPools> previous_;
  std::shared_ptr<entity::EntityPools> pools;
};

TEST_F(TextStyleFingerprintTest, EqualTypographyGivesEqualFingerprints) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> a, b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"identical fields", {{47, number(47, 12, 1)}}, {{47, number(47, 12, 1)}}, true},
      {"120 percent line height is 12 pixels at size 10",
       {{47, number(47, 120, 2)}},
       {{47, number(47, 12, 1)}},
       true},
      {"10 percent letter spacing is 1 pixel at size 10",
       {{46, number(46, 10, 2)}},
       {{46, number(46, 1, 1)}},
       true},
      {"a different line height", {{47, number(47, 13, 1)}}, {{47, number(47, 12, 1)}}, false},
      {"a different family", {{44, font("Roboto", "Regular")}}, {}, false},
      {"a different font size", {{45, bits(11)}}, {}, false},
      {"a text case", {{48, 2}}, {}, false},
      {"minus zero spacing is zero", {{46, number(46, -0.0f, 1)}}, {{46, number(46, 0, 1)}}, true},
      {"a shared style decides alone",
       {{83, textStyleRef(1)}, {45, bits(30)}},
       {{83, textStyleRef(1)}},
       true},
      {"different shared styles", {{83, textStyleRef(1)}}, {{83, textStyleRef(2)}}, false},
      {"a bound font size ignores the local size",
       {{217, bindings({32})}, {45, bits(30)}},
       {{217, bindings({32})}},
       true},
      {"a binding counts by itself", {{217, bindings({32})}}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fingerprint(style(c.a)) == fingerprint(style(c.b)), c.equal);
  }
}

TEST_F(TextStyleFingerprintTest, RunKeysFollowTheSequenceOfStyledRuns) {
  auto base = style({});
  auto bold = std::make_shared<Schema::NodeChange>();
  bold->set(88, 5);
  bold->set(44, font("Inter", "Bold"));
  auto big = std::make_shared<Schema::NodeChange>();
  big->set(88, 7);
  big->set(45, bits(20));
  auto data = std::make_shared<Schema::TextData>();
  data->set_styleOverrideTable({bold, big});
  TextStyleTable table(base, data);
  EXPECT_EQ(table.readerFor(5)->fontName()->style(), "Bold");
  EXPECT_EQ(table.readerFor(5)->fontSize(), 10.0f);  // the rest from the text's own fields
  EXPECT_EQ(table.readerFor(7)->fontSize(), 20.0f);

  auto key = [&](const std::vector<uint32_t>& styles) {
    TextRunKeyBuilder builder(table, HashLanes{1, 2}, HashLanes{3, 4});
    for (uint32_t s : styles) builder.addCharacter(s);
    builder.finish();
    return std::make_pair(builder.k1(), builder.runCount());
  };
  auto plain = key({0, 0, 5, 5, 5, 7});
  EXPECT_EQ(plain.second, 3u);
  EXPECT_EQ(key({0, 0, 5, 5, 5, 7}).first, plain.first);
  EXPECT_NE(key({5, 5, 5, 0, 0, 7}).first, plain.first);  // runs swapped
  EXPECT_NE(key({0, 5, 5, 5, 5, 7}).first, plain.first);  // lengths differ
  EXPECT_EQ(key({}).second, 0u);
}

}  // namespace
}  // namespace dataproc
