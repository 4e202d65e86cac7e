// JavaScript values, contexts, native handlers and extensions over real V8.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/cef/tests/test_app.h"

namespace cef::test {
namespace {

class CefV8Test : public ::testing::Test {
 protected:
  CefRefPtr<TestApp> app = new TestApp();
};

// The page calls "t/echo"'s native functions; each one's handler result decides what the page sees.
TEST_F(CefV8Test, ExtensionNativeFunctionsFollowTheHandlerContract) {
  std::vector<std::string> calls;
  CefRefPtr<CefV8Handler> handler =
      new LambdaHandler([&](const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& args,
                            CefRefPtr<CefV8Value>& retval, CefString& exception) {
        calls.push_back(name.ToString() + "/" + std::to_string(args.size()));
        if (name == "throwIt") {
          exception = "native says no";
          return true;
        }
        if (name == "refuse") {
          exception = "never thrown";
          retval = CefV8Value::CreateInt(7);
          return false;
        }
        if (name == "sum") {
          double s = 0;
          for (auto& a : args) s += a->GetDoubleValue();
          retval = CefV8Value::CreateDouble(s);
          return true;
        }
        return true;  // handled, no value
      });
  bool registered = false, duplicate = true;
  app->onWebKit = [&] {
    registered = CefRegisterExtension("t/echo",
                                      "var echo = {};\n"
                                      "(function () {\n"
                                      "  native function sum();\n"
                                      "  native function throwIt();\n"
                                      "  native function refuse();\n"
                                      "  native function plain();\n"
                                      "  echo.sum = function () { return sum.apply(null, arguments); };\n"
                                      "  echo.throwIt = function () { return throwIt(); };\n"
                                      "  echo.refuse = function () { return refuse(1, 2); };\n"
                                      "  echo.plain = function () { return plain(); };\n"
                                      "  echo.label = 'caf\\u00e9 \u00e9';\n"
                                      "})();",
                                      handler);
    duplicate = CefRegisterExtension("t/echo", "var x = 1;", handler);
  };
  InProcessHost host(app.get());
  EXPECT_TRUE(registered);
  EXPECT_FALSE(duplicate);
  auto frame = host.createBrowser("https://app.test/")->GetMainFrame();

  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"echo.sum(1, 2.5, 3)", "6.5"},
      {"(() => { try { echo.throwIt(); return 'no'; } catch (e) { return e instanceof Error && e.message; } "
       "})()",
       "native says no"},
      {"typeof echo.refuse()", "undefined"},
      {"typeof echo.plain()", "undefined"},
      {"echo.label", "café é"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(host, frame, c.code), c.expected) << c.code;
  EXPECT_EQ(calls, (std::vector<std::string>{"sum/3", "throwIt/0", "refuse/2", "plain/0"}));
}

TEST_F(CefV8Test, ValuesCrossBetweenNativeAndScript) {
  CefRefPtr<CefV8Value> seen;
  app->onContext = [&](CefRefPtr<CefFrame>, CefRefPtr<CefV8Context> context) {
    auto global = context->GetGlobal();
    auto fn = CefV8Value::CreateFunction(
        "inspect", new LambdaHandler([&](const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& args,
                                         CefRefPtr<CefV8Value>& retval, CefString&) {
          seen = args.empty() ? nullptr : args[0];
          auto out = CefV8Value::CreateObject();
          out->SetValue("n", CefV8Value::CreateUInt(4294967295u));
          auto arr = CefV8Value::CreateArray(2);
          arr->SetValue(0, CefV8Value::CreateString("a\xF0\x9F\x98\x80"));
          arr->SetValue(1, CefV8Value::CreateNull());
          out->SetValue("list", arr);
          out->SetValue("hidden", CefV8Value::CreateBool(true), V8_PROPERTY_ATTRIBUTE_DONTENUM);
          retval = out;
          return true;
        }));
    global->SetValue("inspect", fn);
  };
  InProcessHost host(app.get());
  auto frame = host.createBrowser("https://app.test/")->GetMainFrame();
  EXPECT_EQ(eval(host, frame, "[inspect(1), inspect.name, inspect({a: 1}).hidden]"),
            "[{\"n\":4294967295,\"list\":[\"a😀\",null]},\"inspect\",true]");

  // Numbers are ints, unsigned ints and doubles by value, as V8 classifies them.
  struct Num {
    const char* js;
    bool isInt, isUInt;
    int32_t i;
    uint32_t u;
  } nums[] = {{"5", true, true, 5, 5},
              {"-5", true, false, -5, 4294967291u},
              {"4294967295", false, true, -1, 4294967295u},
              {"1.5", false, false, 1, 1},
              {"-0", false, false, 0, 0}};
  for (const auto& n : nums) {
    eval(host, frame, std::string("inspect(") + n.js + ")");
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->IsDouble()) << n.js;
    EXPECT_EQ(seen->IsInt(), n.isInt) << n.js;
    EXPECT_EQ(seen->IsUInt(), n.isUInt) << n.js;
    EXPECT_EQ(seen->GetIntValue(), n.i) << n.js;
    EXPECT_EQ(seen->GetUIntValue(), n.u) << n.js;
  }
  eval(host, frame, "inspect({k: [1, 'two'], f() {}})");
  ASSERT_TRUE(seen && seen->IsObject());
  std::vector<CefString> keys;
  ASSERT_TRUE(seen->GetKeys(keys));
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], "k");
  EXPECT_TRUE(seen->GetValue("k")->IsArray());
  EXPECT_EQ(seen->GetValue("k")->GetArrayLength(), 2);
  EXPECT_EQ(seen->GetValue("k")->GetValue(1)->GetStringValue(), "two");
  EXPECT_TRUE(seen->GetValue("f")->IsFunction());
  EXPECT_TRUE(seen->HasValue("k"));
  EXPECT_TRUE(seen->DeleteValue("k"));
  EXPECT_FALSE(seen->HasValue("k"));

  // The same object seen twice is the same value; a different one is not.
  eval(host, frame, "inspect(globalThis)");
  auto first = seen;
  eval(host, frame, "inspect(window)");
  EXPECT_TRUE(first->IsSame(seen));
  eval(host, frame, "inspect(document)");
  EXPECT_FALSE(first->IsSame(seen));
}

