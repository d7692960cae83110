// The debugger's dialogs worked as a user works them through the platform's
// test driver: the Breakpoints dialog's list, check boxes, Remove, Remove
// all, conditions and Check Syntax, with what applying its records does to
// the session's entries and the lines' markers; the Parsed Expression
// dialog stepping through a condition's terms; the Document Properties
// dialog's Browse buttons; the About dialog's version. Each dialog is also
// written as a picture for a person to look at.
#include "rarir/RarirDialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ListView.h"
#include "platform/win/WindowPlace.h"
#include "rarir/DebugSession.h"
#include "rarir/RarirDoc.h"
#include "rarir/ScriptText.h"
#include "tests/revuriz/DialogPicture.h"
#include "tests/support/InjectedClicks.h"

namespace rarir_dialogs_test {

namespace fs = std::filesystem;

// The end text of an item of the last dialog shown of the template.
std::string EndText(INT32 templateId, INT32 item) {
  // Walks the record from the newest dialog back, so the last showing of the template answers when
  // a test opened it several times. If that showing has no such item, the search goes on to an
  // older one.
  const auto& shown = platform::DialogsShown();
  for (auto d = shown.rbegin(); d != shown.rend(); ++d) {
    if (d->templateId != templateId) continue;
    for (const auto& i : d->items)
      if (i.id == item) return i.endText;
  }
  return "<not shown>";
}

// Searches as EndText does. False also covers a dialog or item that was not recorded, so an
// EXPECT_FALSE on it means something only when the dialog is known to have run.
bool EndEnabled(INT32 templateId, INT32 item) {
  const auto& shown = platform::DialogsShown();
  for (auto d = shown.rbegin(); d != shown.rend(); ++d) {
    if (d->templateId != templateId) continue;
    for (const auto& i : d->items)
      if (i.id == item) return i.enabled;
  }
  return false;
}

// A click on a list item as the list hears it: on its check box (the
// leftmost 16 pixels) or on its label.
void ClickItem(HWND dialog, INT32 item, bool onBox) {
  const HWND list = GetDlgItem(dialog, kBreakpointsList);
  RECT r{};
  // LVM_GETITEMRECT reads the wanted kind of rectangle from left before it overwrites the struct,
  // so this must be set ahead of the call.
  r.left = LVIR_BOUNDS;
  // A failed assertion leaves this helper alone; the calling test runs on, without the click.
  ASSERT_TRUE(SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r)));
  // 6 falls inside the 16 pixel check box and 60 lies past it, on the label. The y is the middle
  // of the row.
  const INT32 x = r.left + (onBox ? 6 : 60), y = (r.top + r.bottom) / 2;
  // A mouse message carries y in the high word and x in the low word: x 6 and y 8 give 0x00080006.
  // The mask keeps a negative x from spilling into y.
  const LPARAM at = static_cast<LPARAM>((y << 16) | (x & 0xFFFF));
  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(list, WM_LBUTTONUP, 0, at);
  DrainMessages();
}

// The open dialog drawn and written as a picture for a person to look at.
void Picture(HWND dialog, const char* name) {
  // The dialog has to be visible and freshly painted before it is saved, and UpdateWindow paints
  // at once instead of waiting for the message loop.
  ShowWindow(dialog, SW_SHOW);
  InvalidateRect(dialog, nullptr, TRUE);
  UpdateWindow(dialog);
  // The child controls are windows of their own, so each is invalidated and painted in turn, from
  // the first child along its siblings until GetWindow gives null.
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    InvalidateRect(c, nullptr, TRUE);
    UpdateWindow(c);
  }
  DrainMessages();
  EXPECT_TRUE(SaveDialogPicture(dialog, "rarir", name));
}

// Replaces the whole text of the item; a second call does not append to the first.
void Type(HWND dialog, INT32 item, const char* text) {
  SetDlgItemTextA(dialog, item, text);
  DrainMessages();
}

// Sends the command a button sends when clicked: the item id in the low word, 0 (BN_CLICKED) in
// the high word, the control's handle in lParam. It goes straight to the dialog, so a disabled
// button does not stop it, and the dialog's own handling is what gets tested.
void Press(HWND dialog, INT32 item) {
  SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(item), static_cast<LPARAM>(GetDlgItem(dialog, item)));
  DrainMessages();
}

