// The client delegate's native file dialogs and its navigation and popup rules.

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/app_config.h"
#include "cef_fakes.h"
#include "client_file_dialogs.h"
#include "client_navigation.h"
#include "platform/win/src/registry.h"
#include "platform/win/src/shell_open.h"
#include "windows_test_support.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;
using testing::FakeBrowser;
using testing::FakeFrame;
using testing::RecordingDownloadCallback;
using testing::RecordingFileDialogCallback;
using testing::requestFor;

std::vector<CefString> list(std::initializer_list<const char*> items) {
  std::vector<CefString> out;
  for (const char* item : items) out.emplace_back(std::string(item));
  return out;
}

std::vector<std::string> entries(const std::vector<COMDLG_FILTERSPEC>& filters) {
  std::vector<std::string> out;
  for (const auto& f : filters)
    out.push_back(cef::utf16ToUtf8(f.pszName) + "|" + cef::utf16ToUtf8(f.pszSpec));
  return out;
}

class ClientRulesTest : public testing::WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    platform::resetFileDialogs();
    browser_ = new FakeBrowser(7);
  }
  void TearDown() override {
    platform::resetFileDialogs();
    WindowsTest::TearDown();
  }
  CefRefPtr<CefBrowser> browser_;
};

TEST_F(ClientRulesTest, FilterLists) {
  using V = std::vector<std::string>;
  struct Case {
    std::vector<CefString> filters, extensions, descriptions;
    V expected;
  } cases[] = {
      {list({"image/*", "application/pdf"}), list({".png;.jpg", ".pdf"}), list({"Images", ""}),
       V{"Custom files|*.png;*.jpg;*.pdf", "Images|*.png;*.jpg", "application/pdf|*.pdf",
         "All files (*.*)|*.*"}},
      {list({"image/png"}), list({".png"}), list({}), V{"image/png|*.png", "All files (*.*)|*.*"}},
      {list({}), list({}), list({}), V{"All files (*.*)|*.*"}},
      {list({"x", "y"}), list({";;", ".y"}), list({}), V{"y|*.y", "All files (*.*)|*.*"}},
      {list({"a", "b"}), list({".a"}), list({"A files"}),
       V{"A files|*.a", "All files (*.*)|*.*"}},  // short lists
  };
  for (const Case& c : cases)
    EXPECT_EQ(entries(BuildDialogFilters(c.filters, c.extensions, c.descriptions)), c.expected);
}

