#include "cef_view/global/cef_view_app.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace cefview {
namespace {

class RecordingDelegate : public CefViewAppDelegateInterface {
 public:
  RecordingDelegate(std::string name, std::vector<std::string>* log, bool answer = false)
      : name_(std::move(name)), log_(log), answer_(answer) {}
  void onContextInitialized() override { log_->push_back(name_ + ":context"); }
  void onWebKitInitialized() override { log_->push_back(name_ + ":webkit"); }
  void onBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine>) override {
    log_->push_back(name_ + ":cmdline:" + type.ToString());
  }
  void onRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) override {
    log_->push_back(name_ + (registrar ? ":schemes" : ":schemes-null"));
  }
  bool onProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    log_->push_back(name_ + ":message:" + message->GetName().ToString());
    return answer_;
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
  bool answer_;
};

TEST(CefViewAppTest, WithoutLiveDelegatesEveryCallbackIsANoOp) {
  std::vector<std::string> log;
  CefRefPtr<CefViewApp> app = new CefViewApp();
  {
    auto gone = std::make_shared<RecordingDelegate>("gone", &log, true);
    app->addDelegate(gone);
  }
  app->addDelegate(nullptr);
  app->OnContextInitialized();
  app->OnWebKitInitialized();
  CefSchemeRegistrar registrar;
  app->OnRegisterCustomSchemes(&registrar);
  EXPECT_FALSE(app->OnProcessMessageReceived(nullptr, nullptr, PID_BROWSER, CefProcessMessage::Create("m")));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(app->GetBrowserProcessHandler().get(), static_cast<CefBrowserProcessHandler*>(app.get()));
  EXPECT_EQ(app->GetRenderProcessHandler().get(), static_cast<CefRenderProcessHandler*>(app.get()));
}

TEST(CefViewAppTest, SameDelegateTwiceIsCalledOnceAndReleasedOnesAreSkipped) {
  std::vector<std::string> log;
  auto a = std::make_shared<RecordingDelegate>("a", &log);
  auto b = std::make_shared<RecordingDelegate>("b", &log);
  CefRefPtr<CefViewApp> app = new CefViewApp(a);
  app->addDelegate(a);
  app->addDelegate(b);
  app->OnBeforeCommandLineProcessing("renderer", CefCommandLine::CreateCommandLine());
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"a:cmdline:renderer", "b:cmdline:renderer"}));

  log.clear();
  b.reset();
  app->OnWebKitInitialized();
  app->OnContextInitialized();
  EXPECT_EQ(log, (std::vector<std::string>{"a:webkit", "a:context"}));
}

TEST(CefViewAppTest, ProcessMessageAnswerIsTheLastDelegateInOwnerOrder) {
  for (bool firstAnswers : {true, false}) {
    std::vector<std::string> log;
    auto x = std::make_shared<RecordingDelegate>("x", &log, firstAnswers);
    auto y = std::make_shared<RecordingDelegate>("y", &log, !firstAnswers);
    bool xFirst = x.owner_before(y);
    CefRefPtr<CefViewApp> app = new CefViewApp();
    app->addDelegate(y);
    app->addDelegate(x);
    bool answer =
        app->OnProcessMessageReceived(nullptr, nullptr, PID_RENDERER, CefProcessMessage::Create("ping"));
    bool lastAnswer = xFirst ? !firstAnswers : firstAnswers;
    EXPECT_EQ(answer, lastAnswer) << "first answers " << firstAnswers;
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], xFirst ? "x:message:ping" : "y:message:ping");
  }
}

}  // namespace
}  // namespace cefview