// The queued answers and the record of shown dialogs belong to the platform and outlive a test, so
// both are cleared before and after. Otherwise a leftover answer could reach the next test's
// dialog, and DialogsShown().back() or EndText could read an old one.
class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearDialogs();
    platform::ClearFileDialogs();
  }
  void TearDown() override {
    platform::ClearDialogs();
    platform::ClearFileDialogs();
  }
};

// A session with script 0 "A.ksc" loaded (five lines, an enabled
// breakpoint on line 2 and a disabled one on line 4) and script 1 "B.ksc"
// without a loaded text but with a breakpoint on line 3.
class BreakpointsDialogTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    MakeSession();
  }

  void MakeSession() {
    // The document holds a pointer to the session, so the old document goes first; replacing the
    // session before it would leave that pointer dangling.
    doc_.reset();
    session_ = std::make_unique<DebugSession>();
    doc_ = std::make_unique<CRarirDoc>(session_.get());
    // The unique_ptr owns the document, so MFC must not delete it by itself.
    doc_->m_bAutoDelete = FALSE;
    doc_->OnNewDocument();
    DebugSession& s = *session_;
    s.Lock();
    const INT32 a = s.AddScript("K:\\src\\A.ksc");
    s.AddScript("K:\\src\\B.ksc");
    const char source[] = "one\ntwo\nthree\nfour\nfive\n";
    text_ = BuildScriptText(a, source, static_cast<UINT32>(std::strlen(source)), 4);
    s.SetScriptText(a, text_);
    s.SetScriptLoaded(a, 1);
    s.AddBreakpoint(0, 2);
    s.SetBreakpointState(s.AddBreakpoint(0, 4), 0);
    s.AddBreakpoint(1, 3);
    text_->lines[1][0] = kEnabledMarker;
    text_->lines[3][0] = kDisabledMarker;
    s.Unlock();
  }

  // The markers of lines 2 and 4.
  std::string Markers() const { return {text_->lines[1][0], text_->lines[3][0]}; }
  // Every entry as "script:line:state:condition", in list order.
  std::string Entries() {
    std::string out;
    DebugSession& s = *session_;
    s.Lock();
    // -1 asks for the breakpoints of all scripts. The condition follows the last colon, so an
    // entry without one reads "0:2:1:" and then the separating space.
    for (BreakpointEntry* e = s.FirstBreakpoint(-1); e; e = s.NextBreakpoint(-1, e))
      out += std::to_string(e->scriptIndex) + ":" + std::to_string(e->line) + ":" + std::to_string(e->state) +
             ":" + e->condition + " ";
    s.Unlock();
    return out;
  }

  // Runs the dialog, `act` working it while open, then `button`, then
  // applies its records as the source view does.
  intptr_t Run(const std::function<void(HWND)>& act, INT32 button) {
    // The answer has to be queued before DoModal, which does not return until the dialog has
    // closed.
    platform::QueueDialogAnswer({kBreakpointsDialog, button, {}, {}, {}, act});
    CBreakpointsDialog dialog(session_.get());
    const intptr_t result = dialog.DoModal(0);
    // The edits are applied whichever button closed the dialog; that Cancel changes nothing is
    // part of what the cases check. Applying must also empty the list, as the next line expects.
    ApplyBreakpointEdits(doc_.get(), &dialog.edits);
    EXPECT_TRUE(dialog.edits.empty());
    return result;
  }

  // Members are destroyed in reverse order, so doc_, declared after session_, goes before the
  // session it points to.
  std::unique_ptr<DebugSession> session_;
  std::unique_ptr<CRarirDoc> doc_;
  // Points at the text handed to the session; MakeSession replaces it, so a pointer kept from an
  // earlier session must not be used.
  ScriptText* text_ = nullptr;
};

