#pragma once
// The update feed: an XML document of our own.
//
//   <appcast>
//     <update version="2.33.0" critical="true" minimum="2.32.10">
//       <updateToast>{"title":"..."}</updateToast>
//       <enclosure os="linux" url="https://..." length="123" signature="<Base64 Ed25519>"/>
//     </update>
//   </appcast>
//
// Every child element of an update other than its enclosures is a custom field, named after the
// element and holding its text. Only enclosures for this system ("linux") are taken: an update
// that offers only other systems' installers is not an update here.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace winsparkle {

inline constexpr const char* kAppcastOs = "linux";
inline constexpr size_t kSignatureSize = 64;
inline constexpr size_t kPublicKeySize = 32;
// A feed larger than this is refused before it is parsed.
inline constexpr size_t kMaxAppcastBytes = 1 << 20;

struct Enclosure {
  std::string url;
  uint64_t length = 0;  // 0 when the feed does not say
  std::array<uint8_t, kSignatureSize> signature{};
};

struct AppcastUpdate {
  std::string version;
  bool critical = false;
  std::string minimumVersion;  // empty when absent
  std::map<std::string, std::string> fields;
  Enclosure enclosure;
};

struct Appcast {
  std::vector<AppcastUpdate> updates;  // in document order, only complete ones
};

// The parsed feed, or nullopt with `error` set when it is not a feed at all (not XML, another
// root element, a document type declaration, too large). Malformed updates are skipped.
std::optional<Appcast> parseAppcast(std::string_view text, std::string* error = nullptr);

// The newest update whose version is above `localVersion`, or null.
const AppcastUpdate* selectUpdate(const Appcast& appcast, const std::string& localVersion);

// Dotted versions compared component by component: a missing or empty component is "0"; two
// all-digit components compare as numbers (overflow counts as the largest), others as bytes.
// -1, 0 or 1.
int compareVersions(std::string_view a, std::string_view b);

// Standard Base64 into bytes; nullopt on malformed text.
std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text);

}  // namespace winsparkle
