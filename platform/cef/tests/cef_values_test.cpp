// Strings, value containers, process messages, command lines and task runners.

#include <gtest/gtest.h>

#include "platform/cef/src/cef_command_line.h"
#include "platform/cef/src/cef_process_message.h"
#include "platform/cef/src/cef_task.h"

namespace {

TEST(CefStringTest, ConvertsBetweenUtf8AndUtf16) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
    std::string back;
  } cases[] = {
      {"plain", u"plain", "plain"},
      {"h\xC3\xA9llo \xE4\xB8\xAD", u"h\u00E9llo \u4E2D", "h\xC3\xA9llo \xE4\xB8\xAD"},
      {"\xF0\x9F\x98\x80", u"\U0001F600", "\xF0\x9F\x98\x80"},
      // Broken input: a lone continuation byte, a truncated sequence, an overlong form, a surrogate.
      {"a\x80z", u"a\uFFFDz", "a\xEF\xBF\xBDz"},
      {"a\xE4\xB8", u"a\uFFFD\uFFFD", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    CefString s(c.utf8);
    EXPECT_EQ(s.ToString16(), c.utf16) << c.utf8;
    EXPECT_EQ(s.ToString(), c.back) << c.utf8;
  }
  EXPECT_EQ(CefString(std::u16string(u"x\xD800y")).ToString(), "x\xEF\xBF\xBDy");  // unpaired surrogate
  EXPECT_EQ(CefString(std::wstring(L"\U0001F600")).ToString16(), u"\U0001F600");
  EXPECT_EQ(CefString(u"\U0001F600").ToWString(), L"\U0001F600");
  EXPECT_TRUE(CefString() == CefString(""));
  EXPECT_TRUE(CefString("a") < CefString("b"));
}

TEST(CefValuesTest, ListsAndDictionariesHoldTypedSlots) {
  auto list = CefListValue::Create();
  list->SetString(0, "s");
  list->SetInt(3, 7);  // grows, the gap holds nulls
  ASSERT_EQ(list->GetSize(), 4u);
  EXPECT_EQ(list->GetType(1), VTYPE_NULL);
  EXPECT_EQ(list->GetType(9), VTYPE_INVALID);
  EXPECT_EQ(list->GetInt(0), 0);  // wrong type reads as the default
  EXPECT_EQ(list->GetDouble(3), 7.0);
  auto dict = CefDictionaryValue::Create();
  dict->SetBool("b", true);
  dict->SetList("l", list);
  unsigned char raw[] = {1, 2, 3};
  dict->SetBinary("bin", CefBinaryValue::Create(raw, sizeof raw));
  EXPECT_FALSE(dict->SetDictionary("self", dict));

  // Nested values are shared until copied; a copy is deep.
  auto copy = dict->Copy();
  dict->GetList("l")->SetInt(0, 1);
  EXPECT_EQ(list->GetType(0), VTYPE_INT);
  EXPECT_EQ(copy->GetList("l")->GetString(0), "s");
  CefDictionaryValue::KeyList keys;
  copy->GetKeys(keys);
  EXPECT_EQ(keys, (CefDictionaryValue::KeyList{"b", "bin", "l"}));
  unsigned char out[3] = {};
  EXPECT_EQ(copy->GetBinary("bin")->GetData(out, 8, 1), 2u);
  EXPECT_EQ(out[0], 2);
  EXPECT_TRUE(copy->Remove("b"));
  EXPECT_FALSE(copy->HasKey("b"));

  auto message = CefProcessMessage::Create("m");
  message->GetArgumentList()->SetDictionary(0, dict);
  auto delivered = message->deliveredCopy();
  EXPECT_EQ(delivered->GetName(), "m");
  EXPECT_TRUE(delivered->IsReadOnly());
  EXPECT_FALSE(delivered->GetArgumentList()->GetDictionary(0)->GetList("l")->SetInt(0, 2));
  EXPECT_FALSE(message->IsReadOnly());
}

TEST(CefCommandLineTest, ParsesSwitchesAndArguments) {
  auto cl = CefCommandLine::CreateCommandLine();
  const char* argv[] = {"/opt/tovra/Tovra", "--type=renderer", "--enable-perf=/tmp/t",
                        "-single",          "file.fig",        "--",
                        "--not-a-switch"};
  cl->InitFromArgv(7, argv);
  struct Case {
    const char* name;
    bool has;
    const char* value;
  } cases[] = {{"type", true, "renderer"},
               {"enable-perf", true, "/tmp/t"},
               {"single", true, ""},
               {"missing", false, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(cl->HasSwitch(c.name), c.has) << c.name;
    EXPECT_EQ(cl->GetSwitchValue(c.name), c.value) << c.name;
  }
  CefCommandLine::ArgumentList args;
  cl->GetArguments(args);
  EXPECT_EQ(args, (CefCommandLine::ArgumentList{"file.fig", "--not-a-switch"}));
  EXPECT_EQ(cl->GetProgram(), "/opt/tovra/Tovra");

  auto again = CefCommandLine::CreateCommandLine();
  again->InitFromString(cl->GetCommandLineString());
  CefCommandLine::SwitchMap a, b;
  cl->GetSwitches(a);
  again->GetSwitches(b);
  EXPECT_EQ(a, b);
  again->GetArguments(args);
  EXPECT_EQ(args, (CefCommandLine::ArgumentList{"file.fig", "--not-a-switch"}));

  again->InitFromString("\"/path with space/app\" --lang=\"zh CN\" x");
  EXPECT_EQ(again->GetProgram(), "/path with space/app");
  EXPECT_EQ(again->GetSwitchValue("lang"), "zh CN");
  again->RemoveSwitch("lang");
  EXPECT_FALSE(again->HasSwitch("lang"));
}

TEST(CefTaskRunnerTest, DelayedTasksWaitForTheVirtualClock) {
  cef::TaskRunner runner(TID_UI);
  std::string order;
  auto post = [&](char c, int64_t delay) {
    class Append : public CefTask {
     public:
      Append(std::string* s, char c) : s_(s), c_(c) {}
      void Execute() override { s_->push_back(c_); }

     private:
      std::string* s_;
      char c_;
      IMPLEMENT_REFCOUNTING(Append);
    };
    return runner.post(new Append(&order, c), delay);
  };
  int afterTask = 0;
  runner.setAfterTask([&] { ++afterTask; });
  post('c', 20);
  post('a', 0);
  post('d', 20);  // same time: posting order
  post('b', 5);
  EXPECT_EQ(runner.runUntilIdle(), 1);
  EXPECT_EQ(order, "a");
  EXPECT_EQ(runner.nextDelayMs(), 5);
  EXPECT_EQ(runner.advance(19), 1);
  EXPECT_EQ(order, "ab");
  EXPECT_EQ(runner.nowMs(), 19);
  EXPECT_EQ(runner.advance(1), 2);
  EXPECT_EQ(order, "abcd");
  EXPECT_EQ(afterTask, 4);
  EXPECT_EQ(runner.nextDelayMs(), -1);
  runner.close();
  EXPECT_FALSE(post('x', 0));
  EXPECT_EQ(order, "abcd");
}

}  // namespace
