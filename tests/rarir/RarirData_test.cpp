// The data tree over the probe script stopped in the nested block of
// Probe::Run (laid out by hand): the root rows, opening "this", a struct in
// a struct, an array and an object pointer, a refresh that re-sets only the
// rows whose values changed (counted through the tree's text sets), rows
// that follow their parent to another object, and a null pointer that does
// not open.
#include "rarir/RarirData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "StoppedProbe.h"
#include "platform/LowMemory.h"
#include "platform/win/TreeView.h"
#include "platform/win/User.h"
#include "rarir/DebugControl.h"
#include "rarir/DebugSession.h"
#include "rarir/RarirDoc.h"

namespace rarir_data_test {

LRESULT PlainProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

class RarirDataTest : public StoppedProbe {
 protected:
  void SetUp() override {
    StoppedProbe::SetUp();
    WNDCLASSA c{};
    c.lpfnWndProc = PlainProc;
    c.lpszClassName = "RarirDataTestParent";
    RegisterClassA(&c);
    parentWindow_ = CreateWindowExA(0, "RarirDataTestParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 700, 0, 0,
                                    0, nullptr);
    parent_.Attach(parentWindow_);
    view_ = new CRarirData;
    ASSERT_TRUE(
        view_->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 700), &parent_, 1, nullptr));
    ASSERT_NE(view_->Tree(), 0u);
  }
  void TearDown() override {
    if (view_ && view_->m_hWnd) view_->DestroyWindow();
    parent_.Detach();
    DestroyWindow(parentWindow_);
    StoppedProbe::TearDown();
  }
  FrameRarir Frame() const { return FrameRarir(probe_.System(), nullptr, probe_.Local(), inner_, frame_); }

  platform::TreeViewShown Shown() {
    platform::TreeViewShown shown;
    EXPECT_TRUE(platform::ReadTreeView(view_->Tree(), &shown));
    return shown;
  }
  // The visible rows as "depth text" lines.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (const auto& r : Shown().rows) out.push_back(std::to_string(r.depth) + " " + r.text);
    return out;
  }
  HTREEITEM RowOf(const std::string& prefix) {
    for (const auto& r : Shown().rows)
      if (r.text.rfind(prefix, 0) == 0) return r.item;
    return nullptr;
  }
  bool Expand(const std::string& prefix) {
    HTREEITEM row = RowOf(prefix);
    EXPECT_NE(row, nullptr) << prefix;
    SendMessageA(view_->Tree(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(row));
    for (const auto& r : Shown().rows)
      if (r.item == row) return r.expanded;
    return false;
  }
  static std::string Hex(const void* p) {
    char s[16];
    std::snprintf(s, sizeof(s), "0x%08X", static_cast<UINT32>(reinterpret_cast<uintptr_t>(p)));
    return s;
  }

  HWND parentWindow_ = 0;
  CWnd parent_;
  CRarirData* view_ = nullptr;
};

TEST_F(RarirDataTest, RootRowsAndOpenedAggregates) {
  view_->Rebuild(Frame());
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"0 this <Probe>", "0 arg: 5", "0 outerLocal: 11", "0 innerLocal: 12"}));

  ASSERT_TRUE(Expand("this"));
  const std::vector<std::string> rows = Rows();
  // Base classes' fields first (Object's, then ProbeBase's), then Probe's.
  auto at = [&](const std::string& text) {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == text) return static_cast<int>(i);
    return -1;
  };
  EXPECT_GT(at("1 held: 13"), 0);
  EXPECT_LT(at("1 held: 13"), at("1 count: 7"));
  for (const char* row : {"1 count: 7", "1 flag: TRUE", "1 ch: 97 \"a\"", "1 nul: 0", "1 label: \"Bob\""})
    EXPECT_GE(at(row), 0) << row;
  EXPECT_GE(at("1 other: " + Hex(other_) + " <ProbeBase>"), 0);

  // A struct within a struct follows its offsets; an array of REAL shows
  // each element; a pointer opens to the object's own members.
  ASSERT_TRUE(Expand("obj"));
  ASSERT_TRUE(Expand("inner"));
  EXPECT_NE(RowOf("val: 4"), nullptr);
  EXPECT_NE(RowOf("first: 0"), nullptr);
  ASSERT_TRUE(Expand("pos"));
  for (const char* row : {"[0]: 0.5", "[1]: 1.5", "[2]: 2.5", "[3]: 3.5"})
    EXPECT_NE(RowOf(row), nullptr) << row;
  ASSERT_TRUE(Expand("other"));
  EXPECT_NE(RowOf("held: 9"), nullptr);
  // No row keeps its placeholder once opened.
  EXPECT_EQ(RowOf(kPlaceholderText), nullptr);
  // Every text is bounded, every record lies in the one table.
  EXPECT_LE(view_->ItemCount(), kWatchItemCapacity);
}