class ReleaseRecorder : public CefV8ArrayBufferReleaseCallback {
 public:
  explicit ReleaseRecorder(std::vector<void*>* released) : released_(released) {}
  void ReleaseBuffer(void* buffer) override { released_->push_back(buffer); }

 private:
  std::vector<void*>* released_;
  IMPLEMENT_REFCOUNTING(ReleaseRecorder);
};

TEST_F(CefV8Test, ArrayBuffersCrossBothWaysWithoutCopies) {
  static unsigned char native[4] = {1, 2, 3, 4};
  std::vector<void*> released;
  CefRefPtr<CefV8Value> fromPage;
  app->onContext = [&](CefRefPtr<CefFrame>, CefRefPtr<CefV8Context> context) {
    auto global = context->GetGlobal();
    global->SetValue("shared",
                     CefV8Value::CreateArrayBuffer(native, sizeof native, new ReleaseRecorder(&released)));
    global->SetValue("copied", CefV8Value::CreateArrayBufferWithCopy(native, sizeof native));
    global->SetValue("take", CefV8Value::CreateFunction(
                                 "take", new LambdaHandler([&](const CefString&, CefRefPtr<CefV8Value>,
                                                               const CefV8ValueList& args,
                                                               CefRefPtr<CefV8Value>&, CefString&) {
                                   fromPage = args.at(0);
                                   return true;
                                 })));
  };
  {
    InProcessHost host(app.get());
    auto frame = host.createBrowser("https://app.test/")->GetMainFrame();
    // Page writes land in native memory for the zero-copy buffer only.
    EXPECT_EQ(eval(host, frame,
                   "(() => { new Uint8Array(shared)[0] = 9; new Uint8Array(copied)[1] = 8; "
                   "return [shared.byteLength, Array.from(new Uint8Array(copied))]; })()"),
              "[4,[1,8,3,4]]");
    EXPECT_EQ(native[0], 9);
    EXPECT_EQ(native[1], 2);

    eval(host, frame, "take(new Uint8Array([5, 6, 7]).buffer)");
    ASSERT_TRUE(fromPage && fromPage->IsArrayBuffer());
    ASSERT_EQ(fromPage->GetArrayBufferByteLength(), 3u);
    auto* bytes = static_cast<unsigned char*>(fromPage->GetArrayBufferData());
    EXPECT_EQ(bytes[2], 7);
    bytes[0] = 50;  // the page's own memory
    EXPECT_EQ(eval(host, frame,
                   "(() => { const b = new Uint8Array([5, 6, 7]).buffer; take(b); "
                   "new Uint8Array(b)[0] = 1; return 0; })()"),
              "0");
    EXPECT_EQ(static_cast<unsigned char*>(fromPage->GetArrayBufferData())[0], 1);
    EXPECT_TRUE(fromPage->NeuterArrayBuffer());
    EXPECT_EQ(fromPage->GetArrayBufferByteLength(), 0u);
    EXPECT_TRUE(released.empty());
  }
  // V8 has freed the zero-copy buffer by the time the renderer is gone.
  EXPECT_EQ(released, (std::vector<void*>{native}));
  EXPECT_FALSE(fromPage->IsValid());
}