TEST_F(BreakpointsDialogTest, ListsEveryBreakpointWithItsStateAndFirstCondition) {
  session_->Lock();
  session_->SetBreakpointStateAndCondition(session_->FindBreakpoint(0, 2), 1, "now > 3");
  session_->Unlock();
  platform::ListViewShown shown;
  std::string condition;
  Run(
      [&](HWND d) {
        // The list and the condition are read while the dialog is open, because its windows are
        // gone once Run returns.
        platform::ReadListView(GetDlgItem(d, kBreakpointsList), &shown);
        CHAR text[64] = "";
        GetDlgItemTextA(d, kBreakpointsCondition, text, sizeof text);
        condition = text;
        Picture(d, "breakpoints_dialog");
      },
      IDCANCEL);
  ASSERT_EQ(shown.items.size(), 3u);
  const char* texts[] = {"{A.ksc}.2", "{A.ksc}.4", "{B.ksc}.3"};
  // The image is the breakpoint's state, 1 for enabled and 0 for disabled, and the item's data is
  // its position in the whole list.
  const INT32 images[] = {1, 0, 1};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(shown.items[i].text, texts[i]);
    EXPECT_EQ(shown.items[i].image, images[i]) << i;
    EXPECT_EQ(shown.items[i].data, static_cast<LPARAM>(i));
  }
  // The first item is current from the start, so its condition shows without a click. Remove is
  // still disabled, because it waits for a click on an item.
  EXPECT_EQ(shown.selectionMark, 0);
  EXPECT_EQ(condition, "now > 3");
  EXPECT_FALSE(EndEnabled(kBreakpointsDialog, kBreakpointsRemove));
  EXPECT_TRUE(EndEnabled(kBreakpointsDialog, kBreakpointsRemoveAll));
  EXPECT_EQ(platform::DialogsShown().back().caption, "Breakpoints");
}

TEST_F(BreakpointsDialogTest, WithoutBreakpointsOkChangesNothing) {
  DebugSession empty;
  CRarirDoc doc(&empty);
  doc.OnNewDocument();
  platform::QueueDialogAnswer({kBreakpointsDialog, IDOK, {}});
  CBreakpointsDialog dialog(&empty);
  EXPECT_EQ(dialog.DoModal(0), IDOK);
  EXPECT_TRUE(dialog.edits.empty());
  EXPECT_FALSE(EndEnabled(kBreakpointsDialog, kBreakpointsRemoveAll));
  ApplyBreakpointEdits(&doc, &dialog.edits);
  EXPECT_EQ(empty.BreakpointCount(), 0);
  // With no breakpoints, OK leaves the document unmodified, unlike OK over a list with entries,
  // which marks it modified even when nothing was edited.
  EXPECT_FALSE(doc.IsModified());
}

// What the user does and what the session and the markers of lines 2 and 4
// hold afterwards. B.ksc's breakpoint has no loaded text: its record is
// skipped whatever was done to it.
struct EditCase {
  const char* name;
  std::function<void(HWND)> act;
  INT32 button;
  std::string markers;
  // In the form Entries() gives, with a space after each entry, the last included.
  std::string entries;
};