TEST_F(RarirDataTest, RefreshSetsOnlyChangedRowsAndRowsFollowTheirParent) {
  view_->Rebuild(Frame());
  ASSERT_TRUE(Expand("this"));
  ASSERT_TRUE(Expand("obj"));
  ASSERT_TRUE(Expand("inner"));
  const INT32 records = view_->ItemCount();

  // A step in the same frame: two values change, two rows get new text.
  Set(self_, "count", 8);
  frame_[probe_.Member(inner_, "innerLocal")->offset / 4] = 20;
  uint64_t before = Shown().textSets;
  view_->Refresh();
  EXPECT_EQ(Shown().textSets - before, 2u);
  EXPECT_NE(RowOf("count: 8"), nullptr);
  EXPECT_NE(RowOf("innerLocal: 20"), nullptr);
  EXPECT_EQ(view_->ItemCount(), records) << "a refresh adds no record";
  // Nothing changed: nothing is set.
  before = Shown().textSets;
  view_->Refresh();
  EXPECT_EQ(Shown().textSets, before);

  // Another object runs the method: the rows under "this", down to the
  // struct's struct, read the new object's values.
  spHandle* second = probe_.NewObject("Probe");
  ASSERT_NE(second, nullptr);
  const SymTok outer = probe_.Local()->Ops()->FindToken(probe_.Local(), "ProbeOuter", scTagStruct);
  const SymTok innerStruct = probe_.Local()->Ops()->FindToken(probe_.Local(), "ProbeInner", scTagStruct);
  const UINT32 valAt = probe_.Member(outer, "inner")->offset + probe_.Member(innerStruct, "val")->offset;
  auto* bytes = reinterpret_cast<UINT8*>(second);
  const INT32 val = 41, count = 3;
  std::memcpy(bytes + probe_.Field(probeClass_, "obj")->offset + valAt, &val, 4);
  std::memcpy(bytes + probe_.Field(probeClass_, "count")->offset, &count, 4);
  frame_[0] = static_cast<UINT32>(reinterpret_cast<uintptr_t>(second));
  view_->Refresh();
  EXPECT_NE(RowOf("val: 41"), nullptr);
  EXPECT_NE(RowOf("count: 3"), nullptr);
  // The row of the object, re-set by the table, names the class twice.
  EXPECT_NE(RowOf("Probe: " + Hex(second) + " <Probe>"), nullptr);
  frame_[0] = static_cast<UINT32>(reinterpret_cast<uintptr_t>(self_));
  second->vtbl->Release(second);
}

TEST_F(RarirDataTest, ANullPointerDoesNotOpenAndTheKillHintEmpties) {
  Set(self_, "other", 0);
  view_->Rebuild(Frame());
  ASSERT_TRUE(Expand("this"));
  EXPECT_NE(RowOf("other: 0x00000000"), nullptr);
  EXPECT_FALSE(Expand("other"));
  view_->OnUpdate(nullptr, kHintKill, nullptr);
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(view_->ItemCount(), 0);
}

// What the probe lacks, in a script of its own: an 8-bit array shown as a
// quoted text with dots for the space and a control character, and more
// rows than the 4096 records (the rest left out).
constexpr const char* kExtraSource = R"(class Extra : Object {
  uint8 name[8];
  int32 cells[5000];

  int32 Run(int32 arg) {
    int32 local;
    local = arg;
    return local;
  }
}
)";

