// The debug session's state: name parts of script paths, finding scripts
// without regard to case, the ordered breakpoint list and its walk per
// script, the cut texts of names and the page, and the break event that
// releases one waiting engine per resumption.
#include "rarir/DebugSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Threads.h"

namespace {

std::string NameOf(const DebugSession& s, INT32 index) {
  CHAR name[kScriptNameChars];
  s.GetScriptName(index, name, sizeof(name));
  return name;
}

TEST(DebugSession, ScriptNamesArePathsCutAtTheLastColonOrBackslash) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      // path                          name part
      {"C:\\a\\b\\Clicker.ksc", "Clicker.ksc"}, {"a/b/c.ksc", "a/b/c.ksc"}, {"C:Clicker.ksc", "Clicker.ksc"},
      {"proj:Main:Spin.ksc", "Spin.ksc"},       {"Plain.ksc", "Plain.ksc"}, {"C:\\dir\\", ""},
  };
  DebugSession s;
  for (const Case& c : cases) {
    const INT32 index = s.AddScript(c.path);
    EXPECT_EQ(NameOf(s, index), c.name) << c.path;
    CHAR path[kScriptPathChars];
    s.GetScriptPath(index, path, sizeof(path));
    EXPECT_STREQ(path, c.path);
  }
  EXPECT_EQ(s.ScriptCount(), 6);
  EXPECT_EQ(s.AddScript(nullptr), -1);
  EXPECT_EQ(s.ScriptCount(), 6);
}

TEST(DebugSession, FindScriptComparesNamePartsIgnoringCase) {
  DebugSession s;
  s.AddScript("C:\\proj\\Clicker.ksc");
  s.AddScript("D:\\other\\Greeter.ksc");
  EXPECT_EQ(s.FindScript("clicker.KSC"), 0);
  EXPECT_EQ(s.FindScript("Z:\\elsewhere\\GREETER.ksc"), 1);
  EXPECT_EQ(s.FindScript("E:Greeter.ksc"), 1);
  EXPECT_EQ(s.FindScript("Clicker"), -1);
  EXPECT_EQ(s.FindScript(nullptr), -1);
  // A name longer than the field is found again by the same cut name.
  const std::string longName = "C:\\" + std::string(100, 'n') + ".ksc";
  const INT32 index = s.AddScript(longName.c_str());
  EXPECT_EQ(NameOf(s, index).size(), kScriptNameChars - 1);
  EXPECT_EQ(s.FindScript(longName.c_str()), index);
}

TEST(DebugSession, BreakpointsAreListedByScriptThenLine) {
  DebugSession s;
  BreakpointEntry* first = s.AddBreakpoint(2, 5);
  s.AddBreakpoint(1, 9);
  s.AddBreakpoint(2, 1);
  s.AddBreakpoint(3, 4);
  std::vector<std::pair<INT32, UINT32>> all;
  for (BreakpointEntry* e = s.FirstBreakpoint(-1); e; e = s.NextBreakpoint(-1, e)) {
    INT32 script = 0, state = 0;
    UINT32 line = 0;
    s.GetBreakpoint(e, &script, &line, &state);
    EXPECT_EQ(state, 1);
    all.emplace_back(script, line);
  }
  const std::vector<std::pair<INT32, UINT32>> expected = {{1, 9}, {2, 1}, {2, 5}, {3, 4}};
  EXPECT_EQ(all, expected);

  // Script 2's walk ends at its last entry although script 3's follows.
  BreakpointEntry* e = s.FirstBreakpoint(2);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->line, 1u);
  e = s.NextBreakpoint(2, e);
  ASSERT_EQ(e, first);
  EXPECT_EQ(s.NextBreakpoint(2, e), nullptr);
  EXPECT_EQ(s.FirstBreakpoint(7), nullptr);

  // An existing pair is answered unchanged.
  s.SetBreakpointStateAndCondition(first, 0, "count > 3");
  EXPECT_EQ(s.AddBreakpoint(2, 5), first);
  INT32 state = 1;
  std::string condition;
  s.GetBreakpointWithCondition(first, nullptr, nullptr, &state, &condition);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(condition, "count > 3");
  EXPECT_EQ(s.BreakpointCount(), 4);

  s.RemoveBreakpoint(first);
  EXPECT_EQ(s.FindBreakpoint(2, 5), nullptr);
  EXPECT_EQ(s.BreakpointCount(), 3);
}

TEST(DebugSession, TextsAreCutAtTheirFieldsAndBadIndicesReadEmpty) {
  DebugSession s;
  s.AddScript("C:\\proj\\Clicker.ksc");

  // A buffer of 1 is left as it was; one of 4 takes 3 characters.
  CHAR small[4] = {'x', 'y', 'z', 0};
  s.GetScriptName(0, small, 1);
  EXPECT_STREQ(small, "xyz");
  s.GetScriptName(0, small, sizeof(small));
  EXPECT_STREQ(small, "Cli");
  s.GetScriptName(5, small, sizeof(small));
  EXPECT_STREQ(small, "");

  const std::string longPath = "C:\\" + std::string(300, 'p');
  s.SetScriptPath(0, longPath.c_str());
  CHAR path[kScriptPathChars + 10];
  s.GetScriptPath(0, path, sizeof(path));
  EXPECT_EQ(std::string(path), longPath.substr(0, kScriptPathChars - 1));
  s.SetScriptPath(9, "C:\\x.ksc");  // outside the table: nothing

  const std::string page(300, 'w');
  s.SetPage(page.c_str());
  CHAR read[400];
  s.GetPage(read, sizeof(read));
  EXPECT_EQ(std::string(read), std::string(255, 'w'));
  s.GetPage(read, 4);
  EXPECT_STREQ(read, "www");

  EXPECT_EQ(s.IsScriptLoaded(0), 0);
  s.SetScriptLoaded(0, 1);
  s.SetScriptLoaded(-1, 1);
  EXPECT_EQ(s.IsScriptLoaded(0), 1);
  EXPECT_EQ(s.IsScriptLoaded(-1), 0);
  EXPECT_EQ(s.GetScriptText(3), nullptr);

  RECT r{};
  s.GetWindowRect(&r);
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom, 480);
}

TEST(DebugSession, OneResumptionReleasesExactlyOneWaitingEngine) {
  DebugSession s;
  s.Lock();
  s.SetStopped(1, nullptr);
  s.Unlock();
  std::atomic<int> released{0};
  auto engine = [&] {
    WaitForSingleObject(s.GetBreakEvent(), INFINITE);
    ++released;
  };
  std::thread a(engine), b(engine);
  auto waitFor = [&](int n) {
    for (int i = 0; i < 5000 && released < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };

  s.Lock();
  s.SetStopped(0, nullptr);
  s.Unlock();
  waitFor(1);
  EXPECT_EQ(released, 1);
  // The event reset itself when the first waiter took it: nothing is left
  // for the second.
  EXPECT_EQ(WaitForSingleObject(s.GetBreakEvent(), 0), WAIT_TIMEOUT);
  EXPECT_EQ(s.GetStopped(nullptr), 0);

  s.Lock();
  s.SetStopped(0, nullptr);
  s.Unlock();
  waitFor(2);
  EXPECT_EQ(released, 2);
  a.join();
  b.join();
}

}  // namespace