TEST_F(BreakpointsDialogTest, EditsApplyAsTheUserLeftThem) {
  const std::string untouched = "0:2:1: 0:4:0: 1:3:1: ";
  const std::vector<EditCase> cases = {
      {"nothing done, OK", [](HWND) {}, IDOK, "ED", untouched},
      {"first box clicked, OK", [](HWND d) { ClickItem(d, 0, true); }, IDOK, "DD", "0:2:0: 0:4:0: 1:3:1: "},
      {"second box clicked, OK", [](HWND d) { ClickItem(d, 1, true); }, IDOK, "EE", "0:2:1: 0:4:1: 1:3:1: "},
      {"box clicked twice, OK",
       [](HWND d) {
         // Two clicks take the state from 1 to 0 and back to 1, so the result equals the untouched
         // session.
         ClickItem(d, 0, true);
         ClickItem(d, 0, true);
       },
       IDOK, "ED", untouched},
      {"label clicked, OK", [](HWND d) { ClickItem(d, 0, false); }, IDOK, "ED", untouched},
      {"box clicked, Cancel", [](HWND d) { ClickItem(d, 0, true); }, IDCANCEL, "ED", untouched},
      {"first removed, OK",
       [](HWND d) {
         ClickItem(d, 0, false);
         Press(d, kBreakpointsRemove);
       },
       IDOK, " D", "0:4:0: 1:3:1: "},
      {"first removed, Cancel",
       [](HWND d) {
         ClickItem(d, 0, false);
         Press(d, kBreakpointsRemove);
       },
       IDCANCEL, "ED", untouched},
      {"Remove without a click does nothing", [](HWND d) { Press(d, kBreakpointsRemove); }, IDOK, "ED",
       untouched},
      {"all removed, OK", [](HWND d) { Press(d, kBreakpointsRemoveAll); }, IDOK, "  ", "1:3:1: "},
      {"condition typed for the first, OK", [](HWND d) { Type(d, kBreakpointsCondition, "now > 1"); }, IDOK,
       "ED", "0:2:1:now > 1 0:4:0: 1:3:1: "},
      {"condition typed, another item clicked, its own typed, OK",
       [](HWND d) {
         // Clicking another item keeps the text typed for the one being left, so both conditions
         // arrive, each with its own entry.
         ClickItem(d, 0, false);
         Type(d, kBreakpointsCondition, "a == 1");
         ClickItem(d, 1, false);
         Type(d, kBreakpointsCondition, "b == 2");
       },
       IDOK, "ED", "0:2:1:a == 1 0:4:0:b == 2 1:3:1: "},
      {"condition typed, same item clicked again drops it",
       [](HWND d) {
         // Clicking the item that is already current brings back its stored condition, here none,
         // and the typed "a == 1" is lost.
         ClickItem(d, 1, false);
         Type(d, kBreakpointsCondition, "a == 1");
         ClickItem(d, 1, false);
       },
       IDOK, "ED", untouched},
      {"condition typed, Cancel", [](HWND d) { Type(d, kBreakpointsCondition, "now > 1"); }, IDCANCEL, "ED",
       untouched},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session for each case, since an applied edit would otherwise carry over into the next
    // one.
    MakeSession();
    EXPECT_EQ(Run(c.act, c.button), c.button);
    EXPECT_EQ(Markers(), c.markers);
    EXPECT_EQ(Entries(), c.entries);
    // OK marks the document modified even when no entry changed; Cancel does not.
    EXPECT_EQ(doc_->IsModified(), c.button == IDOK);
  }
}

TEST_F(BreakpointsDialogTest, RemoveEnablesAndDisablesItsButtons) {
  // Each flag starts at the opposite of what is expected, so the test fails if the lambda never
  // runs.
  bool removeAfterClick = false, removeAfterRemove = true, allAfterLast = true;
  Run(
      [&](HWND d) {
        ClickItem(d, 0, false);
        removeAfterClick = IsWindowEnabled(GetDlgItem(d, kBreakpointsRemove));
        Press(d, kBreakpointsRemove);
        removeAfterRemove = IsWindowEnabled(GetDlgItem(d, kBreakpointsRemove));
        ClickItem(d, 0, false);
        Press(d, kBreakpointsRemove);
        ClickItem(d, 0, false);
        Press(d, kBreakpointsRemove);
        allAfterLast = IsWindowEnabled(GetDlgItem(d, kBreakpointsRemoveAll));
      },
      IDOK);
  EXPECT_TRUE(removeAfterClick);
  EXPECT_FALSE(removeAfterRemove);
  EXPECT_FALSE(allAfterLast);
  EXPECT_EQ(Markers(), "  ");
  EXPECT_EQ(Entries(), "1:3:1: ") << "the script without a text keeps its breakpoint";
}

