// The machine facts the engine reads: colour spaces of ICC profiles made with Little CMS, display
// lists as JSON, monitor names from EDID blocks, and the figures of this machine.

#include "frontend/desktop/src/editor_wrapper/platform_info.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <nlohmann/json.hpp>

namespace tovra {
namespace {

// An ICC profile whose description tag holds `description` (version 2: ASCII text; version 4:
// UTF-16 big-endian), RGB or grey.
std::string makeProfile(const char* description, double version, bool rgb) {
  cmsHPROFILE profile = nullptr;
  if (rgb) {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    cmsCIExyYTRIPLE primaries = {{0.68, 0.32, 1}, {0.265, 0.69, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
  } else {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
  }
  cmsSetProfileVersion(profile, version);
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", description);
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

TEST(PlatformInfoTest, IccProfilesClassifyByTheirText) {
  struct Case {
    const char* description;
    double version;
    bool rgb;
    const char* expected;
  };
  const Case cases[] = {
      {"DCI-P3 D65", 2.1, true, "Display P3"},
      {"DISPLAY P3", 4.3, true, "Display P3"},  // UTF-16 big-endian description
      {"Display P3", 2.1, true, "Display P3"},
      {"Adobe RGB (1998)", 4.3, true, "Adobe RGB"},
      {"ProPhoto", 2.1, true, "ProPhoto RGB"},
      {"Some monitor", 4.3, true, "sRGB"},
      {"Display P3", 4.3, false, "sRGB"},  // a grey profile, whatever its text
  };
  for (const Case& c : cases) {
    const std::string profile = makeProfile(c.description, c.version, c.rgb);
    ASSERT_GT(profile.size(), 128u);
    EXPECT_EQ(colorSpaceFromIccProfile(profile), c.expected) << c.description << " v" << c.version;
  }
  EXPECT_EQ(colorSpaceFromIccProfile(makeProfile("Display P3", 2.1, true).substr(0, 127)), "sRGB");
}

TEST(PlatformInfoTest, DisplayListsAreValidJsonWhateverTheNames) {
  // An EDID name descriptor ends with a line feed and spaces.
  std::string edid(128, '\0');
  const char descriptor[] = {0,   0,   0,   '\xfc', 0,    'D', 'E', 'L', 'L',
                             ' ', 'U', '2', '7',    '\n', ' ', ' ', ' ', ' '};
  edid.replace(72, sizeof descriptor, descriptor, sizeof descriptor);
  EXPECT_EQ(monitorNameFromEdid(edid), "DELL U27");
  EXPECT_EQ(monitorNameFromEdid(std::string(128, '\0')), "");

  const std::vector<DisplayDescription> displays = {
      {"Quote \" and \\ back", makeProfile("Display P3", 4.3, true)},
      {"", ""},
      {"tab\tand line\n", ""},
  };
  const std::string text = displaysJsonFrom(displays);
  const auto parsed = nlohmann::json::parse(text, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded()) << text;
  EXPECT_EQ(parsed,
            nlohmann::json::parse(R"([{"displayName":"Quote \" and \\ back","colorSpaces":"Display P3"},
      {"displayName":"Display 2","colorSpaces":"sRGB"},{"displayName":"tab\tand line\n","colorSpaces":"sRGB"}])"));
  EXPECT_EQ(displaysJsonFrom({}), "[]");
}

TEST(PlatformInfoTest, ThisMachinesFigures) {
  PlatformInfo info;
  EXPECT_FALSE(nlohmann::json::parse(info.displaysJson(), nullptr, false).is_discarded());
  const PlatformMemoryUsage memory = info.memoryUsage();
  EXPECT_GT(memory.workingSetBytes, 0u);
  EXPECT_GT(memory.totalPhysicalBytes, memory.workingSetBytes);
  const PlatformDeviceInfo device = info.deviceInfo();
  EXPECT_GT(device.processorCount, 0u);
  EXPECT_EQ(device.memoryGiB, memory.totalPhysicalBytes >> 30);
  EXPECT_EQ(info.resourcesPath().substr(info.resourcesPath().size() - 10), "/resources");
  setenv("TOVRA_LOCAL_APPDATA", "/tmp/r31-appdata", 1);
  EXPECT_EQ(info.cacheDirectory(), "/tmp/r31-appdata/CorvaneDesign/cache");
  setenv("TOVRA_LOCAL_APPDATA", "", 1);
  EXPECT_EQ(info.cacheDirectory(), "");
  unsetenv("TOVRA_LOCAL_APPDATA");
}

}  // namespace
}  // namespace tovra
