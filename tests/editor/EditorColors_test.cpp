// The Options menu: the Colors dialog over the colour table (stored in the
// settings, read back at the next start) and the Editor dialog's option
// bits, which last until the program ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor/ColorTable.h"
#include "editor/ColorsDialog.h"
#include "editor/EditorOptionsDialog.h"
#include "editor/SrceditDoc.h"
#include "platform/win/Buttons.h"
#include "platform/win/ComboBox.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Gdi.h"
#include "platform/win/ListBox.h"
#include "platform/win/Registry.h"
#include "support/FileTestHost.h"
#include "tests/editor/EditorProgram.h"

namespace {

class EditorOptions : public EditorProgram {
 protected:
  void SetUp() override {
    settings_ = NewTempFolder("editor-settings-");
    platform::SetSettingsFolder(settings_.c_str());
    EditorProgram::SetUp();
    // What other tests' dialogs left is not this test's.
    platform::ClearDialogs();
    platform::ClearColorDialogs();
    NewProcess();
  }
  void TearDown() override {
    EditorProgram::TearDown();
    platform::ClearDialogs();
    platform::ClearColorDialogs();
    SetWindowBackground(kSystemWindowColour);
    platform::SetSettingsFolder(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(settings_, ignored);
  }
  // The component's process-wide state as a new process has it.
  static void NewProcess() {
    CSourceViewMfc::ResetColourTable();
    CSourceViewMfc::Options() = 0;
    SetWindowBackground(kSystemWindowColour);
  }
  // The program ended and started again on the same settings.
  BOOL Restart(const std::string& commandLine = "") {
    EditorProgram::TearDown();
    NewProcess();
    return Start(commandLine);
  }
  void Command(UINT id) {
    SendMessageA(Frame()->m_hWnd, WM_COMMAND, id, 0);
    Pump();
  }
  // An entry of a list or combo chosen as a user would: selected, and the
  // dialog told.
  static void Pick(HWND dialog, int32_t item, int32_t index) {
    const bool list = item == kColorsItemList;
    SendMessageA(GetDlgItem(dialog, item), list ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    const uint16_t code = list ? LBN_SELCHANGE : CBN_SELCHANGE;
    SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(item) | (static_cast<WPARAM>(code) << 16),
                 static_cast<LPARAM>(GetDlgItem(dialog, item)));
  }
  static void QueueColour(COLORREF colour) { platform::QueueColorDialogAnswer({true, colour, false, {}}); }
  // The token class and resolved screen colour of the first token of a line.
  static COLORREF TokenColour(CSrceditDoc& doc, int32_t line, int32_t* tokenClass) {
    const std::string text = doc.GetLine(line);
    uint16_t state = line > 0 ? doc.GetLineState(line - 1) : 0;
    int32_t end = 0;
    *tokenClass = doc.GetLanguage()->GetToken(text.data(), static_cast<int32_t>(text.size()), 0, state, end);
    return CSourceViewMfc::ForeColour(*tokenClass);
  }
  CSrceditDoc* ActiveDocument() { return static_cast<CSrceditDoc*>(Frame()->GetActiveDocument()); }

  std::filesystem::path settings_;
};

TEST_F(EditorOptions, AFirstStartShowsEngineTypesRedAndHtmlTagsBlue) {
  const std::string script = MakeFile("a.ksc", "Geometry g;\r\n");
  const std::string page = MakeFile("a.html", "<p>text\r\n");
  ASSERT_TRUE(Start("\"" + script + "\""));
  int32_t tokenClass = 0;
  EXPECT_EQ(TokenColour(*ActiveDocument(), 0, &tokenClass), 0x0000FFu);  // red
  EXPECT_EQ(tokenClass, kTokenClassEngineType);
  ASSERT_NE(app->OpenDocumentFile(page.c_str()), nullptr);
  Pump();
  EXPECT_EQ(TokenColour(*ActiveDocument(), 0, &tokenClass), 0xFF0000u);  // blue
  EXPECT_EQ(tokenClass, kTokenClassHtmlTag);
  // The other classes keep the component's defaults: a reserved word bold blue.
  EXPECT_EQ(CSourceViewMfc::ColourTable().size(), kEditorColourEntries);
  EXPECT_EQ(CSourceViewMfc::ForeColour(kTokenReserved), 0xFF0000u);
  EXPECT_EQ(CSourceViewMfc::FontStyle(kTokenReserved), kStyleBold);
}

TEST_F(EditorOptions, ColoursAppliedSurviveARestartAndCancelDropsChanges) {
  ASSERT_TRUE(Start());
  // "Kemra Builtin" green through the colour dialog and "HTML Tag" italic,
  // applied; then Cancel, which keeps what was applied.
  QueueColour(0x00AA00);
  platform::QueueDialogAnswer({kColorsDialog, IDCANCEL, {}, {}, {kColorsApply}, [](HWND dialog) {
                                 Pick(dialog, kColorsItemList, 10);
                                 Pick(dialog, kColorsForeCombo, kChoiceColour);
                                 Pick(dialog, kColorsItemList, 11);
                                 Pick(dialog, kColorsStyleCombo, kStyleItalic);
                               }});
  Command(kCmdColors);
  ASSERT_EQ(platform::DialogsShown().size(), 1u);
  EXPECT_EQ(platform::DialogsShown()[0].caption, "Colors");
  EXPECT_EQ(CSourceViewMfc::ForeColour(kTokenClassEngineType), 0x00AA00u);
  EXPECT_EQ(CSourceViewMfc::FontStyle(kTokenClassHtmlTag), kStyleItalic);
  // A change cancelled is dropped.
  QueueColour(0x123456);
  platform::QueueDialogAnswer({kColorsDialog, IDCANCEL, {}, {}, {}, [](HWND dialog) {
                                 Pick(dialog, kColorsItemList, 1);
                                 Pick(dialog, kColorsForeCombo, kChoiceColour);
                               }});
  Command(kCmdColors);
  EXPECT_EQ(CSourceViewMfc::ColourTable()[0].screen.fore, kSystemTextColour);
  // The settings hold the table: the next start reads it back.
  EXPECT_EQ(app->GetProfileInt(kTokenInfoSection, "ForeClr32", 0), 0x00AA00u);
  EXPECT_EQ(app->GetProfileInt(kTokenInfoSection, "ForeDef32", 0), 1u);
  EXPECT_EQ(app->GetProfileInt(kTokenInfoSection, "Style33", 0), 3u);
  EXPECT_EQ(app->GetProfileInt(kTokenInfoSection, "PrBackClr0", 0), 0xFFFFFFu);
  ASSERT_TRUE(Restart());
  EXPECT_EQ(CSourceViewMfc::ForeColour(kTokenClassEngineType), 0x00AA00u);
  EXPECT_EQ(CSourceViewMfc::FontStyle(kTokenClassHtmlTag), kStyleItalic);
  EXPECT_EQ(CSourceViewMfc::ForeColour(kTokenClassHtmlTag), kHtmlTagColour);
  EXPECT_EQ(CSourceViewMfc::ColourTable()[kTokenComment].screen.style, kStyleItalic);
  EXPECT_EQ(CSourceViewMfc::ColourTable()[0].print.back, 0xFFFFFFu);
}

TEST_F(EditorOptions, StoredValuesAreCheckedAsTheyLoad) {
  ASSERT_TRUE(Start());
  HKEY key = app->GetSectionKey(kTokenInfoSection);
  ASSERT_NE(key, 0u);
  const auto put = [&](const std::string& name, uint32_t value) {
    RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&value), sizeof value);
  };
  // 300 entries: at most 256 are read.
  for (int32_t entry = 0; entry < 300; ++entry) {
    const std::string n = std::to_string(entry);
    put("ForeDef" + n, 1);
    put("BackDef" + n, 0);
    put("StyleDef" + n, 0);
  }
  put("ForeClr5", 0x00AA00);
  put("ForeClr200", 0x00AA00);
  // Entry 3: a colour of text, entry 4 one out of range, entry 6 a flag of 2,
  // entry 7 style 9, entry 9 an unknown system colour: each keeps its default.
  RegSetValueExA(key, "ForeClr3", 0, REG_SZ, reinterpret_cast<const uint8_t*>("255"), 4);
  put("ForeClr4", 0x01000000);
  put("ForeDef6", 2);
  put("StyleDef7", 1);
  put("Style7", 9);
  put("ForeClr9", 0x800000FF);
  RegCloseKey(key);
  CSourceViewMfc::ResetColourTable();
  EXPECT_EQ(LoadColourTable(*app), kMaxStoredColourEntries);
  const auto& table = CSourceViewMfc::ColourTable();
  ASSERT_EQ(table.size(), kMaxStoredColourEntries);
  EXPECT_EQ(table[5].screen.fore, 0x00AA00u);
  EXPECT_EQ(table[3].screen.fore, 0x808000u);
  EXPECT_EQ(table[4].screen.fore, 0x008080u);
  EXPECT_TRUE(table[6].screen.foreSet);
  EXPECT_EQ(table[7].screen.style, kStyleItalic);
  EXPECT_EQ(table[9].screen.fore, 0x800080u);
  EXPECT_EQ(table[200].screen.fore, 0x00AA00u);
  // Entries stop at the first without its three flags.
  ASSERT_EQ(RegDeleteTreeA(app->GetAppRegistryKey(), kTokenInfoSection), ERROR_SUCCESS);
  key = app->GetSectionKey(kTokenInfoSection);
  for (int32_t entry = 0; entry < 3; ++entry) {
    const std::string n = std::to_string(entry);
    put("ForeDef" + n, 1);
    put("ForeClr" + n, 0x00AA00);
    put("BackDef" + n, 0);
    if (entry != 2) put("StyleDef" + n, 0);
  }
  RegCloseKey(key);
  CSourceViewMfc::ResetColourTable();
  EXPECT_EQ(LoadColourTable(*app), 2u);
}

