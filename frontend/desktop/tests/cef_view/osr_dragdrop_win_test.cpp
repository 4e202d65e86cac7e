#include "cef_view/osr/win/osr_dragdrop_win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "cef_view/osr/win/cf_html.h"
#include "platform/win/src/window_system.h"
#include "test_support.h"

namespace cefview {
namespace {

using platform::OleStandIn;
using platform::VirtualDesktop;

UINT format(const char16_t* name) {
  return RegisterClipboardFormatW(name);
}

// ---- CF_HTML

std::string header(const std::string& text, const std::string& label) {
  size_t at = text.find(label);
  return at == std::string::npos ? "" : text.substr(at + label.size(), 10);
}

TEST(CfHtmlTest, WrittenOffsetsPointAtTheFragment) {
  struct Case {
    std::string html, baseUrl, startHtml, endHtml, startFragment, endFragment;
  };
  const Case cases[] = {
      {"<b>hi</b", "", "0000000105", "0000000185", "0000000141", "0000000149"},
      {"<b>hi</b", "https://a.test/x.htm", "0000000137", "0000000217", "0000000173", "0000000181"},
  };
  for (const Case& c : cases) {
    std::string text = buildCfHtml(c.html, c.baseUrl);
    EXPECT_EQ(header(text, "StartHTML:"), c.startHtml);
    EXPECT_EQ(header(text, "EndHTML:"), c.endHtml);
    EXPECT_EQ(header(text, "StartFragment:"), c.startFragment);
    EXPECT_EQ(header(text, "EndFragment:"), c.endFragment);
    size_t start = std::stoul(c.startFragment), end = std::stoul(c.endFragment);
    EXPECT_EQ(text.substr(start, end - start), c.html);
    EXPECT_EQ(text.size(), std::stoul(c.endHtml));
    EXPECT_EQ(text.substr(std::stoul(c.startHtml), 6), "<html>");
    std::string html, base;
    extractCfHtml(text, html, base);
    EXPECT_EQ(html, c.html);
    EXPECT_EQ(base, c.baseUrl);
  }
}

TEST(CfHtmlTest, FragmentIsFoundByCommentsOrOffsets) {
  struct Case {
    const char* name;
    std::string text;
    std::string html;
    std::string base;
  };
  // The offsets 40 and 55 point at "<p>fragment</p>" after a 32-byte label part.
  const std::string body = "01234567<p>fragment</p>tail";
  const Case cases[] = {
      {"comments",
       "SourceURL:u\r\n<html><body><!--StartFragment --><i>x</i> <!--EndFragment--></body></html>",
       "<i>x</i> ", "u"},
      {"upper-case tag uses offsets",
       "StartFragment:40 EndFragment:55 " + body + "<HTML><!--StartFragment-->", "<p>fragment</p>", ""},
      {"offsets", "StartFragment:40 EndFragment:55 " + body, "<p>fragment</p>", ""},
      {"offsets with spaces and sign", "StartFragment:\t+42 EndFragment:57 " + body, "<p>fragment</p>", ""},
      {"no markers", "SourceURL:https://s.test/\r\n<p>nothing marked</p>", "", "https://s.test/"},
      {"no end comment: last '<'", "<html><body><!--StartFragment--><i>x</i>y", "<i>x", ""},
      {"no '>' after the start comment: from 0", "<html>................<!--StartFragment",
       "<html>................", ""},
      {"negative start is missing", "StartFragment:-5\r\nEndFragment:55\r\n" + body, "", ""},
      {"negative end is missing", "StartFragment:40\r\nEndFragment:-1\r\n" + body, "", ""},
      {"end before start takes the rest", "StartFragment:31 EndFragment:3 abcdef", "abcdef", ""},
      {"start past the text", "StartFragment:900 EndFragment:901 ", "", ""},
      {"end past the text is cut", "StartFragment:50 EndFragment:99999999999999999999 abc", "abc", ""},
      {"start label only", "StartFragment:3 " + body, "", ""},
      {"SourceURL without line end", "abc SourceURL:https://x", "", ""},
      {"NUL ends the text", std::string("StartFragment:0 EndFragment:40 ab\0cd", 36),
       "StartFragment:0 EndFragment:40 ab", ""},
  };
  for (const Case& c : cases) {
    std::string html = "stale", base = "stale";
    extractCfHtml(c.text, html, base);
    EXPECT_EQ(html, c.html) << c.name;
    EXPECT_EQ(base, c.base) << c.name;
  }
}

// ---- Operations

TEST(DragOperationsTest, OnlyCopyMoveAndLinkCross) {
  struct Case {
    uint32_t operations;
    DWORD effect;
  };
  const Case toOle[] = {{DRAG_OPERATION_COPY | DRAG_OPERATION_MOVE, DROPEFFECT_COPY | DROPEFFECT_MOVE},
                        {DRAG_OPERATION_LINK, DROPEFFECT_LINK},
                        {DRAG_OPERATION_GENERIC, DROPEFFECT_NONE},
                        {DRAG_OPERATION_EVERY, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK}};
  for (const Case& c : toOle) {
    EXPECT_EQ(dragOperationToDropEffect(static_cast<cef_drag_operations_mask_t>(c.operations)), c.effect);
  }
  EXPECT_EQ(dropEffectToDragOperation(DROPEFFECT_LINK), DRAG_OPERATION_LINK);
  EXPECT_EQ(dropEffectToDragOperation(DROPEFFECT_MOVE | DROPEFFECT_SCROLL), DRAG_OPERATION_MOVE);
  EXPECT_EQ(dropEffectToDragOperation(DROPEFFECT_COPY), DRAG_OPERATION_COPY);
}

// ---- COM objects

FORMATETC globalFormat(UINT cf, DWORD tymed = TYMED_HGLOBAL) {
  FORMATETC f;
  f.cfFormat = static_cast<CLIPFORMAT>(cf);
  f.dwAspect = DVASPECT_CONTENT;
  f.lindex = -1;
  f.tymed = tymed;
  return f;
}

STGMEDIUM globalMedium(const void* bytes, size_t size) {
  STGMEDIUM m;
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = GlobalAlloc(GMEM_FIXED, size);
  std::memcpy(m.hGlobal, bytes, size);
  return m;
}

STGMEDIUM utf16Medium(const std::u16string& text) {
  return globalMedium(text.c_str(), (text.size() + 1) * 2);
}

// A data object of (format, medium) entries, as another program would offer it.
DataObjectWin* makeDataObject(std::vector<std::pair<FORMATETC, STGMEDIUM>> entries) {
  std::vector<FORMATETC> formats;
  std::vector<STGMEDIUM> media;
  for (auto& [f, m] : entries) {
    formats.push_back(f);
    media.push_back(m);
  }
  return new DataObjectWin(formats.data(), media.data(), static_cast<int>(formats.size()));
}

class DragDropObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OleStandIn::reset();
    globalsBefore_ = OleStandIn::liveGlobalCount();
  }
  void TearDown() override {
    EXPECT_EQ(OleStandIn::liveGlobalCount(), globalsBefore_) << "global memory leaked";
  }
  int globalsBefore_ = 0;
};

