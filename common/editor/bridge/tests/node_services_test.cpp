// The node services driven by bridge request messages (encoded and decoded like the dispatcher's)
// over a committed tree: every request is one undo step; page creation, naming and colours; the
// last content page stays; deferred removal of pages whose data is elsewhere; cycles refused; the
// geometric properties of a node read and written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/src/services/editing_services.h"
#include "bridge/src/services/node_children_service.h"
#include "bridge/src/services/node_property_service.h"
#include "bridge/src/services/node_service.h"
#include "dataproc/src/data_proc.h"
#include "dataproc/src/mutable/commands.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/src/tree/node_geometry.h"
#include "dataproc/src/utils/geometry_convert.h"
#include "dataproc/src/utils/schema_vector.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "entity/src/nodes/node_reads.h"
#include "entity/src/utils/node_id_convert.h"
#include "kiwi/src/byte_buffer.h"
#include "ui/src/current_page_slot.h"

namespace bridge {
namespace {

using dataproc::NodePtr;
using dataproc::testing::placeBox;
using dataproc::testing::plainId;

uint32_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Encodes and decodes the message as the dispatcher receives it.
template <class Message>
std::shared_ptr<Message> viaBytes(const Message& message) {
  kiwi::ByteBuffer bb;
  EXPECT_TRUE(message.encode(bb));
  kiwi::ByteBuffer in(bb.data(), bb.size());
  auto out = std::make_shared<Message>();
  EXPECT_TRUE(out->decode(in, nullptr));
  return out;
}

std::string idText(uint32_t local) {
  return dataproc::guids_to_string(*plainId(local));
}

// The commander's current-page records move the current page.
struct PageFollower : dataproc::CommanderListener {
  std::shared_ptr<ui::CurrentPageSlot> slot;
  std::shared_ptr<dataproc::NodeTree> tree;
  PageFollower(std::shared_ptr<ui::CurrentPageSlot> s, std::shared_ptr<dataproc::NodeTree> t)
      : slot(std::move(s)), tree(std::move(t)) {}
  void onCommanderChange(const dataproc::ChangeSetPtr& changes, int32_t) override {
    for (const auto& item : changes->items) {
      if (item.kind == dataproc::kCurrentPageChangedItem) {
        slot->set(tree->getNodeImpl(
            entity::makeNodeIdHandle(entity::NodeIdRegistry::instance().intern(item.guid, nullptr))));
      }
    }
  }
};

struct RecordingObserver : PageObserver {
  std::vector<entity::NodeIdPtr> pages;
  std::string name() const override { return "recording"; }
  void callback(const entity::NodeIdPtr& page) override { pages.push_back(page); }
};

// Document 1 with content pages 2 ("Page 1") and 3 ("Page 2"); page 2 is current and holds
// frame 10 (with frame 11 inside) and rectangle 12.
struct Engine : dataproc::testing::TreeFixture {
  std::shared_ptr<dataproc::NodeTreeEditor> editor = dataproc::NodeTreeEditor::attachTo(*tree);
  std::shared_ptr<dataproc::Committers> commander = std::make_shared<dataproc::Committers>(nullptr);
  std::shared_ptr<ui::CurrentPageSlot> slot = std::make_shared<ui::CurrentPageSlot>();
  std::shared_ptr<selection::PageSelectionStore> selection =
      std::make_shared<selection::PageSelectionStore>();
  std::shared_ptr<ui::PageKeyedMap> views = std::make_shared<ui::PageKeyedMap>();
  std::shared_ptr<PagingServices> paging = std::make_shared<PagingServices>();
  std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
  NodeService nodes;