TEST_F(EditorOptions, SystemWindowColourIsKeptAsTheSystemChoice) {
  ASSERT_TRUE(Start());
  // The window background a colour of its own, then the system's window colour.
  QueueColour(0x336699);
  platform::QueueDialogAnswer({kColorsDialog, IDOK, {}, {}, {}, [](HWND dialog) {
                                 Pick(dialog, kColorsItemList, 0);
                                 Pick(dialog, kColorsBackCombo, kChoiceColour);
                               }});
  Command(kCmdColors);
  EXPECT_EQ(GetWindowBackground(), 0x336699u);
  EXPECT_NE(GetWindowBackgroundBrush(), GetSysColorBrush(COLOR_WINDOW));
  platform::QueueDialogAnswer({kColorsDialog, IDOK, {}, {}, {}, [](HWND dialog) {
                                 Pick(dialog, kColorsItemList, 0);
                                 Pick(dialog, kColorsBackCombo, kChoiceSystemWindow);
                                 // The default text's background too.
                                 Pick(dialog, kColorsItemList, 1);
                                 Pick(dialog, kColorsBackCombo, kChoiceSystemWindow);
                               }});
  Command(kCmdColors);
  // The choice names the system colour, not its value today: the system's
  // own brush, and the colour looked up at each drawing.
  EXPECT_EQ(GetWindowBackground(), kSystemWindowColour);
  EXPECT_EQ(GetWindowBackgroundBrush(), GetSysColorBrush(COLOR_WINDOW));
  EXPECT_EQ(CSourceViewMfc::ColourTable()[0].screen.back, kSystemWindowColour);
  EXPECT_EQ(app->GetProfileInt(kTokenInfoSection, "BackClr0", 0), 0x80000005u);
  EXPECT_EQ(CSourceViewMfc::BackColour(0), GetSysColor(COLOR_WINDOW));
}