TEST_F(BreakpointsDialogTest, CheckSyntaxStepsThroughTheTypedCondition) {
  // Queued before Run queues the outer dialog's answer though it is used later, from inside that
  // dialog; the template id tells the two apart.
  platform::QueueDialogAnswer({kParsedExpressionDialog, IDOK, {}, {}, {kParsedNext}});
  Run(
      [](HWND d) {
        Type(d, kBreakpointsCondition, "Hero::pos.x[3] >= 1.5; v[2 == 1");
        Press(d, kBreakpointsCheckSyntax);
      },
      IDOK);
  // One press of Next moves to the second term, "v[2 == 1", whose operator is still read although
  // its bracket is not closed.
  EXPECT_EQ(EndText(kParsedExpressionDialog, kParsedOperator), "==");
  EXPECT_EQ(EndText(kParsedExpressionDialog, kParsedError), "Missing closing bracket");
  // Checking the syntax does not guard OK: the faulty condition is stored with the first
  // breakpoint exactly as typed.
  EXPECT_EQ(Entries(), "0:2:1:Hero::pos.x[3] >= 1.5; v[2 == 1 0:4:0: 1:3:1: ");
}

// The Parsed Expression dialog after the buttons pressed.
struct ParsedCase {
  std::vector<int32_t> clicks;
  const char *instance, *variable, *op, *value, *index, *error;
};

TEST_F(DialogsTest, ParsedExpressionStepsThroughTheTerms) {
  // The text has two terms. "Hero::pos.x[3] >= 1.5" splits into all its parts. "v[2 == 1" gives an
  // empty variable and index -1 with the error. Further presses of Next stay past the end, on
  // placeholders without an error, and First returns to the first term.
  const ParsedCase cases[] = {
      {{}, "Hero", "pos.x", ">=", "1.5", "3", "<No Error>"},
      {{kParsedNext}, "<no instance>", "", "==", "1", "-1", "Missing closing bracket"},
      {{kParsedNext, kParsedNext},
       "<no instance>",
       "<no variable>",
       "<no operator>",
       "<no value>",
       "-1",
       "<No Error>"},
      {{kParsedNext, kParsedNext, kParsedNext},
       "<no instance>",
       "<no variable>",
       "<no operator>",
       "<no value>",
       "-1",
       "<No Error>"},
      {{kParsedNext, kParsedNext, kParsedFirst}, "Hero", "pos.x", ">=", "1.5", "3", "<No Error>"},
  };
  for (const ParsedCase& c : cases) {
    SCOPED_TRACE(c.clicks.size());
    // A fresh parser and dialog for each case, so none begins where the one before it stopped.
    ConditionParser parser;
    CParsedExpressionDialog dialog;
    dialog.text = "Hero::pos.x[3] >= 1.5; v[2 == 1";
    dialog.parser = &parser;
    platform::QueueDialogAnswer({kParsedExpressionDialog, IDOK, {}, {}, c.clicks});
    EXPECT_EQ(dialog.DoModal(0), IDOK);
    EXPECT_EQ(EndText(kParsedExpressionDialog, kParsedInstance), c.instance);
    EXPECT_EQ(EndText(kParsedExpressionDialog, kParsedVariable), c.variable);
    EXPECT_EQ(EndText(kParsedExpressionDialog, kParsedOperator), c.op);
    EXPECT_EQ(EndText(kParsedExpressionDialog, kParsedValue), c.value);
    EXPECT_EQ(EndText(kParsedExpressionDialog, kParsedIndex), c.index);
    EXPECT_EQ(EndText(kParsedExpressionDialog, kParsedError), c.error);
  }
  ConditionParser parser;
  CParsedExpressionDialog dialog;
  dialog.text = "Hero::pos.x[3] >= 1.5";
  dialog.parser = &parser;
  platform::QueueDialogAnswer(
      {kParsedExpressionDialog, IDOK, {}, {}, {}, [](HWND d) { Picture(d, "parsed_expression"); }});
  dialog.DoModal(0);
  EXPECT_EQ(platform::DialogsShown().back().caption, "Parsed Expression");
}

