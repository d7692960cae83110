// The data tree over the real core: the debug copy of the sample plays in
// the builder's preview page on a real debug thread, and the tree is a view
// of the document, which hears every stop. Stopped in Clicker.OnUpdate it
// shows the cube, its base classes' fields before its own, and its track
// with the track's class; a step within a method re-sets only the rows
// whose values changed, a stop in another method rebuilds. Beside it, over
// the compiled probe, the one kind no script declares: a member typed as a
// class itself (not a pointer to one), shown by its address and never
// opened.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "ClickerLines.h"
#include "DebuggerWorld.h"
#include "StoppedProbe.h"
#include "platform/win/TreeView.h"
#include "rarir/FrameRarir.h"
#include "rarir/RarirData.h"

namespace rarir_data_real_core_test {

LRESULT PlainProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// A data tree view in a plain parent window of its own.
class TreeHolder {
 public:
  bool Create(const char* className) {
    WNDCLASSA c{};
    c.lpfnWndProc = PlainProc;
    c.lpszClassName = className;
    RegisterClassA(&c);
    parentWindow_ =
        CreateWindowExA(0, className, "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 700, 0, 0, 0, nullptr);
    parent_.Attach(parentWindow_);
    view = new CRarirData;
    return view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 700), &parent_, 1, nullptr) &&
           view->Tree();
  }
  void Destroy() {
    if (view && view->m_hWnd) view->DestroyWindow();  // the view deletes itself
    view = nullptr;
    parent_.Detach();
    if (parentWindow_) DestroyWindow(parentWindow_);
    parentWindow_ = 0;
  }

