#include "selection/src/selection_field.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace selection {
namespace {

SelectionField field(int value) {
  return static_cast<SelectionField>(value);
}

// Every named value round-trips through its name; names are upper-case words and unique.
TEST(SelectionFieldTest, EveryNamedFieldRoundTrips) {
  std::set<std::string> names;
  for (int v = 4; v <= 167; ++v) {
    const std::string name = selectionFieldName(field(v));
    ASSERT_FALSE(name.empty()) << v;
    for (char c : name) EXPECT_TRUE(std::isupper(uint8_t(c)) || std::isdigit(uint8_t(c)) || c == '_') << name;
    EXPECT_EQ(selectionFieldFromName(name), field(v)) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 164u);
}

TEST(SelectionFieldTest, KnownNamesAndMisses) {
  const std::pair<int, const char*> known[] = {
      {4, "X"},
      {5, "Y"},
      {26, "CLIPS_CONTENT"},
      {98, "TEXT_DECORATION"},
      {99, "STYLE_ID_FOR_TEXT"},
      {126, "SHOW_STYLE_ASSET_UPDATE_FOR_STROKE_FILL"},
      {138, "ROTATION_3D_STATUS"},
      {167, "COMPONENT_LINKS"},
  };
  for (auto [value, name] : known) {
    EXPECT_EQ(selectionFieldName(field(value)), name);
    EXPECT_EQ(selectionFieldFromName(name), field(value));
  }
  EXPECT_EQ(field(98), SelectionField::kTextDecoration);
  for (int v : {0, 1, 2, 3, 168, 200, 255}) EXPECT_EQ(selectionFieldName(field(v)), "") << v;
  for (const char* miss : {"", "clips_content", "CLIPS_CONTENT ", " X", "XX", "Clips_Content"}) {
    EXPECT_EQ(selectionFieldFromName(miss), SelectionField::kNone) << miss;
  }
}

}  // namespace
}  // namespace selection