TEST(RarirDataExtra, QuotedBytesAndTheRecordLimit) {
  ProbeScript script(kExtraSource);
  ASSERT_TRUE(script.ok()) << script.Messages();
  spHandle* object = script.NewObject("Extra");
  ASSERT_NE(object, nullptr);
  const SymTok cls = script.Class("Extra");
  const auto* method = static_cast<SymMethod*>(script.Record(script.Method(cls, "Run")));
  ASSERT_NE(method, nullptr);
  const char bytes[] = {'a', 'b', ' ', 'c', 1, 0};
  std::memcpy(reinterpret_cast<UINT8*>(object) + script.Field(cls, "name")->offset, bytes, sizeof(bytes));
  auto* frame = static_cast<UINT32*>(platform::LowAlloc(64));
  ASSERT_NE(frame, nullptr);
  std::memset(frame, 0, 64);
  frame[0] = static_cast<UINT32>(reinterpret_cast<uintptr_t>(object));

  WNDCLASSA c{};
  c.lpfnWndProc = PlainProc;
  c.lpszClassName = "RarirDataExtraParent";
  RegisterClassA(&c);
  const HWND parentWindow =
      CreateWindowExA(0, "RarirDataExtraParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 600, 0, 0, 0, nullptr);
  CWnd parent;
  parent.Attach(parentWindow);
  auto* view = new CRarirData;
  ASSERT_TRUE(view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 600), &parent, 1, nullptr));
  view->Rebuild(FrameRarir(script.System(), nullptr, script.Local(), method->locals, frame));

  auto rows = [&] {
    platform::TreeViewShown shown;
    EXPECT_TRUE(platform::ReadTreeView(view->Tree(), &shown));
    return shown.rows;
  };
  auto expand = [&](const std::string& prefix) {
    for (const auto& r : rows())
      if (r.text.rfind(prefix, 0) == 0)
        SendMessageA(view->Tree(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(r.item));
  };
  expand("this");
  bool sawName = false;
  for (const auto& r : rows()) sawName = sawName || r.text == "name: \"ab.c.\"";
  EXPECT_TRUE(sawName);
  expand("cells");
  EXPECT_EQ(view->ItemCount(), kWatchItemCapacity);
  size_t elements = 0;
  for (const auto& r : rows()) elements += r.text.rfind("[", 0) == 0;
  EXPECT_GT(elements, 4000u);
  EXPECT_LT(elements, 5000u) << "rows past the records are left out";
  view->DestroyWindow();
  parent.Detach();
  DestroyWindow(parentWindow);
  object->vtbl->Release(object);
  platform::LowFree(frame);
}

TEST_F(RarirDataTest, TheStopHintRefreshesTheSameFrameAndRebuildsAnother) {
  DebugSession session;
  CRarirDoc doc(&session);
  doc.m_bAutoDelete = FALSE;
  doc.AddView(view_);
  CDebugControl control(&session);
  control.systemSymbols = probe_.System();
  control.breakLocals = probe_.Local();
  control.breakContext = inner_;
  control.breakFrame = frame_;

  // Not stopped: nothing.
  view_->OnUpdate(nullptr, kHintBreak, nullptr);
  EXPECT_TRUE(Rows().empty());
  session.Lock();
  session.SetStopped(1, &control);
  session.Unlock();
  view_->OnUpdate(nullptr, kHintBreak, nullptr);
  EXPECT_EQ(Rows().size(), 4u);
  ASSERT_TRUE(Expand("this"));

  // The same frame and block: a refresh, one row re-set, "this" stays open.
  Set(self_, "count", 9);
  const uint64_t before = Shown().textSets;
  view_->OnUpdate(nullptr, kHintBreak, nullptr);
  EXPECT_EQ(Shown().textSets - before, 1u);
  EXPECT_NE(RowOf("count: 9"), nullptr);

  // The method's outer block: rebuilt, closed, without the inner local.
  control.breakContext = static_cast<SymMethod*>(probe_.Record(run_))->locals;
  view_->OnUpdate(nullptr, kHintBreak, nullptr);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0 this <Probe>", "0 arg: 5", "0 outerLocal: 11"}));

  session.Lock();
  session.SetStopped(0, nullptr);
  session.Unlock();
  doc.RemoveView(view_);
}

}  // namespace rarir_data_test