TEST_F(CefV8Test, ExecuteFunctionKeepsTheExceptionAndEvalReportsIt) {
  InProcessHost host(app.get());
  auto frame = host.rendererFrame(host.createBrowser("https://app.test/page")->GetMainFrame());
  auto context = frame->GetV8Context();
  ASSERT_TRUE(context && context->IsValid());
  CefRefPtr<CefV8Value> fn;
  CefRefPtr<CefV8Exception> exception;
  ASSERT_TRUE(
      context->Eval("(function (a, b) { if (b === undefined) throw new TypeError('need b'); return a * b; })",
                    "https://app.test/lib.js", 1, fn, exception));
  ASSERT_TRUE(fn->IsFunction());

  EXPECT_FALSE(CefV8Context::InContext());
  EXPECT_EQ(fn->ExecuteFunction(nullptr, {CefV8Value::CreateInt(2)}), nullptr);  // no current context

  ASSERT_TRUE(context->Enter());
  EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(context));
  EXPECT_TRUE(CefV8Context::GetEnteredContext()->IsSame(context));
  auto r = fn->ExecuteFunction(nullptr, {CefV8Value::CreateInt(6), CefV8Value::CreateDouble(7)});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetIntValue(), 42);
  EXPECT_EQ(fn->ExecuteFunction(nullptr, {CefV8Value::CreateInt(6)}), nullptr);
  ASSERT_TRUE(fn->HasException());
  EXPECT_EQ(fn->GetException()->GetMessage(), "Uncaught TypeError: need b");
  EXPECT_EQ(fn->GetException()->GetScriptResourceName(), "https://app.test/lib.js");
  EXPECT_EQ(fn->GetException()->GetLineNumber(), 1);
  EXPECT_TRUE(context->Exit());
  EXPECT_FALSE(CefV8Context::InContext());

  CefRefPtr<CefV8Value> unused;
  EXPECT_FALSE(context->Eval("1 +\n\n  nope", "https://app.test/x.js", 10, unused, exception));
  ASSERT_TRUE(exception);
  EXPECT_EQ(exception->GetMessage(), "Uncaught ReferenceError: nope is not defined");
  EXPECT_EQ(exception->GetLineNumber(), 12);
  EXPECT_EQ(exception->GetSourceLine(), "  nope");
  EXPECT_EQ(exception->GetStartColumn(), 2);
  EXPECT_TRUE(app->exceptions.empty());  // Eval gives the exception back, it is not uncaught
}

TEST_F(CefV8Test, ReleasingAContextInvalidatesItsValuesAndFunctions) {
  int calls = 0;
  app->onContext = [&](CefRefPtr<CefFrame>, CefRefPtr<CefV8Context> context) {
    context->GetGlobal()->SetValue("hit", CefV8Value::CreateFunction("hit", new LambdaHandler([&](auto&&...) {
                                                                       ++calls;
                                                                       return true;
                                                                     })));
  };
  InProcessHost host(app.get());
  auto browser = host.createBrowser("https://app.test/");
  auto main = browser->GetMainFrame();
  auto child = host.createSubFrame(main, "child", "https://app.test/child");
  auto childContext = host.rendererFrame(child)->GetV8Context();
  auto childGlobal = childContext->GetGlobal();
  auto number = CefV8Value::CreateInt(3);
  auto hit = childGlobal->GetValue("hit");
  ASSERT_TRUE(hit && hit->GetFunctionHandler());
  EXPECT_EQ(hit->GetFunctionName(), "hit");
  EXPECT_EQ(childGlobal->GetValue("setTimeout")->GetFunctionHandler(), nullptr);  // not a native function
  // The parent keeps the child's function and calls it after the child navigated away.
  host.runScript(child, "parent.keep = hit; hit();");
  EXPECT_EQ(calls, 1);

  host.navigate(child, "https://app.test/other");
  EXPECT_FALSE(childContext->IsValid());
  EXPECT_FALSE(childGlobal->IsValid());
  EXPECT_FALSE(hit->IsValid());
  EXPECT_EQ(hit->GetFunctionHandler(), nullptr);
  EXPECT_EQ(childGlobal->GetValue("document"), nullptr);
  EXPECT_TRUE(number->IsValid());                                 // primitives do not belong to a context
  EXPECT_EQ(app->releasedWhileValid, (std::vector<bool>{true}));  // told before it went invalid
  EXPECT_EQ(eval(host, main, "typeof keep()"), "undefined");
  EXPECT_EQ(calls, 1);

  auto fresh = host.rendererFrame(child)->GetV8Context();
  ASSERT_TRUE(fresh && fresh->IsValid());
  EXPECT_FALSE(fresh->IsSame(childContext));
  EXPECT_EQ(eval(host, child, "location.pathname"), "/other");
}

