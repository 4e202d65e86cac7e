#include "vexa/src/svg/svg_document.h"

#include <expat.h>

#include <cstring>

#include "vexa/src/core/stream.h"
#include "vexa/src/svg/svg_number.h"

namespace vexa {
namespace {

struct ReadState {
  XML_Parser parser = nullptr;
  std::shared_ptr<SVGElement> root;
  std::vector<SVGElement*> open;  // the open elements that are kept
  int skipped = 0;                // depth inside a subtree that is left out
  bool failed = false;
};

void onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* state = static_cast<ReadState*>(data);
  if (state->skipped > 0 || int(state->open.size()) >= SVGDocument::kMaxDepth) {
    ++state->skipped;
    return;
  }
  auto element = std::make_shared<SVGElement>();
  element->tag = name;
  for (int i = 0; attributes[i] && attributes[i + 1]; i += 2) {
    element->attributes.emplace_back(attributes[i], attributes[i + 1]);
  }
  SVGElement* raw = element.get();
  if (state->open.empty()) {
    if (state->root) {
      state->failed = true;
      XML_StopParser(state->parser, XML_FALSE);
      return;
    }
    state->root = std::move(element);
  } else {
    state->open.back()->children.push_back(std::move(element));
  }
  state->open.push_back(raw);
}

void onEnd(void* data, const XML_Char*) {
  auto* state = static_cast<ReadState*>(data);
  if (state->skipped > 0) {
    --state->skipped;
    return;
  }
  if (!state->open.empty()) state->open.pop_back();
}

void onText(void* data, const XML_Char* text, int length) {
  auto* state = static_cast<ReadState*>(data);
  if (state->skipped > 0 || state->open.empty() || length <= 0) return;
  auto& children = state->open.back()->children;
  if (children.empty() || !children.back()->isText()) children.push_back(std::make_shared<SVGElement>());
  children.back()->text.append(text, size_t(length));
}

// A root length: the number and whether it is a percentage.
SVGRootLength rootLength(const std::string* text) {
  SVGRootLength length;
  if (!text) return length;
  float value = 0;
  const char* end = SVGParseNumber(text->c_str(), &value);
  if (!end) return length;
  length.value = value;
  while (*end == ' ') ++end;
  length.unit = *end == '%' ? 2 : 1;
  return length;
}

void indexIds(const std::shared_ptr<SVGElement>& element,
              std::unordered_map<std::string, std::shared_ptr<SVGElement>>& ids) {
  // Iterative, so a document at the depth limit cannot exhaust the stack.
  std::vector<std::shared_ptr<SVGElement>> work{element};
  while (!work.empty()) {
    std::shared_ptr<SVGElement> e = std::move(work.back());
    work.pop_back();
    if (const std::string* id = e->attribute("id")) ids.emplace(*id, e);
    for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) work.push_back(*it);
  }
}

}  // namespace

const std::string* SVGElement::attribute(const std::string& name) const {
  for (auto it = attributes.rbegin(); it != attributes.rend(); ++it) {
    if (it->first == name) return &it->second;
  }
  return nullptr;
}

SVGDocument::~SVGDocument() {
  // Tear the tree down without recursion.
  std::vector<std::shared_ptr<SVGElement>> work;
  if (root_) work.push_back(std::move(root_));
  ids_.clear();
  while (!work.empty()) {
    std::shared_ptr<SVGElement> e = std::move(work.back());
    work.pop_back();
    for (auto& child : e->children) work.push_back(std::move(child));
    e->children.clear();
  }
}

std::shared_ptr<SVGElement> SVGDocument::findById(const std::string& id) const {
  auto it = ids_.find(id);
  return it == ids_.end() ? nullptr : it->second;
}

std::shared_ptr<SVGDocument> SVGDocument::Make(Stream& stream, const void* shaper, const void* resources) {
  std::string markup;
  char buffer[16384];
  for (;;) {
    size_t n = stream.read(buffer, sizeof(buffer));
    if (n == 0) break;
    markup.append(buffer, n);
  }
  return Make(markup, shaper, resources);
}

std::shared_ptr<SVGDocument> SVGDocument::Make(const std::string& markup, const void*, const void*) {
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser) return nullptr;
  ReadState state;
  state.parser = parser;
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, onStart, onEnd);
  XML_SetCharacterDataHandler(parser, onText);
  // External entities and DTDs are never loaded.
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  bool ok = true;
  size_t offset = 0;
  constexpr size_t kChunk = size_t(1) << 30;
  do {
    size_t n = std::min(kChunk, markup.size() - offset);
    bool last = offset + n == markup.size();
    if (XML_Parse(parser, markup.data() + offset, int(n), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      ok = false;
      break;
    }
    offset += n;
  } while (offset < markup.size());
  XML_ParserFree(parser);

  auto document = std::shared_ptr<SVGDocument>(new SVGDocument());
  document->root_ = std::move(state.root);
  if (!ok || state.failed || !document->root_) return nullptr;
  const std::string& tag = document->root_->tag;
  if (tag != "svg" && (tag.size() < 4 || tag.compare(tag.size() - 4, 4, ":svg") != 0)) return nullptr;
  SVGRoot& root = document->rootAttributes_;
  const SVGElement& e = *document->root_;
  if (const std::string* x = e.attribute("x")) SVGParseNumber(x->c_str(), &root.x);
  if (const std::string* y = e.attribute("y")) SVGParseNumber(y->c_str(), &root.y);
  root.width = rootLength(e.attribute("width"));
  root.height = rootLength(e.attribute("height"));
  if (const std::string* box = e.attribute("viewBox")) {
    float v[4];
    if (SVGParseNumbers(box->c_str(), v, 4))
      root.viewBox = Rect::MakeLTRB(v[0], v[1], v[0] + v[2], v[1] + v[3]);
  }
  indexIds(document->root_, document->ids_);
  return document;
}

}  // namespace vexa