TEST_F(DragDropObjectsTest, EachObjectAnswersForItsOwnInterfaceOnly) {
  FORMATETC one = globalFormat(CF_TEXT);
  IEnumFORMATETC* enumerator = nullptr;
  ASSERT_EQ(DragEnumFormatEtc::CreateEnumFormatEtc(1, &one, &enumerator), S_OK);
  DataObjectWin* data = makeDataObject({});
  auto* source = new DropSourceWin;
  OsrDropTargetWin* target = OsrDropTargetWin::Create(nullptr, nullptr);
  struct Case {
    IUnknown* object;
    const IID* own;
  };
  const Case cases[] = {{enumerator, &IID_IEnumFORMATETC},
                        {static_cast<IDataObject*>(data), &IID_IDataObject},
                        {static_cast<IDropSource*>(source), &IID_IDropSource},
                        {static_cast<IDropTarget*>(target), &IID_IDropTarget}};
  const IID* all[] = {&IID_IEnumFORMATETC, &IID_IDataObject, &IID_IDropSource, &IID_IDropTarget};
  for (const Case& c : cases) {
    void* out = nullptr;
    ASSERT_EQ(c.object->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, c.object);
    c.object->Release();
    for (const IID* iid : all) {
      out = reinterpret_cast<void*>(1);
      HRESULT hr = c.object->QueryInterface(*iid, &out);
      if (iid == c.own) {
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(out, c.object);
        c.object->Release();
      } else {
        EXPECT_EQ(hr, E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
      }
    }
    EXPECT_EQ(c.object->Release(), 0u);  // the first reference was the creator's
  }
}

TEST_F(DragDropObjectsTest, EnumeratorCopiesFormatsAndTargetDevices) {
  DVTARGETDEVICE device;
  device.tdSize = 16;
  device.tdDriverNameOffset = 7;
  FORMATETC formats[3] = {globalFormat(CF_TEXT), globalFormat(CF_UNICODETEXT), globalFormat(CF_HDROP)};
  formats[1].ptd = &device;
  IEnumFORMATETC* e = nullptr;
  EXPECT_EQ(DragEnumFormatEtc::CreateEnumFormatEtc(0, formats, &e), E_INVALIDARG);
  EXPECT_EQ(DragEnumFormatEtc::CreateEnumFormatEtc(3, nullptr, &e), E_INVALIDARG);
  EXPECT_EQ(DragEnumFormatEtc::CreateEnumFormatEtc(3, formats, nullptr), E_INVALIDARG);
  ASSERT_EQ(DragEnumFormatEtc::CreateEnumFormatEtc(3, formats, &e), S_OK);

  FORMATETC got[4];
  ULONG fetched = 0;
  ASSERT_EQ(e->Next(2, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(got[0].cfFormat, CF_TEXT);
  ASSERT_NE(got[1].ptd, nullptr);
  EXPECT_NE(got[1].ptd, &device);  // the caller's own copy
  EXPECT_EQ(got[1].ptd->tdDriverNameOffset, 7);
  CoTaskMemFree(got[1].ptd);

  IEnumFORMATETC* clone = nullptr;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  // More than remain: the rest and S_FALSE.
  EXPECT_EQ(e->Next(4, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(got[0].cfFormat, CF_HDROP);
  EXPECT_EQ(clone->Next(1, got, nullptr), S_OK);  // the clone kept the index
  EXPECT_EQ(got[0].cfFormat, CF_HDROP);
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(3), S_OK);
  EXPECT_EQ(e->Skip(1), S_FALSE);
  EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  clone->Release();
  e->Release();
}

TEST_F(DragDropObjectsTest, DataObjectHandsOutCopiesOfMatchingEntries) {
  const std::u16string text = u"hello";
  DataObjectWin* data = makeDataObject({{globalFormat(CF_UNICODETEXT), utf16Medium(text)}});
  struct Case {
    FORMATETC request;
    HRESULT expected;
  };
  FORMATETC otherAspect = globalFormat(CF_UNICODETEXT);
  otherAspect.dwAspect = 4;
  FORMATETC otherDevice = globalFormat(CF_UNICODETEXT);
  otherDevice.lindex = 3;  // neither index nor target device is compared
  const Case cases[] = {{globalFormat(CF_UNICODETEXT), S_OK},
                        {globalFormat(CF_UNICODETEXT, TYMED_HGLOBAL | TYMED_ISTREAM), S_OK},
                        {otherDevice, S_OK},
                        {globalFormat(CF_UNICODETEXT, TYMED_ISTREAM), DV_E_FORMATETC},
                        {globalFormat(CF_TEXT), DV_E_FORMATETC},
                        {otherAspect, DV_E_FORMATETC}};
  for (const Case& c : cases) {
    FORMATETC request = c.request;
    EXPECT_EQ(data->QueryGetData(&request), c.expected == S_OK ? S_OK : DV_E_FORMATETC);
    STGMEDIUM medium;
    ASSERT_EQ(data->GetData(&request, &medium), c.expected);
    if (c.expected != S_OK) continue;
    EXPECT_EQ(medium.tymed, TYMED_HGLOBAL);
    EXPECT_EQ(medium.pUnkForRelease, nullptr);
    ASSERT_EQ(GlobalSize(medium.hGlobal), 12u);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(medium.hGlobal))), text);
    ReleaseStgMedium(&medium);
  }
  FORMATETC canonical;
  canonical.ptd = reinterpret_cast<DVTARGETDEVICE*>(8);
  EXPECT_EQ(data->GetCanonicalFormatEtc(nullptr, &canonical), E_NOTIMPL);
  EXPECT_EQ(canonical.ptd, nullptr);
  EXPECT_EQ(data->SetData(nullptr, nullptr, TRUE), S_OK);
  EXPECT_EQ(data->GetDataHere(nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(data->DAdvise(nullptr, 0, nullptr, nullptr), E_NOTIMPL);
  IEnumFORMATETC* e = nullptr;
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_SET, &e), S_OK);
  e->Release();
  data->Release();  // frees the stored text
}

TEST_F(DragDropObjectsTest, DropSourceFollowsEscapeAndTheLeftButton) {
  auto* source = new DropSourceWin;
  EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
  EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_RBUTTON), DRAGDROP_S_DROP);
  EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON | MK_SHIFT), S_OK);
  EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
  source->Release();
}