  Engine() {
    add(1, 1);
    add(2, 2, 1, "A", "Page 1");
    add(3, 2, 1, "B", "Page 2");
    placeBox(add(10, 4, 2, "A", "Frame 1"), 0, 0, 200, 200);
    placeBox(add(11, 4, 10, "A", "Frame 2"), 10, 10, 50, 50);
    placeBox(add(12, 10, 2, "B", "Rectangle 1"), 300, 0, 40, 40);
    commander->addListener(std::make_shared<PageFollower>(slot, tree));
    slot->set(node(2));
    paging->pageStates = std::make_shared<ui::PageStateManager>();
    paging->observers = std::make_shared<PageObserverList>("pages");
    paging->observers->addListener(observer);
    paging->deferredDeletions = std::make_shared<ui::DeferredDeletionQueue>();
    for (uint32_t page : {2u, 3u})
      paging->pageStates->registerPage(plainId(page), ui::PageState::Loaded, false);
    std::shared_ptr<BridgeAdapter> adapter = BridgeAdapter::instance();
    adapter->set(BridgeAdapter::kNodeTreeSlot, tree);
    adapter->set(BridgeAdapter::kCommanderSlot, commander);
    adapter->set(BridgeAdapter::kGuidGeneratorSlot, std::make_shared<dataproc::GUIDGenerator>());
    adapter->set(BridgeAdapter::kPageKeyedMapSlot, views);
    adapter->set(BridgeAdapter::kContextCollectionSlot, slot);
    EditingServices::instance().setModules({selection, nullptr, paging});
  }
  ~Engine() {
    for (int s : {BridgeAdapter::kNodeTreeSlot, BridgeAdapter::kCommanderSlot,
                  BridgeAdapter::kGuidGeneratorSlot, BridgeAdapter::kPageKeyedMapSlot}) {
      BridgeAdapter::instance()->set(s, nullptr);
    }
    EditingServices::instance().clear();
  }

  std::shared_ptr<Schema::NodeServiceResponse> request(const Schema::NodeServiceRequest& message) {
    auto response = std::make_shared<Schema::NodeServiceResponse>();
    nodes.handle(viaBytes(message), response, std::make_shared<HandlerContext>());
    return response;
  }
  std::shared_ptr<Schema::NodeServiceResponse> create(uint32_t type, bool select = false,
                                                      int32_t index = -1) {
    Schema::NodeServiceRequest r;
    r.set_method(Schema::NodeServiceMethod(0));
    r.set_nodeType(Schema::NodeType(type));
    r.set_index(index);
    r.set_select(select);
    return request(r);
  }
  void remove(uint32_t local) {
    Schema::NodeServiceRequest r;
    r.set_method(Schema::NodeServiceMethod(3));
    r.set_nodeId(idText(local));
    request(r);
  }
  NodePtr node(uint32_t local) { return tree->getNodeImpl(plainId(local)); }
  entity::NodeIdPtr currentPage() { return slot->get() ? slot->get()->nodeId() : nullptr; }
  NodePtr created(const std::shared_ptr<Schema::NodeServiceResponse>& response) {
    return response->node() && response->node()->guid()
               ? tree->getNodeImpl(entity::makeNodeIdHandle(
                     entity::NodeIdRegistry::instance().intern(*response->node()->guid(), nullptr)))
               : nullptr;
  }
  std::vector<std::string> pageNames() {
    std::vector<std::string> out;
    for (const NodePtr& page : tree->getPages(true)) out.push_back(page->name());
    return out;
  }
  uint32_t field(const NodePtr& n, uint32_t f) {
    uint32_t word = entity::kNoId;
    if (n) n->getInto(f, word);
    return word;
  }
};

TEST(NodeServices, EachRequestIsOneUndoStep) {
  Engine e;
  const auto before = e.pageNames();

  // A page, selected: created, named, current; one undo takes back both.
  NodePtr page = e.created(e.create(2, true));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(e.pageNames(), (std::vector<std::string>{"Page 1", "Page 2", "Page 3"}));
  EXPECT_TRUE(dataproc::sameId(e.currentPage(), page->nodeId()));
  EXPECT_EQ(e.commander->undoCount(), 1u);
  e.commander->undo();
  EXPECT_EQ(e.pageNames(), before);
  EXPECT_TRUE(dataproc::sameId(e.currentPage(), plainId(2)));

  // A text node gets its auto-resize default in the same step; a rectangle gets none.
  NodePtr text = e.created(e.create(13, true));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->name(), "Text 1");
  EXPECT_EQ(e.field(text, 53), 1u);
  EXPECT_EQ(e.selection->selection(plainId(2)).count(text->nodeId()), 1u);
  const size_t steps = e.commander->undoCount();
  NodePtr rect = e.created(e.create(10));
  EXPECT_EQ(rect->name(), "Rectangle 2");
  EXPECT_EQ(e.field(rect, 53), entity::kNoId);
  EXPECT_EQ(e.commander->undoCount(), steps + 1);