TEST_F(ClientRulesTest, OpenAndSaveDialogs) {
  std::string folder = scratch("docs");
  fs::create_directories(folder);
  // Open several: three files in the dialog's order.
  platform::pushFileDialogAnswer({platform::FileDialogAnswer::Kind::kOk, {"/x/3", "/x/1", "/x/2"}});
  CefRefPtr<RecordingFileDialogCallback> multi = new RecordingFileDialogCallback;
  EXPECT_TRUE(ShowFileDialog(browser_, FILE_DIALOG_OPEN_MULTIPLE, CefString(std::string("Pick")),
                             CefString(folder + "/draft.fig"), list({"image/*"}), list({".png"}), list({}),
                             multi));
  EXPECT_EQ(multi->paths, (std::vector<std::string>{"/x/3", "/x/1", "/x/2"}));
  auto shown = platform::shownFileDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Pick");
  EXPECT_EQ(shown[0].folder, folder);
  EXPECT_EQ(shown[0].fileName, "draft.fig");
  EXPECT_TRUE(shown[0].options & FOS_ALLOWMULTISELECT);
  EXPECT_EQ(shown[0].fileTypeIndex, 1u);
  EXPECT_EQ(shown[0].fileTypes.size(), 2u);

  // Cancel (the default answer) cancels; a bare name only proposes the name.
  CefRefPtr<RecordingFileDialogCallback> cancelled = new RecordingFileDialogCallback;
  EXPECT_TRUE(ShowFileDialog(browser_, FILE_DIALOG_OPEN, CefString(), CefString(std::string("bare.png")),
                             list({}), list({}), list({}), cancelled));
  EXPECT_TRUE(cancelled->cancelled);
  EXPECT_EQ(platform::shownFileDialogs()[1].fileName, "bare.png");
  EXPECT_EQ(platform::shownFileDialogs()[1].folder, "");

  // Save answers with one path; a missing start folder is skipped silently.
  platform::pushFileDialogAnswer({platform::FileDialogAnswer::Kind::kOk, {}});
  CefRefPtr<RecordingFileDialogCallback> save = new RecordingFileDialogCallback;
  EXPECT_TRUE(ShowFileDialog(browser_, FILE_DIALOG_SAVE, CefString(), CefString(folder + "/out.png"),
                             list({}), list({}), list({}), save));
  EXPECT_EQ(save->paths, (std::vector<std::string>{folder + "/out.png"}));
  // A dialog that cannot be shown cancels too.
  platform::pushFileDialogAnswer({platform::FileDialogAnswer::Kind::kShowFails, {}});
  CefRefPtr<RecordingFileDialogCallback> failed = new RecordingFileDialogCallback;
  EXPECT_TRUE(ShowFileDialog(browser_, FILE_DIALOG_OPEN, CefString(), CefString(), list({}), list({}),
                             list({}), failed));
  EXPECT_TRUE(failed->cancelled);

  // Folders and creation failures go to CEF's own dialog.
  CefRefPtr<RecordingFileDialogCallback> untouched = new RecordingFileDialogCallback;
  EXPECT_FALSE(ShowFileDialog(browser_, FILE_DIALOG_OPEN_FOLDER, CefString(), CefString(), list({}), list({}),
                              list({}), untouched));
  platform::setFileDialogCreationFails(true);
  EXPECT_FALSE(ShowFileDialog(browser_, FILE_DIALOG_OPEN, CefString(), CefString(), list({}), list({}),
                              list({}), untouched));
  EXPECT_FALSE(untouched->answered);
}

TEST_F(ClientRulesTest, DownloadDialogRemembersTheFolder) {
  std::string exports = scratch("exports");
  fs::create_directories(exports);
  platform::pushFileDialogAnswer({platform::FileDialogAnswer::Kind::kOk, {exports + "/archive.tar.gz"}});
  CefRefPtr<RecordingDownloadCallback> first = new RecordingDownloadCallback;
  EXPECT_TRUE(ShowDownloadDialog(browser_, nullptr, CefString(std::string("archive.tar.gz")), first));
  EXPECT_EQ(first->path, exports + "/archive.tar.gz");
  EXPECT_FALSE(first->dialog);
  auto shown = platform::shownFileDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].defaultExtension, "gz");
  EXPECT_EQ(entries(shown[0].fileTypes), (std::vector<std::string>{"GZ (*.gz)|*.gz", "All files|*.*"}));
  EXPECT_EQ(shown[0].fileName, "archive.tar.gz");

  // The next download starts where the last one was saved; a cancel cancels the download.
  CefRefPtr<RecordingDownloadCallback> second = new RecordingDownloadCallback;
  EXPECT_TRUE(ShowDownloadDialog(browser_, nullptr, CefString(std::string("README")), second));
  EXPECT_TRUE(second->answered);
  EXPECT_EQ(second->path, "");
  EXPECT_FALSE(second->dialog);
  shown = platform::shownFileDialogs();
  EXPECT_EQ(shown[1].folder, exports);
  EXPECT_EQ(shown[1].defaultExtension, "");
  EXPECT_TRUE(shown[1].fileTypes.empty());
  CefRefPtr<RecordingDownloadCallback> dotted = new RecordingDownloadCallback;
  ShowDownloadDialog(browser_, nullptr, CefString(std::string("name.")), dotted);
  EXPECT_TRUE(platform::shownFileDialogs()[2].fileTypes.empty());

  platform::setFileDialogCreationFails(true);
  CefRefPtr<RecordingDownloadCallback> fallback = new RecordingDownloadCallback;
  EXPECT_TRUE(ShowDownloadDialog(browser_, nullptr, CefString(std::string("a.zip")), fallback));
  EXPECT_EQ(fallback->path, "a.zip");
  EXPECT_TRUE(fallback->dialog);
}