TEST_F(DragDropObjectsTest, DroppedFormatsFillTheDragData) {
  const std::string cfHtml = buildCfHtml("<b>bold</b>", "https://page.test/");
  const char narrow[] = "narrow text";
  HGLOBAL files = OleStandIn::makeHDrop({u"C:\\docs\\a.txt", u"/home/u/b.png", u"plain"});
  STGMEDIUM filesMedium;
  filesMedium.tymed = TYMED_HGLOBAL;
  filesMedium.hGlobal = files;
  HGLOBAL ignoredFiles = OleStandIn::makeHDrop({u"second-list"});
  STGMEDIUM ignoredMedium;
  ignoredMedium.tymed = TYMED_HGLOBAL;
  ignoredMedium.hGlobal = ignoredFiles;
  DataObjectWin* data = makeDataObject({
      {globalFormat(CF_UNICODETEXT), utf16Medium(u"wide text")},
      {globalFormat(CF_TEXT), globalMedium(narrow, sizeof narrow)},  // enumerated later: wins
      {globalFormat(format(u"text/x-moz-url")), utf16Medium(u"a\nb\nc")},
      {globalFormat(format(u"HTML Format")), globalMedium(cfHtml.c_str(), cfHtml.size() + 1)},
      {globalFormat(CF_HDROP), filesMedium},
      {globalFormat(CF_HDROP), ignoredMedium},                          // only the first file list counts
      {globalFormat(format(u"FileContents")), globalMedium("xyz", 3)},  // not read
  });
  CefRefPtr<CefDragData> dragData = CefDragData::Create();
  fillDragDataFromDataObject(data, dragData);
  EXPECT_EQ(dragData->GetFragmentText().ToString(), "narrow text");
  EXPECT_EQ(dragData->GetLinkURL().ToString(), "a\nb");
  EXPECT_EQ(dragData->GetLinkTitle().ToString(), "c");
  EXPECT_EQ(dragData->GetFragmentHtml().ToString(), "<b>bold</b>");
  EXPECT_EQ(dragData->GetFragmentBaseURL().ToString(), "https://page.test/");
  std::vector<CefString> paths, names;
  dragData->GetFilePaths(paths);
  dragData->GetFileNames(names);
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0].ToString(), "C:\\docs\\a.txt");
  EXPECT_EQ(names[0].ToString(), "a.txt");
  EXPECT_EQ(names[1].ToString(), "b.png");
  EXPECT_EQ(names[2].ToString(), "plain");

  // A link without a line feed is both URL and title; a moz-url block without a NUL stays in it.
  const char16_t unterminated[] = {u'u', u'r', u'l'};
  DataObjectWin* link = makeDataObject(
      {{globalFormat(format(u"text/x-moz-url")), globalMedium(unterminated, sizeof unterminated)}});
  CefRefPtr<CefDragData> linkData = CefDragData::Create();
  fillDragDataFromDataObject(link, linkData);
  EXPECT_EQ(linkData->GetLinkURL().ToString(), "url");
  EXPECT_EQ(linkData->GetLinkTitle().ToString(), "url");
  link->Release();
  data->Release();
}