// The window background fills what no text covers: each line's row past
// its end and the rows past the last line; the text keeps the default
// text's background.
TEST_F(EditorOptions, TheViewPaintsTheChosenWindowBackground) {
  ASSERT_TRUE(Start("\"" + MakeFile("a.ksc", "int32 a;\r\nb") + "\""));
  QueueColour(0x336699);
  platform::QueueDialogAnswer({kColorsDialog, IDOK, {}, {}, {}, [](HWND dialog) {
                                 Pick(dialog, kColorsItemList, 0);
                                 Pick(dialog, kColorsBackCombo, kChoiceColour);
                               }});
  Command(kCmdColors);
  CView* view = Frame()->MDIGetActive()->GetActiveView();
  UpdateWindow(view->m_hWnd);
  HDC dc = GetDC(view->m_hWnd);
  platform::GdiBitmapView pixels{};
  ASSERT_TRUE(platform::GdiContextPixels(dc, &pixels));
  const auto at = [&](int32_t x, int32_t y) {
    return reinterpret_cast<const uint32_t*>(pixels.bits + static_cast<size_t>(y) * pixels.rowBytes)[x] &
           0xFFFFFF;
  };
  const auto* source = static_cast<CSourceViewMfc*>(view);
  const int32_t h = source->GetLineHeight(), w = source->GetCharWidth();
  const int32_t text = source->GetMarginWidth();
  const uint32_t chosen = 0x996633;  // 0x336699 as 0x00RRGGBB
  const uint32_t window = platform::GdiPixelTo32(platform::GdiPixelOf(GetSysColor(COLOR_WINDOW), 32), 32);
  EXPECT_EQ(at(text + 20 * w, h / 2), chosen);         // past "int32 a;"
  EXPECT_EQ(at(text + 2, 5 * h + h / 2), chosen);      // below the last line
  EXPECT_EQ(at(text + 5 * w + w / 2, h / 2), window);  // the blank between "int32" and "a"
  ReleaseDC(view->m_hWnd, dc);
}

TEST_F(EditorOptions, EditorOptionsLastUntilTheProgramEnds) {
  ASSERT_TRUE(Start());
  // Shown with the start's bits: "Spaces For Tabs" off, the others on.
  platform::QueueDialogAnswer({kEditorOptionsDialog, IDOK, {{kOptionAutoIndent, BST_UNCHECKED}}});
  Command(kCmdEditorOptions);
  ASSERT_EQ(platform::DialogsShown().size(), 1u);
  EXPECT_EQ(platform::DialogsShown()[0].caption, "Editor Options");
  EXPECT_EQ(CSourceViewMfc::Options() & 0x7F, 0x7Du & ~kSourceOptAutoIndent);
  // Cancel changes nothing.
  platform::QueueDialogAnswer({kEditorOptionsDialog, IDCANCEL, {{kOptionSpacesForTabs, BST_CHECKED}}});
  Command(kCmdEditorOptions);
  EXPECT_EQ(CSourceViewMfc::Options() & kSourceOptSpacesForTabs, 0u);
  ASSERT_TRUE(Restart());
  EXPECT_EQ(CSourceViewMfc::Options() & 0x7F, 0x7Du);
}

}  // namespace