  // An update through a request message, then its undo.
  e.node(12)->ownProperty()->set(8, bitsOf(1));
  Schema::NodeServiceRequest update;
  update.set_method(Schema::NodeServiceMethod(2));
  update.set_nodeId(idText(12));
  auto change = std::make_shared<Schema::NodeChange>();
  change->setFloat(8, 0.5f);
  update.set_nodeChange(change);
  e.request(update);
  EXPECT_EQ(e.field(e.node(12), 8), bitsOf(0.5f));
  EXPECT_EQ(e.commander->undoCount(), steps + 2);
  e.commander->undo();
  EXPECT_EQ(e.field(e.node(12), 8), bitsOf(1));

  // A removal, then its undo.
  e.remove(12);
  EXPECT_EQ(e.node(12), nullptr);
  e.commander->undo();
  EXPECT_NE(e.node(12), nullptr);

  // Reading a node answers its snapshot; unknown kinds and ids change nothing.
  Schema::NodeServiceRequest get;
  get.set_method(Schema::NodeServiceMethod(1));
  get.set_nodeId(idText(12));
  auto snapshot = e.request(get)->node();
  ASSERT_NE(snapshot, nullptr);
  EXPECT_EQ(snapshot->fieldValue(4), std::optional<uint32_t>(10));
  const size_t now = e.commander->undoCount();
  e.remove(99);
  e.create(2 /* page */, false, 0);  // index 0: first
  EXPECT_EQ(e.pageNames().front(), "Page 3");
  EXPECT_EQ(e.commander->undoCount(), now + 1);
}

TEST(NodeServices, PageColoursDividersAndNames) {
  Engine e;
  auto grey = std::make_shared<Schema::Color>();
  grey->set_r(0.5f);
  grey->set_a(1);
  e.node(3)->ownProperty()->set(133, dataproc::testing::enginePools()->intern<Schema::Color>(133, grey));
  auto copied = [&](const NodePtr& page) {
    auto pools = entity::globalEntityPools();
    auto color = entity::resolve<Schema::Color>(*pools, 133, e.field(page, 133));
    return color ? color->r() : -1.0f;
  };
  EXPECT_FLOAT_EQ(copied(e.created(e.create(2, false, -1))), 0.5f);  // after page 3
  EXPECT_FLOAT_EQ(copied(e.created(e.create(2, false, 0))), -1);     // first: no colour
  // An internal-only page before the position is looked past.
  NodePtr internal = e.add(4, 2, 1, "Z", "Internal");
  internal->ownProperty()->set(57, 1);
  EXPECT_FLOAT_EQ(copied(e.created(e.create(2, false, -1))), 0.5f);

  // A divider keeps its empty name and never becomes the current page.
  Schema::NodeServiceRequest r;
  r.set_method(Schema::NodeServiceMethod(0));
  r.set_nodeType(Schema::NodeType(2));
  r.set_select(true);
  auto record = std::make_shared<Schema::NodeChange>();
  record->setBool(327, true);
  r.set_nodeChange(record);
  NodePtr divider = e.created(e.request(r));
  ASSERT_NE(divider, nullptr);
  EXPECT_EQ(e.field(divider, 327), 1u);
  EXPECT_EQ(divider->name(), "");
  EXPECT_TRUE(dataproc::sameId(e.currentPage(), plainId(2)));
}

TEST(NodeServices, FramesWithANameAndSizeAndDuplicates) {
  Engine e;
  auto window = std::make_shared<ui::ViewportSource>();
  ui::ViewportRecord record;
  record.r[2] = 1000;
  record.r[3] = 1000;
  window->record.store(std::make_shared<const ui::ViewportRecord>(record));
  e.views->set(plainId(2), std::make_shared<const ui::PageViewState>(ui::PageViewState{0, 0, 1}));
  EditingServices::instance().setModules({e.selection, window, e.paging});

  // A component asked for with a name and a size is made as a frame, and the view zooms out to it.
  Schema::NodeServiceRequest r;
  r.set_method(Schema::NodeServiceMethod(0));
  r.set_nodeType(Schema::NodeType(15));
  auto change = std::make_shared<Schema::NodeChange>();
  change->set(
      5, dataproc::testing::enginePools()->intern<std::string>(5, std::make_shared<std::string>("Card")));
  r.set_nodeChange(change);
  auto size = std::make_shared<Schema::Vector>();
  size->set_x(1800);
  size->set_y(100);
  r.set_size(size);
  NodePtr frame = e.created(e.request(r));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(uint32_t(frame->nodeType()), 4u);
  EXPECT_EQ(frame->name(), "Card 1");
  EXPECT_FLOAT_EQ(entity::getNodeSize(frame).x, 1800);
  EXPECT_FLOAT_EQ(e.views->find(plainId(2))->zoom, 0.5f);
  // Without a size it is a component with its default name.
  NodePtr component = e.created(e.create(15));
  EXPECT_EQ(uint32_t(component->nodeType()), 15u);
  EXPECT_EQ(component->name(), "Component 1");

  // Duplicating a page answers the copy's id; the named form takes the next free page name.
  Schema::NodeServiceRequest dup;
  dup.set_method(Schema::NodeServiceMethod(5));
  dup.set_nodeId(idText(3));
  auto answer = e.request(dup);
  ASSERT_NE(answer->nodeId(), nullptr);
  NodePtr copy = e.tree->getNodeImpl(entity::convertNodeId(*answer->nodeId()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name(), "Page 3");
  EXPECT_TRUE(e.paging->pageStates->isRegistered(copy->nodeId()));
}

TEST(NodeServices, RemovingTheLastPageInOrderWrapsToTheFirst) {
  Engine e;
  e.slot->set(e.node(3));
  e.remove(3);
  EXPECT_EQ(e.node(3), nullptr);
  EXPECT_TRUE(dataproc::sameId(e.currentPage(), plainId(2)));
  // Removing a page that is not current leaves the current page and forms one step.
  e.created(e.create(2));
  const size_t steps = e.commander->undoCount();
  NodePtr other = e.tree->getPages(false).back();
  Schema::NodeServiceRequest r;
  r.set_method(Schema::NodeServiceMethod(3));
  r.set_nodeId(dataproc::guids_to_string(*other->nodeId()));
  e.request(r);
  EXPECT_EQ(e.tree->getNodeImpl(other->nodeId()), nullptr);
  EXPECT_TRUE(dataproc::sameId(e.currentPage(), plainId(2)));
  EXPECT_EQ(e.commander->undoCount(), steps + 1);
}

TEST(NodeServices, VectorChangesWithoutARecordedSizeTakeTheNodesGeometry) {
  Engine e;
  auto pools = dataproc::testing::enginePools();
  NodePtr vector = e.add(50, 6, 2, "C", "Vector 1");
  placeBox(vector, 3, 4, 30, 40);
  auto data = [&](bool recorded) {
    auto d = std::make_shared<Schema::VectorData>();
    if (recorded) {
      auto s = std::make_shared<Schema::Vector>();
      s->set_x(9);
      s->set_y(9);
      d->set_networkSize(s);
    }
    auto change = std::make_shared<entity::SharedProperty>();
    change->set(31, pools->intern<Schema::VectorData>(31, d));
    return change;
  };
  auto plain = data(false);
  e.nodes.normalizeVectorChange(vector, *plain);
  EXPECT_EQ(e.field(vector, 11), [&] {
    uint32_t w = 0;
    plain->getInto(11, w);
    return w;
  }());
  uint32_t transform = 0;
  ASSERT_TRUE(plain->getInto(12, transform));
  EXPECT_FLOAT_EQ(entity::resolve<Schema::Matrix>(*pools, 12, transform)->m02(), 3);
  auto recorded = data(true);
  e.nodes.normalizeVectorChange(vector, *recorded);
  EXPECT_FALSE(recorded->has(11, false));
  EXPECT_FALSE(recorded->has(12, false));
  auto other = data(false);
  e.nodes.normalizeVectorChange(e.node(12), *other);  // not a vector
  EXPECT_FALSE(other->has(11, false));
}

TEST(NodeServices, PaintListCopiesLeaveOutNullEntries) {
  auto a = std::make_shared<Schema::Paint>();
  a->set_opacity(0.25f);
  auto b = std::make_shared<Schema::Paint>();
  std::vector<std::shared_ptr<Schema::Paint>> copies =
      dataproc::clone_schema_vector(std::vector<std::shared_ptr<Schema::Paint>>{a, nullptr, b});
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_NE(copies[0], a);
  EXPECT_FLOAT_EQ(*copies[0]->opacity(), 0.25f);
  a->set_opacity(1);
  EXPECT_FLOAT_EQ(*copies[0]->opacity(), 0.25f);
}

TEST(NodeServices, CreationBetweenSiblings) {
  Engine e;
  Schema::NodeServiceRequest r;
  r.set_method(Schema::NodeServiceMethod(0));
  r.set_nodeType(Schema::NodeType(2));
  r.set_leftId(idText(2));
  r.set_rightId(idText(3));
  NodePtr page = e.created(e.request(r));
  ASSERT_NE(page, nullptr);
  std::vector<NodePtr> pages = e.tree->getPages(true);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_TRUE(dataproc::sameId(pages[1]->nodeId(), page->nodeId()));
  // SVG text makes a frame of the drawing, not a plain node of the asked type.
  Schema::NodeServiceRequest svg;
  svg.set_method(Schema::NodeServiceMethod(0));
  svg.set_nodeType(Schema::NodeType(10));
  svg.set_svg("<svg></svg>");
  NodePtr drawing = e.created(e.request(svg));
  ASSERT_NE(drawing, nullptr);
  EXPECT_EQ(uint32_t(drawing->nodeType()), 4u);
  EXPECT_EQ(e.tree->getChildren(e.node(2)).size(), 3u);
}

TEST(NodeServices, NextPageNames) {
  Engine e;
  e.add(20, 2, 1, "C", "Page 4");
  e.add(21, 2, 1, "D", "Page 5");
  struct NameCase {
    const char* name;
    const char* next;
  };
  uint32_t id = 30;
  for (NameCase c : {NameCase{"Page 3", "Page 6"}, NameCase{"Page 1", "Page 6"}, NameCase{"Cover", "Cover 2"},
                     NameCase{"Step9", "Step10"}, NameCase{"", "2"},
                     NameCase{"Page18446744073709551616", "Page18446744073709551616 2"}}) {
    EXPECT_EQ(e.nodes.nextPageName(e.add(id++, 2, 1, "Z", c.name)), c.next) << c.name;
  }
  EXPECT_EQ(e.nodes.nextPageName(nullptr), "Undefined");
}

TEST(NodeServices, RemovalKeepsTheLastContentPageAndRestoresInOneStep) {
  Engine e;
  // Removing the current page switches to the next and keeps the selection for undo.
  e.selection->setSelection(plainId(2), {plainId(12)});
  e.remove(2);
  EXPECT_EQ(e.node(2), nullptr);
  EXPECT_TRUE(dataproc::sameId(e.currentPage(), plainId(3)));
  EXPECT_EQ(e.commander->undoCount(), 1u);
  // The last content page stays; a divider beside it goes.
  e.add(5, 2, 1, "C", "Divider")->ownProperty()->set(327, 1);
  e.paging->pageStates->registerPage(plainId(5), ui::PageState::Loaded, false);
  e.remove(3);
  EXPECT_NE(e.node(3), nullptr);
  EXPECT_EQ(e.commander->undoCount(), 1u);
  e.remove(5);
  EXPECT_EQ(e.node(5), nullptr);
  e.commander->undo();
  e.commander->undo();
  EXPECT_NE(e.node(2), nullptr);
  EXPECT_TRUE(dataproc::sameId(e.currentPage(), plainId(2)));
  EXPECT_EQ(e.selection->selection(plainId(2)).count(plainId(12)), 1u);
  EXPECT_NE(e.node(12), nullptr);
}

TEST(NodeServices, PagesWhoseDataIsElsewhereAreDeferred) {
  Engine e;
  e.add(6, 2, 1, "C", "Remote");  // never registered: remote
  e.remove(6);
  EXPECT_NE(e.node(6), nullptr);
  ASSERT_EQ(e.observer->pages.size(), 1u);
  EXPECT_TRUE(dataproc::sameId(e.observer->pages[0], plainId(6)));
  EXPECT_EQ(e.paging->pageStates->requestedLoads().size(), 1u);
  EXPECT_EQ(e.paging->deferredDeletions->pending().size(), 1u);
  EXPECT_EQ(e.commander->undoCount(), 0u);
  // A page the service created is registered as loaded and goes at once.
  NodePtr page = e.created(e.create(2));
  Schema::NodeServiceRequest r;
  r.set_method(Schema::NodeServiceMethod(3));
  r.set_nodeId(dataproc::guids_to_string(*page->nodeId()));
  e.request(r);
  EXPECT_EQ(e.tree->getNodeImpl(page->nodeId()), nullptr);
}

TEST(NodeServices, ChildrenThatWouldMakeACycleAreRefused) {
  Engine e;
  NodeChildrenService children;
  auto move = [&](uint32_t parent, std::vector<uint32_t> ids) {
    Schema::NodeChildrenServiceRequest r;
    r.set_method(Schema::NodeChildrenServiceMethod(1));
    r.set_parentId(idText(parent));
    std::vector<std::string> texts;
    for (uint32_t id : ids) texts.push_back(idText(id));
    r.set_nodeIds(texts);
    children.handle(viaBytes(r), std::make_shared<Schema::NodeChildrenServiceResponse>(),
                    std::make_shared<HandlerContext>());
  };
  struct Case {
    uint32_t parent, node;
    bool cycle;
  };
  // Frame 10 holds frame 11; rectangle 12 is a leaf; page 2 is a page.
  for (Case c : {Case{11, 10, true}, Case{10, 10, true}, Case{12, 10, true}, Case{2, 10, false},
                 Case{10, 12, false}, Case{12, 12, false}}) {
    EXPECT_EQ(children.wouldCreateCycle(e.node(c.parent), e.node(c.node)), c.cycle)
        << c.parent << " " << c.node;
  }
  move(11, {10});  // frame 10 into its own child: refused, nothing committed
  EXPECT_TRUE(dataproc::sameId(e.tree->parentIdOf(plainId(10)), plainId(2)));
  EXPECT_EQ(e.commander->undoCount(), 0u);
  move(10, {12, 10});  // the rectangle goes in, the frame itself is left out
  EXPECT_TRUE(dataproc::sameId(e.tree->parentIdOf(plainId(12)), plainId(10)));
  EXPECT_TRUE(dataproc::sameId(e.tree->parentIdOf(plainId(10)), plainId(2)));
  EXPECT_EQ(e.commander->undoCount(), 1u);
}

TEST(NodeServices, RotationAndTransforms) {
  Engine e;
  NodePropertyService properties;
  auto call = [&](int32_t access, int32_t kind, uint32_t node, float rotation = 0,
                  std::shared_ptr<Schema::Matrix> m = nullptr) {
    Schema::NodePropertyServiceRequest r;
    r.set_access(Schema::NodePropertyAccess(access));
    r.set_property(Schema::NodePropertyKind(kind));
    r.set_nodeId(idText(node));
    r.set_rotation(rotation);
    if (m) r.set_transform(m);
    auto response = std::make_shared<Schema::NodePropertyServiceResponse>();
    properties.handle(viaBytes(r), response, std::make_shared<HandlerContext>());
    return response;
  };
  const vexa::Point centre = dataproc::map_rect_center({40, 40}, entity::getNodeTransform(e.node(12)));
  call(1, 0, 12, 30);
  EXPECT_NEAR(*call(0, 0, 12)->rotation(), 30, 1e-3);
  vexa::Point moved = dataproc::map_rect_center({40, 40}, entity::getNodeTransform(e.node(12)));
  EXPECT_NEAR(moved.x, centre.x, 1e-3);  // about the centre of the box
  EXPECT_NEAR(moved.y, centre.y, 1e-3);
  call(1, 0, 12, 0);
  EXPECT_NEAR(*call(0, 0, 12)->rotation(), 0, 1e-3);
  EXPECT_NEAR(entity::getNodeTransform(e.node(12)).getScaleX(), 1, 1e-5);

  // Frame 11 inside frame 10 at (10, 10): its parent is its reference frame, so the matrix is
  // stored as given; the absolute transform adds the parent's.
  auto m = std::make_shared<Schema::Matrix>();
  m->set_m00(1);
  m->set_m11(1);
  m->set_m02(5);
  m->set_m12(7);
  call(1, 5, 11, 0, m);
  EXPECT_FLOAT_EQ(entity::getNodeTransform(e.node(11)).getTranslateX(), 5);
  auto absolute = call(0, 1, 11)->transform();
  ASSERT_NE(absolute, nullptr);
  EXPECT_FLOAT_EQ(absolute->m02(), 5);  // frame 10 sits at the origin
  EXPECT_FLOAT_EQ(call(0, 5, 11)->transform()->m12(), 7);
  // A NaN is repaired before it is stored.
  m->set_m02(std::nanf(""));
  call(1, 5, 11, 0, m);
  EXPECT_FLOAT_EQ(entity::getNodeTransform(e.node(11)).getTranslateX(), 0);
  // A missing node reads as identity and writes nothing.
  const size_t steps = e.commander->undoCount();
  EXPECT_NEAR(*call(0, 0, 77)->rotation(), 0, 1e-6);
  call(1, 0, 77, 45);
  EXPECT_EQ(e.commander->undoCount(), steps);
}

}  // namespace
}  // namespace bridge