// ---- The drop target and drags on the window layer

struct RecordedEvent {
  std::string kind;
  CefMouseEvent event;
  uint32_t allowed = 0;
  CefRefPtr<CefDragData> data;
};

class RecordingView : public OsrDragEvents {
 public:
  cef_drag_operations_mask_t onDragEnter(CefRefPtr<CefDragData> dragData, CefMouseEvent event,
                                         cef_drag_operations_mask_t allowed) override {
    events.push_back({"enter", event, allowed, dragData});
    return answer;
  }
  cef_drag_operations_mask_t onDragOver(CefMouseEvent event, cef_drag_operations_mask_t allowed) override {
    events.push_back({"over", event, allowed, nullptr});
    return answer;
  }
  void onDragLeave() override { events.push_back({"leave", {}, 0, nullptr}); }
  cef_drag_operations_mask_t onDrop(CefMouseEvent event, cef_drag_operations_mask_t allowed) override {
    events.push_back({"drop", event, allowed, nullptr});
    return answer;
  }
  std::vector<std::string> kinds() const {
    std::vector<std::string> result;
    for (const auto& e : events) result.push_back(e.kind);
    return result;
  }

  cef_drag_operations_mask_t answer = DRAG_OPERATION_COPY;
  std::vector<RecordedEvent> events;
};