TEST_F(ClientRulesTest, MainFrameNavigation) {
  const std::string web = AppConfig::webBaseUrl();
  const std::string page = web + "/file/1";
  NativeAccessPolicy policy = NativeAccessPolicy::create(page, web);
  int unregistered = 0;
  NavigationState state{&policy, 0, [&] { ++unregistered; }};
  CefRefPtr<FakeFrame> main = new FakeFrame(browser_, "m", page, true);
  CefRefPtr<FakeFrame> sub = new FakeFrame(browser_, "s", page, false);
  auto browse = [&](CefRefPtr<FakeFrame> frame, const std::string& url) {
    return OnBeforeBrowse(state, browser_, frame, requestFor(url));
  };
  EXPECT_TRUE(OnBeforeBrowse(state, nullptr, main, requestFor(page)));
  EXPECT_TRUE(OnBeforeBrowse(state, browser_, main, nullptr));
  EXPECT_FALSE(browse(sub, "https://elsewhere.example/"));  // subframes are not checked
  EXPECT_FALSE(browse(main, page + "#layer"));              // same document
  EXPECT_EQ(state.lifetime, 0u);
  EXPECT_FALSE(browse(main, page));  // a reload leaves the page
  EXPECT_EQ(state.lifetime, 1u);
  EXPECT_EQ(unregistered, 1);
  EXPECT_TRUE(browse(main, "https://elsewhere.example/a?b=1"));
  EXPECT_TRUE(browse(main, "mailto:someone@example.com"));
  EXPECT_TRUE(browse(main, "file:///etc/passwd"));
  EXPECT_EQ(platform::recordedShellOpens(), (std::vector<std::string>{"https://elsewhere.example/a?b=1"}));
  EXPECT_EQ(state.lifetime, 1u);
}

TEST_F(ClientRulesTest, PopupsAndTheSystemBrowser) {
  CefRefPtr<CefClient> client;
  CefRefPtr<CefDictionaryValue> extra;
  int plain = 0;
  auto makePlain = [&]() -> CefRefPtr<CefClient> {
    ++plain;
    return nullptr;
  };
  auto allow = [] { return false; };
  EXPECT_TRUE(OnBeforePopup(CefString(std::string("about:blank")), allow, client, extra, makePlain));
  EXPECT_TRUE(OnBeforePopup(CefString(std::string("not a url")), allow, client, extra, makePlain));
  EXPECT_TRUE(
      OnBeforePopup(CefString(std::string("https://elsewhere.example/x")), allow, client, extra, makePlain));
  EXPECT_EQ(plain, 0);
  const std::string inside = AppConfig::webBaseUrl() + "/file/9";
  EXPECT_TRUE(OnBeforePopup(
      CefString(inside), [] { return true; }, client, extra, makePlain));
  EXPECT_FALSE(OnBeforePopup(CefString(inside), allow, client, extra, makePlain));
  EXPECT_EQ(plain, 1);
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->GetSize(), 0u);
  EXPECT_EQ(platform::recordedShellOpens(), (std::vector<std::string>{"https://elsewhere.example/x"}));

  // A registered browser gets the URL as its one argument: nothing in it reaches a shell.
  std::string out = scratch("browser-args");
  std::string browser = scratch("bin/browser");
  writeFile(browser,
            "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > " + out + ".tmp && mv " + out + ".tmp " + out + "\n",
            true);
  auto key = platform::RegistryKey::open("Software\\Classes\\http\\shell\\open\\command", true);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->setString("Executable", browser));
  const std::string hostile = "https://x.example/?q=$(touch${IFS}" + scratch("pwned") + ")&a=`id`;b|c'd\"e";
  openInSystemBrowser(hostile);
  for (int i = 0; i < 500 && !fs::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::string count, argument;
  std::getline(in, count);
  std::getline(in, argument);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(argument, hostile);
  EXPECT_FALSE(fs::exists(scratch("pwned")));
  openInSystemBrowser("ftp://x.example/");  // not a web URL: nothing
  EXPECT_EQ(platform::recordedShellOpens().size(), 1u);
}

}  // namespace
}  // namespace tovra
