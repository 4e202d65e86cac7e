#include "platform/winsparkle/src/appcast.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <nettle/base64.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace winsparkle {
namespace {

std::vector<std::string_view> splitComponents(std::string_view text) {
  std::vector<std::string_view> parts;
  if (text.empty()) return parts;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
  return parts;
}

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

uint64_t toNumber(std::string_view digits) {
  uint64_t value = 0;
  for (char c : digits) {
    uint64_t d = static_cast<uint64_t>(c - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::numeric_limits<uint64_t>::max();
    value = value * 10 + d;
  }
  return value;
}

int compareComponent(std::string_view a, std::string_view b) {
  if (a.empty()) a = "0";
  if (b.empty()) b = "0";
  if (allDigits(a) && allDigits(b)) {
    uint64_t x = toNumber(a);
    uint64_t y = toNumber(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

std::string attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

bool hasAttribute(xmlNode* node, const char* name) {
  return xmlHasNsProp(node, reinterpret_cast<const xmlChar*>(name), nullptr) != nullptr;
}

std::string textOf(xmlNode* node) {
  std::string text;
  for (xmlNode* child = node->children; child; child = child->next) {
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content) {
      text += reinterpret_cast<const char*>(child->content);
    }
  }
  return text;
}

bool named(xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::optional<uint64_t> parseLength(const std::string& text) {
  if (text.empty()) return 0;
  if (!allDigits(text) || text.size() > 19) return std::nullopt;
  return toNumber(text);
}

// The first usable enclosure for this system.
std::optional<Enclosure> enclosureOf(xmlNode* update) {
  for (xmlNode* child = update->children; child; child = child->next) {
    if (!named(child, "enclosure") || attribute(child, "os") != kAppcastOs) continue;
    Enclosure enclosure;
    enclosure.url = attribute(child, "url");
    auto length = parseLength(attribute(child, "length"));
    auto signature = decodeBase64(attribute(child, "signature"));
    if (enclosure.url.empty() || !length || !signature || signature->size() != kSignatureSize) continue;
    enclosure.length = *length;
    std::copy(signature->begin(), signature->end(), enclosure.signature.begin());
    return enclosure;
  }
  return std::nullopt;
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  auto left = splitComponents(a);
  auto right = splitComponents(b);
  size_t count = std::max(left.size(), right.size());
  for (size_t i = 0; i < count; ++i) {
    std::string_view x = i < left.size() ? left[i] : std::string_view("0");
    std::string_view y = i < right.size() ? right[i] : std::string_view("0");
    if (int c = compareComponent(x, y)) return c;
  }
  return 0;
}

std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> out(BASE64_DECODE_LENGTH(text.size()));
  base64_decode_ctx ctx;
  base64_decode_init(&ctx);
  size_t written = out.size();
  if (!base64_decode_update(&ctx, &written, out.data(), text.size(), text.data()) ||
      !base64_decode_final(&ctx)) {
    return std::nullopt;
  }
  out.resize(written);
  return out;
}

std::optional<Appcast> parseAppcast(std::string_view text, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<Appcast> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (text.size() > kMaxAppcastBytes) return fail("appcast too large");
  if (text.empty()) return fail("appcast is empty");
  // No network, no entity substitution, no DTD loading: the feed is outside input.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlReadMemory(text.data(), static_cast<int>(text.size()), "appcast.xml", nullptr, options));
  if (!doc) return fail("appcast is not well-formed XML");
  if (doc->intSubset || doc->extSubset) return fail("appcast carries a document type declaration");
  xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root || !named(root, "appcast")) return fail("not an appcast");
  Appcast appcast;
  for (xmlNode* node = root->children; node; node = node->next) {
    if (!named(node, "update")) continue;
    AppcastUpdate update;
    update.version = attribute(node, "version");
    if (update.version.empty()) continue;
    std::string critical = attribute(node, "critical");
    update.critical = critical == "true" || critical == "1";
    if (hasAttribute(node, "minimum")) update.minimumVersion = attribute(node, "minimum");
    auto enclosure = enclosureOf(node);
    if (!enclosure) continue;
    update.enclosure = *enclosure;
    for (xmlNode* child = node->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE || named(child, "enclosure")) continue;
      update.fields.emplace(reinterpret_cast<const char*>(child->name), textOf(child));
    }
    appcast.updates.push_back(std::move(update));
  }
  return appcast;
}

const AppcastUpdate* selectUpdate(const Appcast& appcast, const std::string& localVersion) {
  const AppcastUpdate* best = nullptr;
  for (const AppcastUpdate& update : appcast.updates) {
    if (compareVersions(update.version, localVersion) <= 0) continue;
    if (!best || compareVersions(update.version, best->version) > 0) best = &update;
  }
  return best;
}

}  // namespace winsparkle