// Records the formats a drag offers when it enters.
class FormatInspector final : public IDropTarget {
 public:
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    IEnumFORMATETC* e = nullptr;
    data->EnumFormatEtc(DATADIR_GET, &e);
    FORMATETC f;
    while (e && e->Next(1, &f, nullptr) == S_OK) {
      formats.push_back(f.cfFormat);
      STGMEDIUM m;
      if (data->GetData(&f, &m) == S_OK) {
        contents.emplace_back(static_cast<const char*>(GlobalLock(m.hGlobal)), GlobalSize(m.hGlobal));
        ReleaseStgMedium(&m);
      }
    }
    if (e) e->Release();
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  ULONG refs = 1;
  std::vector<UINT> formats;
  std::vector<std::string> contents;
};

class OsrDragDropTest : public DragDropObjectsTest {
 protected:
  void SetUp() override {
    DragDropObjectsTest::SetUp();
    VirtualDesktop::reset();
    WNDCLASS cls;
    cls.lpszClassName = "DragView";
    RegisterClass(&cls);
    viewWindow_ =
        CreateWindowEx(0, "DragView", "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr, nullptr);
    otherWindow_ =
        CreateWindowEx(0, "DragView", "", WS_POPUP | WS_VISIBLE, 400, 100, 200, 100, nullptr, nullptr);
    view_ = OsrDropTargetWin::Create(&viewEvents_, viewWindow_);
    ASSERT_EQ(RegisterDragDrop(viewWindow_, view_), S_OK);
    other_ = OsrDropTargetWin::Create(&otherEvents_, otherWindow_);
    ASSERT_EQ(RegisterDragDrop(otherWindow_, other_), S_OK);
    bitmapsBefore_ = platform::liveBitmapCount();
  }
  void TearDown() override {
    RevokeDragDrop(viewWindow_);
    RevokeDragDrop(otherWindow_);
    EXPECT_EQ(view_->Release(), 0u);
    EXPECT_EQ(other_->Release(), 0u);
    OleStandIn::reset();
    EXPECT_EQ(platform::liveBitmapCount(), bitmapsBefore_);
    VirtualDesktop::reset();
    DragDropObjectsTest::TearDown();
  }

  // The user's hand: one step per round of the drag loop; the left button is down at the start.
  void drive(std::vector<std::function<void()>> steps) {
    VirtualDesktop::setKeyState(VK_LBUTTON, true);
    auto queue = std::make_shared<std::deque<std::function<void()>>>(steps.begin(), steps.end());
    OleStandIn::setDragDriver([queue] {
      if (queue->empty()) return false;
      queue->front()();
      queue->pop_front();
      return true;
    });
  }
  static std::function<void()> moveTo(int x, int y) {
    return [x, y] { SetCursorPos(x, y); };
  }
  static std::function<void()> release() {
    return [] { VirtualDesktop::setKeyState(VK_LBUTTON, false); };
  }

  static CefRefPtr<CefDragData> pageDrag() {
    CefRefPtr<CefDragData> d = CefDragData::Create();
    d->SetFragmentText("selected text");
    d->SetLinkURL("https://link.test/a?b=1");
    d->SetLinkTitle("The link");
    d->SetFragmentHtml("<p>frag</p>");
    d->SetFragmentBaseURL("https://page.test/doc");
    return d;
  }

  HWND viewWindow_ = nullptr;
  HWND otherWindow_ = nullptr;
  RecordingView viewEvents_;
  RecordingView otherEvents_;
  OsrDropTargetWin* view_ = nullptr;
  OsrDropTargetWin* other_ = nullptr;
  int bitmapsBefore_ = 0;
};

TEST_F(OsrDragDropTest, TargetEventsReachTheViewInClientCoordinates) {
  DataObjectWin* data = makeDataObject({{globalFormat(CF_UNICODETEXT), utf16Medium(u"dropped")}});
  VirtualDesktop::setKeyState(VK_SHIFT, true);
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
  ASSERT_EQ(other_->DragEnter(data, MK_LBUTTON | MK_SHIFT, POINT{410, 130}, &effect), S_OK);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  otherEvents_.answer = DRAG_OPERATION_LINK;
  effect = DROPEFFECT_MOVE;
  ASSERT_EQ(other_->DragOver(MK_LBUTTON, POINT{420, 140}, &effect), S_OK);
  EXPECT_EQ(effect, DROPEFFECT_LINK);
  effect = DROPEFFECT_LINK;
  ASSERT_EQ(other_->Drop(data, 0, POINT{421, 141}, &effect), S_OK);
  EXPECT_EQ(effect, DROPEFFECT_LINK);
  ASSERT_EQ(other_->DragLeave(), S_OK);

  ASSERT_EQ(otherEvents_.kinds(), (std::vector<std::string>{"enter", "over", "drop", "leave"}));
  const RecordedEvent& enter = otherEvents_.events[0];
  EXPECT_EQ(enter.event.x, 10);
  EXPECT_EQ(enter.event.y, 30);
  EXPECT_EQ(enter.event.modifiers, static_cast<uint32_t>(EVENTFLAG_LEFT_MOUSE_BUTTON | EVENTFLAG_SHIFT_DOWN));
  EXPECT_EQ(enter.allowed, static_cast<uint32_t>(DRAG_OPERATION_COPY | DRAG_OPERATION_LINK));
  EXPECT_EQ(enter.data->GetFragmentText().ToString(), "dropped");
  EXPECT_EQ(otherEvents_.events[1].allowed, static_cast<uint32_t>(DRAG_OPERATION_MOVE));
  EXPECT_EQ(otherEvents_.events[2].event.x, 21);
  // The shell's drop image was told too.
  const std::vector<std::string> shown = {"target.DragEnter 410,130 5", "target.DragOver 420,140 2",
                                          "target.Drop 421,141 4", "target.DragLeave"};
  EXPECT_EQ(OleStandIn::log(), shown);
  data->Release();
}

TEST_F(OsrDragDropTest, WithoutViewOrDropImageHelper) {
  testing::ScratchDir dir;
  testing::CapturedLog log(dir);
  OleStandIn::setDragImageHelpersAvailable(false);
  OsrDropTargetWin* orphan = OsrDropTargetWin::Create(nullptr, viewWindow_);
  EXPECT_NE(log.text().find("OsrDropTargetWin::Create: Failed to create IDropTargetHelper, hr=0x80040154"),
            std::string::npos)
      << log.text();
  DWORD effect = DROPEFFECT_COPY;
  EXPECT_EQ(orphan->DragEnter(nullptr, 0, POINT{}, &effect), E_UNEXPECTED);
  EXPECT_EQ(orphan->DragOver(0, POINT{}, &effect), E_UNEXPECTED);
  EXPECT_EQ(orphan->DragLeave(), E_UNEXPECTED);
  EXPECT_EQ(orphan->Drop(nullptr, 0, POINT{}, &effect), E_UNEXPECTED);
  orphan->Release();
}

TEST_F(OsrDragDropTest, PageDragRoundTripsThroughOleToAnotherView) {
  CefRefPtr<CefDragData> page = pageDrag();
  cef::setDragFileContents(page, "notes.txt", "file body");
  drive({moveTo(150, 150), moveTo(450, 150), moveTo(460, 160), release()});
  cef_drag_operations_mask_t done = view_->StartDragging(
      page, static_cast<cef_drag_operations_mask_t>(DRAG_OPERATION_COPY | DRAG_OPERATION_MOVE));
  EXPECT_EQ(done, DRAG_OPERATION_COPY);
  EXPECT_EQ(viewEvents_.kinds(), (std::vector<std::string>{"enter", "leave"}));
  ASSERT_EQ(otherEvents_.kinds(), (std::vector<std::string>{"enter", "over", "drop"}));
  // The other view read everything back from the OLE formats.
  CefRefPtr<CefDragData> got = otherEvents_.events[0].data;
  EXPECT_EQ(got->GetFragmentText().ToString(), "selected text");
  EXPECT_EQ(got->GetLinkURL().ToString(), "https://link.test/a?b=1");
  EXPECT_EQ(got->GetLinkTitle().ToString(), "The link");
  EXPECT_EQ(got->GetFragmentHtml().ToString(), "<p>frag</p>");
  EXPECT_EQ(got->GetFragmentBaseURL().ToString(), "https://page.test/doc");
  EXPECT_EQ(otherEvents_.events[0].allowed, static_cast<uint32_t>(DRAG_OPERATION_COPY | DRAG_OPERATION_MOVE));
  EXPECT_EQ(otherEvents_.events[2].event.x, 60);
  EXPECT_EQ(otherEvents_.events[2].event.y, 60);
  EXPECT_EQ(OleStandIn::log().back(), "DoDragDrop ok=3 -> drop 1");
}

TEST_F(OsrDragDropTest, DropBackOntoTheViewHandsThePageItsOwnData) {
  CefRefPtr<CefDragData> page = pageDrag();
  cef::setDragFileContents(page, "notes.txt", "file body");
  viewEvents_.answer = DRAG_OPERATION_MOVE;
  drive({moveTo(120, 110), moveTo(130, 120), release()});
  EXPECT_EQ(view_->StartDragging(page, DRAG_OPERATION_MOVE), DRAG_OPERATION_MOVE);
  ASSERT_EQ(viewEvents_.kinds(), (std::vector<std::string>{"enter", "over", "drop"}));
  CefRefPtr<CefDragData> got = viewEvents_.events[0].data;
  EXPECT_NE(got.get(), page.get());  // a clone
  EXPECT_EQ(got->GetFragmentText().ToString(), "selected text");
  EXPECT_EQ(got->GetLinkURL().ToString(), "https://link.test/a?b=1");
  EXPECT_EQ(got->GetFileContents(nullptr), 0u);   // not carried back
  EXPECT_EQ(page->GetFileContents(nullptr), 9u);  // the page's own data is untouched
  // Afterwards a drop from elsewhere is read from OLE again.
  DataObjectWin* data = makeDataObject({{globalFormat(CF_UNICODETEXT), utf16Medium(u"outside")}});
  DWORD effect = DROPEFFECT_COPY;
  view_->DragEnter(data, 0, POINT{110, 110}, &effect);
  EXPECT_EQ(viewEvents_.events.back().data->GetFragmentText().ToString(), "outside");
  view_->DragLeave();
  data->Release();
}

TEST_F(OsrDragDropTest, DragEndsWithoutDropOnEscapeOrRefusal) {
  struct Case {
    const char* name;
    std::function<void()> last;
    cef_drag_operations_mask_t answer;
  };
  const Case cases[] = {{"escape", [] { VirtualDesktop::setKeyState(VK_ESCAPE, true); }, DRAG_OPERATION_COPY},
                        {"refused", release(), DRAG_OPERATION_NONE},
                        {"hand gone", [] {}, DRAG_OPERATION_COPY}};
  for (const Case& c : cases) {
    otherEvents_.events.clear();
    otherEvents_.answer = c.answer;
    std::vector<std::function<void()>> steps = {moveTo(450, 150), c.last};
    if (std::string(c.name) == "hand gone") steps.pop_back();
    drive(steps);
    EXPECT_EQ(view_->StartDragging(pageDrag(), DRAG_OPERATION_EVERY), DRAG_OPERATION_NONE) << c.name;
    EXPECT_EQ(otherEvents_.kinds().back(), "leave") << c.name;
    VirtualDesktop::setKeyState(VK_ESCAPE, false);
  }
}

TEST_F(OsrDragDropTest, OfferedFormatsFollowTheDragData) {
  FormatInspector inspector;
  RevokeDragDrop(otherWindow_);
  ASSERT_EQ(RegisterDragDrop(otherWindow_, &inspector), S_OK);
  const UINT moz = format(u"text/x-moz-url");
  struct Case {
    const char* name;
    std::function<void(CefRefPtr<CefDragData>)> fill;
    std::vector<UINT> formats;
  };
  const std::u16string longName(300, u'n');
  const Case cases[] = {
      {"text only", [](auto d) { d->SetFragmentText("t"); }, {CF_UNICODETEXT}},
      {"link and text",
       [](auto d) {
         d->SetFragmentText("t");
         d->SetLinkURL("https://l.test/");
         d->SetLinkTitle("title");
       },
       {CF_UNICODETEXT, moz}},
      {"file contents",
       [&](auto d) { cef::setDragFileContents(d, CefString(longName), std::string("\0bytes", 6)); },
       {format(u"FileGroupDescriptorW"), format(u"FileContents")}},
  };
  for (const Case& c : cases) {
    inspector.formats.clear();
    inspector.contents.clear();
    CefRefPtr<CefDragData> d = CefDragData::Create();
    c.fill(d);
    drive({moveTo(450, 150), release()});
    EXPECT_EQ(view_->StartDragging(d, DRAG_OPERATION_COPY), DRAG_OPERATION_COPY) << c.name;
    EXPECT_EQ(inspector.formats, c.formats) << c.name;
  }
  // The last case's descriptor: one item, FD_LINKUI, the name cut to 259 characters.
  ASSERT_EQ(inspector.contents.size(), 2u);
  ASSERT_EQ(inspector.contents[0].size(), 596u);
  FILEGROUPDESCRIPTORW descriptor;
  std::memcpy(&descriptor, inspector.contents[0].data(), sizeof descriptor);
  EXPECT_EQ(descriptor.cItems, 1u);
  EXPECT_EQ(descriptor.fgd[0].dwFlags, FD_LINKUI);
  EXPECT_EQ(std::u16string(descriptor.fgd[0].cFileName), longName.substr(0, 259));
  EXPECT_EQ(inspector.contents[1], std::string("\0bytes", 6));
  // The text entry carries its terminating NUL; the link is URL, line feed, title.
  RevokeDragDrop(otherWindow_);
  ASSERT_EQ(RegisterDragDrop(otherWindow_, other_), S_OK);
}

CefRefPtr<CefImage> solidImage(float scale, int size, uint8_t colour, uint8_t alpha) {
  std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = pixels[i + 1] = pixels[i + 2] = colour;
    pixels[i + 3] = alpha;
  }
  CefRefPtr<CefImage> image = CefImage::CreateImage();
  image->AddBitmap(scale, size, size, CEF_COLOR_TYPE_BGRA_8888, CEF_ALPHA_TYPE_PREMULTIPLIED, pixels.data(),
                   pixels.size());
  return image;
}