TEST_F(DialogsTest, PropertiesBrowseForPageAndFolder) {
  const fs::path root = fs::temp_directory_path() / "rarir-dialogs-root";
  // A run that broke off may have left the folder behind.
  fs::remove_all(root);
  fs::create_directories(root / "web");
  std::ofstream(root / "top.ksc") << "x\n";
  std::ofstream(root / "web" / "page.html") << "<html></html>\n";
  // Makes Q:\web\page.html name the file web/page.html under the temporary folder.
  platform::SetDriveFolder('Q', root.c_str());

  CDocPropertiesDialog dialog;
  dialog.pageText = "old.html";
  dialog.folderText = "Q:\\old";
  // The two file dialogs take their answers in the order the Browse buttons are pressed: the page
  // first, then the folder.
  platform::QueueFileDialogAnswer({true, "Q:\\web\\page.html"});
  platform::QueueFileDialogAnswer({true, "Q:\\top.ksc"});
  platform::QueueDialogAnswer(
      {kPropertiesDialog, IDOK, {}, {}, {kPropertiesBrowsePage, kPropertiesBrowseFolder}, [](HWND d) {
         Picture(d, "document_properties");
       }});
  EXPECT_EQ(dialog.DoModal(0), IDOK);
  EXPECT_EQ(dialog.pageText, "Q:\\web\\page.html");
  EXPECT_EQ(dialog.folderText, "Q:") << "a file in a drive's root gives the drive";

  const auto& files = platform::FileDialogsShown();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].title, "Find html file to invoke");
  EXPECT_EQ(files[0].initialName, "*.htm;*.html");
  EXPECT_EQ(files[0].defaultExtension, "htm");
  EXPECT_EQ(files[0].filters, (std::vector<std::pair<std::string, std::string>>{
                                  {"HTML files", "*.htm;*.html"}, {"All files", "*.*"}}));
  EXPECT_EQ(files[1].title, "Select any KemraScript file in default folder");
  EXPECT_EQ(files[1].initialName, "*.ksc");
  EXPECT_EQ(files[1].defaultExtension, "ksc");
  EXPECT_EQ(files[1].filters, (std::vector<std::pair<std::string, std::string>>{
                                  {"KemraScript files", "*.ksc;*.tav"}, {"All files (*.*)", "*.*"}}));
  for (const auto& f : files) EXPECT_TRUE(f.flags & OFN_FILEMUSTEXIST);

  // Cancelled browsing and Cancel keep the texts.
  platform::QueueFileDialogAnswer({false, ""});
  // The same dialog object is opened again, so its fields still hold the first run's results. The
  // typed page must not replace them after Cancel, nor may the cancelled browsing change the
  // folder.
  platform::QueueDialogAnswer(
      {kPropertiesDialog, IDCANCEL, {}, {{kPropertiesPageItem, "typed.html"}}, {kPropertiesBrowseFolder}});
  EXPECT_EQ(dialog.DoModal(0), IDCANCEL);
  EXPECT_EQ(dialog.pageText, "Q:\\web\\page.html");
  EXPECT_EQ(dialog.folderText, "Q:");
  EXPECT_EQ(platform::DialogsShown().back().caption, "Rarir Document Properties");

  platform::SetDriveFolder('Q', nullptr);
  fs::remove_all(root);
}

TEST(DocPropertiesFolder, IsThePathUpToItsLastBackslash) {
  // The path is cut only at a last backslash that is not its first character: "\\a.ksc" with two
  // leading backslashes is cut at index 1 and leaves one, while with a single one, at index 0, it
  // stays whole, as does a bare file name.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\a.ksc", "C:"}, {"C:\\dir\\sub\\a.ksc", "C:\\dir\\sub"},
      {"a.ksc", "a.ksc"},  {"\\a.ksc", "\\a.ksc"},
      {"\\\\a.ksc", "\\"}, {"", ""},
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(CDocPropertiesDialog::FolderOf(path), folder) << path;
}

TEST_F(DialogsTest, AboutShowsTheVersion) {
  platform::QueueDialogAnswer({kAboutDialog, IDOK, {}, {}, {}, [](HWND d) { Picture(d, "about"); }});
  DebuggerAboutDialog about;
  EXPECT_EQ(about.DoModal(0), IDOK);
  EXPECT_EQ(about.versionText, "Version 5.0.1.3749 Build Aug  1 2001 08:13:06");
  // The field alone would not show that the text reached the dialog, so the control's text at
  // closing is compared with it.
  EXPECT_EQ(EndText(kAboutDialog, kAboutVersionItem), about.versionText);
  EXPECT_EQ(platform::DialogsShown().back().caption, "About KemraRarir");
}

}  // namespace rarir_dialogs_test