TEST_F(CefV8Test, CurrentAndEnteredContextsDifferAcrossFrames) {
  std::vector<std::string> seen;
  app->onContext = [&](CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {
    context->GetGlobal()->SetValue(
        "whoami",
        CefV8Value::CreateFunction("whoami", new LambdaHandler([&](auto&&...) {
                                     auto current = CefV8Context::GetCurrentContext();
                                     auto entered = CefV8Context::GetEnteredContext();
                                     seen.push_back(current->GetFrame()->GetName().ToString() + "/" +
                                                    entered->GetFrame()->GetName().ToString() + "/" +
                                                    (current->IsSame(entered) ? "same" : "mismatch"));
                                     return true;
                                   })));
  };
  InProcessHost host(app.get());
  auto main = host.createBrowser("https://app.test/")->GetMainFrame();
  auto child = host.createSubFrame(main, "kid", "https://app.test/kid");
  host.runScript(main, "whoami()");
  host.runScript(child, "whoami(); parent.whoami(); top.whoami();");
  EXPECT_EQ(seen, (std::vector<std::string>{"/"
                                            "/same",
                                            "kid/kid/same", "/kid/mismatch", "/kid/mismatch"}));
}

TEST_F(CefV8Test, PromisesMadeNativelySettleInThePage) {
  std::vector<CefRefPtr<CefV8Value>> pending;
  app->onContext = [&](CefRefPtr<CefFrame>, CefRefPtr<CefV8Context> context) {
    context->GetGlobal()->SetValue(
        "later",
        CefV8Value::CreateFunction(
            "later", new LambdaHandler([&](auto&&, auto&&, auto&&, CefRefPtr<CefV8Value>& retval, auto&&) {
              pending.push_back(CefV8Value::CreatePromise());
              retval = pending.back();
              return true;
            })));
  };
  InProcessHost host(app.get());
  auto frame = host.createBrowser("https://app.test/")->GetMainFrame();
  host.runScript(
      frame, "globalThis.got = []; later().then(v => got.push(v)); later().catch(e => got.push(e.message));");
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_TRUE(pending[0]->IsPromise());
  EXPECT_TRUE(pending[1]->RejectPromise("refused"));
  EXPECT_TRUE(pending[0]->ResolvePromise(CefV8Value::CreateInt(5)));
  EXPECT_EQ(eval(host, frame, "got"), "[]");  // settled, not yet run
  host.runScript(frame, "0");                 // a top-level run ends with a microtask checkpoint
  EXPECT_EQ(eval(host, frame, "got"), "[\"refused\",5]");
  EXPECT_FALSE(CefV8Value::CreateInt(1)->ResolvePromise(nullptr));
}

TEST(CefV8DeathTest, CppExceptionReachingV8IsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        CefRefPtr<TestApp> app = new TestApp();
        app->onContext = [](CefRefPtr<CefFrame>, CefRefPtr<CefV8Context> context) {
          context->GetGlobal()->SetValue(
              "boom", CefV8Value::CreateFunction("boom", new LambdaHandler([](auto&&...) -> bool {
                                                   throw std::runtime_error("out of handler");
                                                 })));
        };
        InProcessHost host(app.get());
        host.runScript(host.createBrowser("https://app.test/")->GetMainFrame(), "boom()");
      },
      "C\\+\\+ exception from V8 handler 'boom': out of handler");
}

}  // namespace
}  // namespace cef::test