  platform::TreeViewShown Shown() const {
    platform::TreeViewShown shown;
    EXPECT_TRUE(platform::ReadTreeView(view->Tree(), &shown));
    return shown;
  }
  // The rows as "depth text".
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (const auto& r : Shown().rows) out.push_back(std::to_string(r.depth) + " " + r.text);
    return out;
  }
  const platform::TreeViewShown::Row* Row(const platform::TreeViewShown& shown,
                                          const std::string& prefix) const {
    for (const auto& r : shown.rows)
      if (r.text.rfind(prefix, 0) == 0) return &r;
    return nullptr;
  }
  // Asks the tree to open the first row starting with `prefix`; whether it
  // is open afterwards.
  bool Expand(const std::string& prefix) {
    const platform::TreeViewShown before = Shown();
    const auto* row = Row(before, prefix);
    EXPECT_NE(row, nullptr) << prefix;
    if (!row) return false;
    const HTREEITEM item = row->item;
    SendMessageA(view->Tree(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    for (const auto& r : Shown().rows)
      if (r.item == item) return r.expanded;
    return false;
  }

  CRarirData* view = nullptr;

 private:
  HWND parentWindow_ = 0;
  CWnd parent_;
};

std::string Hex(UINT32 v) {
  char s[16];
  std::snprintf(s, sizeof(s), "0x%08X", v);
  return s;
}

class RarirDataRealCore : public DebuggerWorld {
 protected:
  void SetUp() override {
    DebuggerWorld::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(tree_.Create("RarirDataRealCoreParent"));
    doc_->AddView(tree_.view);
  }
  void TearDown() override {
    // The session ends (the tree hears the kill) while the view still
    // belongs to the document.
    if (doc_ && DebugWindow()) {
      doc_->OnDebugKill();
      EXPECT_TRUE(PumpUntil([&] { return !Thread(); })) << "the debug thread did not end";
      EXPECT_TRUE(tree_.Rows().empty()) << "the kill left rows";
    }
    if (doc_ && tree_.view) doc_->RemoveView(tree_.view);
    tree_.Destroy();
    DebuggerWorld::TearDown();
  }

  // Steps until the engine stops on `line`; false when four steps do not
  // get there.
  bool StepTo(UINT32 line) {
    for (int step = 0; step < 4; ++step) {
      doc_->OnDebugStep();
      if (!NextStop()) return false;
      if (doc_->GetBreakLine() == static_cast<INT32>(line)) return true;
    }
    return false;
  }
  // The word of the stopped object's field, read through the frame's
  // symbols (not the tree).
  UINT32 FieldOfThis(const char* field) {
    CDebugControl* control = StoppedControl();
    if (!control) return 0;
    const FrameRarir frame(control->systemSymbols, control->globalSymbols, control->breakLocals,
                           control->breakContext, control->breakFrame);
    const auto* f = SymbolAs<SymField>(
        frame.GetSymbol(frame.FindField(field, frame.FindClassSymbol("Clicker"))), scTagField);
    const UINT32 self = frame.ThisObject();
    if (!f || !self) return 0;
    return *reinterpret_cast<const UINT32*>(static_cast<uintptr_t>(self + f->offset));
  }

  // The class's own three rows: the last rows under "this", before the
  // local `now`.
  static std::vector<std::string> OwnFields(const std::vector<std::string>& rows) {
    if (rows.size() < 4) return {};
    return std::vector<std::string>(rows.end() - 4, rows.end() - 1);
  }

  TreeHolder tree_;
};

TEST_F(RarirDataRealCore, StopsInClickerShowTheCubeAndItsTrackStepsRefreshAndNowRebuilds) {
  // Go without breakpoints: the first line that runs, `now = Now();` in the
  // first update, before the track is found.
  doc_->SetPage(pageUrl_);
  doc_->OnDebugGo();
  ASSERT_TRUE(NextStop()) << "no first stop";
  ASSERT_EQ(doc_->GetBreakLine(), static_cast<INT32>(clicker::kCallNowLine));
  std::vector<std::string> rows = tree_.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "0 this <Clicker>");
  EXPECT_TRUE(std::regex_match(rows[1], std::regex("0 now: (-?[0-9.e+-]+|-?nan|-?inf)"))) << rows[1];

  // Opened, "this" lists the base classes' fields first (the object's
  // name, "Cube", among them) and then the class's own three, above the
  // local.
  ASSERT_TRUE(tree_.Expand("this"));
  rows = tree_.Rows();
  ASSERT_GE(rows.size(), 6u);
  EXPECT_EQ(rows.back().rfind("0 now: ", 0), 0u);
  EXPECT_EQ(OwnFields(rows),
            (std::vector<std::string>{"1 spin: 0x00000000", "1 stopped: FALSE", "1 heldAt: 0"}));
  bool named = false;
  for (size_t i = 1; i + 4 < rows.size(); ++i) {
    EXPECT_EQ(rows[i].rfind("1 ", 0), 0u) << rows[i];
    named = named || rows[i] == "1 hName: \"Cube\"";
  }
  EXPECT_TRUE(named) << "the base class's name field";

  // A step into Now(): another frame, so the tree is rebuilt, closed, with
  // Now()'s local.
  ASSERT_TRUE(StepTo(clicker::kNowFirstLine)) << "the step did not go into Now()";
  rows = tree_.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "0 this <Clicker>");
  EXPECT_EQ(rows[1].rfind("0 host: 0x", 0), 0u) << rows[1];
  EXPECT_FALSE(tree_.Shown().rows[0].expanded);

  // The next line in Now() sets `host`: of the rows shown only its text
  // changes, and the only rows re-set are its own and the closed
  // placeholder under it, which moves with the pointer. "this" stays open.
  ASSERT_TRUE(tree_.Expand("this"));
  platform::TreeViewShown before = tree_.Shown();
  ASSERT_TRUE(StepTo(clicker::kNowFirstLine + 1));
  platform::TreeViewShown after = tree_.Shown();
  ASSERT_EQ(after.rows.size(), before.rows.size());
  size_t differ = 0;
  for (size_t i = 0; i < after.rows.size(); ++i) differ += after.rows[i].text != before.rows[i].text;
  const auto* host = tree_.Row(after, "host: ");
  ASSERT_NE(host, nullptr);
  EXPECT_NE(host->text, tree_.Row(before, "host: ")->text) << "host was not set";
  EXPECT_NE(host->text.rfind("host: 0x00000000", 0), 0u);
  EXPECT_EQ(differ, 1u);
  EXPECT_EQ(after.textSets - before.textSets, 2u) << "rows re-set whose values did not change";
  EXPECT_TRUE(after.rows[0].expanded) << "a step within the method rebuilt the tree";

  // A breakpoint on `if (stopped) { return true; }`, and Go: the engine
  // leaves Now() and stops in OnUpdate (the tree rebuilt there); the next
  // Go runs one update, which found the track in the one before.
  {
    session_.Lock();
    session_.AddBreakpoint(0, clicker::kStoppedLine);
    CDebugControl* control = nullptr;
    session_.GetStopped(&control);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->ArmBreakpoint(0, clicker::kStoppedLine));
    session_.Unlock();
  }
  doc_->OnDebugGo();
  ASSERT_TRUE(NextStop()) << "no stop at the breakpoint";
  rows = tree_.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "0 this <Clicker>");
  EXPECT_EQ(rows[1].rfind("0 now: ", 0), 0u) << rows[1];
  doc_->OnDebugGo();
  ASSERT_TRUE(NextStop()) << "no stop in the next update";
  ASSERT_EQ(doc_->GetBreakLine(), static_cast<INT32>(clicker::kStoppedLine));
  tree_.Expand("this");
  rows = tree_.Rows();
  const UINT32 spin = FieldOfThis("spin");
  ASSERT_NE(spin, 0u);
  EXPECT_EQ(OwnFields(rows), (std::vector<std::string>{"1 spin: " + Hex(spin) + " <BeXform>",
                                                       "1 stopped: FALSE", "1 heldAt: 0"}));
  // The track opens to its own class's fields.
  ASSERT_TRUE(tree_.Expand("spin"));
  EXPECT_GT(tree_.Rows().size(), rows.size());
  EXPECT_EQ(tree_.Row(tree_.Shown(), kPlaceholderText), nullptr);

  // The steps to `if (HSetBehaveParm(now))`: nothing the tree shows
  // changes, so no row gets new text and the opened rows stay.
  before = tree_.Shown();
  ASSERT_TRUE(StepTo(clicker::kStoppedLine + 2));
  after = tree_.Shown();
  EXPECT_EQ(after.textSets, before.textSets);
  ASSERT_EQ(after.rows.size(), before.rows.size());
  for (size_t i = 0; i < after.rows.size(); ++i) EXPECT_EQ(after.rows[i].text, before.rows[i].text);
}