namespace bridge {
namespace {

TEST(NodeServices, SvgTextCreatesAFrameOfShapesInOneUndoStep) {
  Engine e;
  e.views->set(plainId(2), std::make_shared<const ui::PageViewState>(ui::PageViewState{500, 300, 1}));
  const size_t steps = e.commander->undoCount();
  Schema::NodeServiceRequest r;
  r.set_method(Schema::NodeServiceMethod(0));
  r.set_nodeType(Schema::NodeType(4));
  r.set_select(true);
  r.set_svg(R"svg(pasted <svg width="40" height="20"><rect width="10" height="10" fill="#ff000080"/>)svg"
            R"svg(<circle cx="30" cy="10" r="5"/></svg> and more text)svg");
  NodePtr frame = e.created(e.request(r));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(uint32_t(frame->nodeType()), 4u);
  EXPECT_EQ(frame->name(), "Frame");
  EXPECT_TRUE(dataproc::sameId(e.tree->parentIdOf(frame->nodeId()), plainId(2)));
  EXPECT_FLOAT_EQ(entity::getNodeSize(frame).x, 40);
  dataproc::NodeBounding bounds(frame, e.tree);
  EXPECT_FLOAT_EQ(bounds.absoluteX(), 480);  // centred on the page view's point
  EXPECT_FLOAT_EQ(bounds.absoluteY(), 290);
  dataproc::NodeList shapes = e.tree->childrenOf(frame->nodeId()).toVector();
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(uint32_t(shapes[0]->nodeType()), 10u);
  EXPECT_EQ(uint32_t(shapes[1]->nodeType()), 9u);
  // One undo step holds the nodes and the selection of the frame.
  EXPECT_EQ(e.commander->undoCount(), steps + 1);
  EXPECT_EQ(e.selection->selection(plainId(2)).count(frame->nodeId()), 1u);
  const entity::NodeIdPtr rect = shapes[0]->nodeId();
  e.commander->undo();
  EXPECT_EQ(e.tree->getNodeImpl(frame->nodeId()), nullptr);
  EXPECT_EQ(e.tree->getNodeImpl(rect), nullptr);
  EXPECT_EQ(e.selection->selection(plainId(2)).count(frame->nodeId()), 0u);

  // Text without a drawing, or a drawing that does not parse: nothing, and no undo step.
  for (const char* text : {"no drawing", "<svg><rect></svg>"}) {
    r.set_svg(text);
    const size_t before = e.commander->undoCount();
    auto response = e.request(r);
    EXPECT_EQ(response->node(), nullptr) << text;
    EXPECT_EQ(e.commander->undoCount(), before) << text;
  }
}

}  // namespace
}  // namespace bridge