TEST_F(OsrDragDropTest, DragImageIsUnpremultipliedAndHandedToTheShell) {
  CefRefPtr<CefImage> image = solidImage(1, 2, 64, 128);
  std::vector<uint8_t> twice(4 * 4 * 4, 255);
  image->AddBitmap(2, 4, 4, CEF_COLOR_TYPE_BGRA_8888, CEF_ALPHA_TYPE_PREMULTIPLIED, twice.data(),
                   twice.size());
  int width = 0, height = 0;
  HBITMAP bitmap = CreateBitmapFromCefImage(image, 1, width, height);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(width, 2);
  BITMAP info;
  ASSERT_EQ(GetObject(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  const auto* bits = static_cast<const uint8_t*>(info.bmBits);
  EXPECT_EQ(bits[0], 128);  // (64 * 255 + 64) / 128
  EXPECT_EQ(bits[3], 128);
  DeleteObject(bitmap);
  bitmap = CreateBitmapFromCefImage(image, 2, width, height);
  EXPECT_EQ(width, 4);
  DeleteObject(bitmap);
  EXPECT_EQ(CreateBitmapFromCefImage(CefImage::CreateImage(), 1, width, height), nullptr);
  EXPECT_EQ(CreateBitmapFromCefImage(nullptr, 1, width, height), nullptr);

  testing::ScratchDir dir;
  testing::CapturedLog log(dir);
  CefRefPtr<CefDragData> page = pageDrag();
  cef::setDragImage(page, image, CefPoint{1, 1});
  DataObjectWin* data = makeDataObject({});
  struct Case {
    const char* name;
    bool helpers;
    HRESULT initialize;
    const char* logged;
    bool shellOwnsBitmap;
  };
  const Case cases[] = {
      {"shown", true, S_OK, nullptr, true},
      {"no helper", false, S_OK, "SetDragImage: Failed to create IDragSourceHelper, hr=0x80040154", false},
      {"refused", true, E_FAIL, "SetDragImage: InitializeFromBitmap failed with hr=0x80004005", false},
  };
  for (const Case& c : cases) {
    OleStandIn::reset();
    log.clear();
    OleStandIn::setDragImageHelpersAvailable(c.helpers);
    OleStandIn::setInitializeFromBitmapResult(c.initialize);
    auto* source = new DropSourceWin;
    int bitmaps = platform::liveBitmapCount();
    SetDragImage(source, page, data, 1.0f);
    EXPECT_EQ(source->dragSourceHelper() != nullptr, c.shellOwnsBitmap) << c.name;
    EXPECT_EQ(platform::liveBitmapCount(), bitmaps + (c.shellOwnsBitmap ? 1 : 0)) << c.name;
    if (c.logged) {
      EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.name << ": " << log.text();
    }
    if (c.helpers) {
      EXPECT_EQ(OleStandIn::log(), std::vector<std::string>{"source.InitializeFromBitmap 2x2 at 1,1"});
    }
    source->Release();
  }
  OleStandIn::reset();
  log.clear();
  SetDragImage(nullptr, nullptr, data, 1.0f);
  EXPECT_NE(log.text().find("SetDragImage: dragData or dataObject is null"), std::string::npos);
  data->Release();
}

}  // namespace
}  // namespace cefview