// The probe with its `other` member retyped, in its compiled table, from a
// pointer to ProbeBase to the class ProbeBase itself: the language declares
// no such member, the tree still has to show it.
class ClassTypedMember : public StoppedProbe {
 protected:
  void SetUp() override {
    StoppedProbe::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(tree_.Create("RarirDataClassMemberParent"));
  }
  void TearDown() override {
    tree_.Destroy();
    StoppedProbe::TearDown();
  }
  TreeHolder tree_;
};

TEST_F(ClassTypedMember, ShowsItsAddressAndHasNoExpandButton) {
  const FrameRarir frame(probe_.System(), nullptr, probe_.Local(), inner_, frame_);
  const SymTok otherField = frame.FindField("other", probeClass_);
  auto* field = static_cast<SymField*>(probe_.Record(otherField));
  ASSERT_NE(field, nullptr);
  const auto* base = static_cast<SymClass*>(probe_.Record(probe_.Class("ProbeBase")));
  ASSERT_NE(base, nullptr);
  field->type = base->classType;
  ASSERT_EQ(frame.ResolveKind(otherField), kKindClass);

  tree_.view->Rebuild(frame);
  ASSERT_TRUE(tree_.Expand("this"));
  const UINT32 at = static_cast<UINT32>(reinterpret_cast<uintptr_t>(self_)) + field->offset;
  const platform::TreeViewShown shown = tree_.Shown();
  const auto* row = tree_.Row(shown, "other: ");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->text, "other: <" + Hex(at) + ">");
  EXPECT_FALSE(row->button);
  EXPECT_FALSE(tree_.Expand("other"));
  EXPECT_EQ(tree_.Rows().size(), shown.rows.size()) << "the member opened";
  // Its neighbours of other kinds keep their buttons.
  EXPECT_TRUE(tree_.Row(shown, "obj: ")->button);
  EXPECT_TRUE(tree_.Row(shown, "pos: ")->button);
}

}  // namespace rarir_data_real_core_test
