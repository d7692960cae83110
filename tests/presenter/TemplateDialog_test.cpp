// A dialog from a template that no test answers, shown while the presenter
// runs, waits for a person: xdotool, as the person, finds its desktop
// window, looks at it and answers it with the dialog keys, while the owner
// waits disabled. A dialog a test answers is answered at once, as without
// the presenter. A question of two lines shows both. Run by with-display.sh
// under xvfb-run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/Presenter.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Resources.h"
#include "platform/win/Statics.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"
#include "presenter/DisplayTools.h"
#include "support/PngReader.h"

namespace {

namespace fs = std::filesystem;
using displaytest::RunTool;

// TemplateDialog_test.krc's dialog: a line of text, the name edit (8), and
// Yes (the default), No and Cancel.
constexpr int32_t kSaveChangesDialog = 400;
constexpr int32_t kNameItem = 8;
constexpr int32_t kYes = 6, kNo = 7;

HWND g_owner = 0;
bool g_ownerEnabledAtAnswer = true;

intptr_t SaveChangesProc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return 1;
  const int32_t id = static_cast<int32_t>(wParam & 0xFFFF);
  if (message == WM_COMMAND && (id == kYes || id == kNo || id == IDCANCEL)) {
    g_ownerEnabledAtAnswer = IsWindowEnabled(g_owner) != 0;
    EndDialog(dialog, id);
  }
  return 0;
}

// TemplateDialog_test.krc's Locate File prompt: its question (1000) is set
// as it starts, where it lies on the screen and its font's line height are
// kept, and Find (1) or Escape ends it.
constexpr int32_t kLocateDialog = 401;
constexpr int32_t kQuestionItem = 1000;
constexpr const char* kLocateName = "K:\\proj\\pics\\brick001.bmp";
RECT g_questionPlace{};
int32_t g_questionLine = 0;

intptr_t LocateProc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    const HWND question = GetDlgItem(dialog, kQuestionItem);
    SetWindowTextA(question, (std::string("Can't find material\r\n") + kLocateName).c_str());
    GetWindowRect(question, &g_questionPlace);
    const HDC dc = GetDC(question);
    SelectObject(dc, static_cast<HGDIOBJ>(SendMessageA(question, WM_GETFONT, 0, 0)));
    TEXTMETRICA m{};
    GetTextMetricsA(dc, &m);
    g_questionLine = m.tmHeight;
    ReleaseDC(question, dc);
    return 1;
  }
  const int32_t id = static_cast<int32_t>(wParam & 0xFFFF);
  if (message == WM_COMMAND && (id == IDOK || id == IDCANCEL)) EndDialog(dialog, id);
  return 0;
}

class TemplateDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform::StartPresenter(); }
  static void TearDownTestSuite() { platform::StopPresenter(); }

  void SetUp() override {
    ASSERT_TRUE(platform::PresenterRunning()) << platform::PresenterError();
    scratch = fs::temp_directory_path() / ("kemra-template-dialog-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    g_owner = CreateWindowExA(0, "STATIC", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 500, 400, 0,
                              0, 0, nullptr);
    ASSERT_NE(g_owner, 0u);
    platform::PresenterTurn();
    platform::ClearDialogs();
  }
  void TearDown() override {
    DestroyWindow(g_owner);
    platform::PresenterTurn();
    fs::remove_all(scratch);
  }

  // Runs the dialog while the person, on a thread of their own, waits for
  // its desktop window (its title matching `title`), puts the mouse on its
  // caption, takes its picture (when `picture` is given) and gives the
  // keys; the dialog's answer.
  intptr_t AnswerAsPerson(const std::vector<std::string>& keys, PngImage* picture = nullptr,
                          int32_t dialogId = kSaveChangesDialog, const char* title = "^Save changes\\?$",
                          DLGPROC proc = SaveChangesProc) {
    std::thread person([&] {
      const std::string window = displaytest::FindDesktopWindow(title, scratch, 20);
      if (window.empty()) return;
      RunTool({"xdotool", "mousemove", "--window", window, "40", "8"});
      if (picture) {
        const fs::path shot = scratch / "dialog.png";
        RunTool({"import", "-window", window, "PNG24:" + shot.string()});
        ReadPng(shot.string(), picture);
      }
      for (const std::string& key : keys) {
        if (key.rfind("type:", 0) == 0)
          RunTool({"xdotool", "type", "--delay", "20", key.substr(5)});
        else
          RunTool({"xdotool", "key", key});
      }
    });
    const intptr_t answer = DialogBoxParamA(0, MAKEINTRESOURCEA(dialogId), g_owner, proc, 0);
    person.join();
    return answer;
  }

  fs::path scratch;
};

TEST_F(TemplateDialogTest, APersonAnswersWithTheDialogKeys) {
  struct Case {
    std::vector<std::string> keys;
    intptr_t answer;
    const char* name;  // the name edit's text as the dialog ended
  };
  // The focus starts in the name edit, its text selected: Enter presses
  // the default button, Tab moves on to Yes, then No.
  const Case cases[] = {
      {{"Return"}, kYes, "road"},
      {{"Tab", "Tab", "Return"}, kNo, "road"},
      {{"Escape"}, IDCANCEL, "road"},
      {{"type:renamed", "Return"}, kYes, "renamed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.front());
    g_ownerEnabledAtAnswer = true;
    EXPECT_EQ(AnswerAsPerson(c.keys), c.answer);
    EXPECT_FALSE(g_ownerEnabledAtAnswer);
    EXPECT_TRUE(IsWindowEnabled(g_owner));
    ASSERT_FALSE(platform::DialogsShown().empty());
    const platform::DialogShown& shown = platform::DialogsShown().back();
    EXPECT_EQ(shown.result, c.answer);
    for (const platform::DialogItemShown& item : shown.items)
      if (item.id == kNameItem) EXPECT_EQ(item.endText, c.name);
  }
}

// The dialog a person sees: laid out in pixels of its font's dialog units
// (wider than the template's 180 units), centred on its owner, drawn on the
// face colour (most of its pixels) with its text dark below the caption.
TEST_F(TemplateDialogTest, APersonSeesTheDialogCentredOnItsOwner) {
  PngImage picture;
  EXPECT_EQ(AnswerAsPerson({"Return"}, &picture), kYes);
  const RECT frame = platform::DialogsShown().back().frame;
  ASSERT_EQ(picture.width, frame.right - frame.left);
  ASSERT_EQ(picture.height, frame.bottom - frame.top);
  EXPECT_GT(frame.right - frame.left, 180);
  RECT owner{};
  GetWindowRect(g_owner, &owner);
  EXPECT_LE(std::abs((frame.left + frame.right) - (owner.left + owner.right)), 1);
  EXPECT_LE(std::abs((frame.top + frame.bottom) - (owner.top + owner.bottom)), 1);
  const uint32_t face = GetSysColor(COLOR_BTNFACE);  // 0x00BBGGRR
  int faced = 0, dark = 0;
  for (int32_t y = 0; y < picture.height; ++y)
    for (int32_t x = 0; x < picture.width; ++x) {
      const uint8_t* p = &picture.rgb[3 * (static_cast<size_t>(y) * picture.width + x)];
      if (p[0] == (face & 0xFF) && p[1] == ((face >> 8) & 0xFF) && p[2] == ((face >> 16) & 0xFF)) ++faced;
      if (y >= 24 && y < picture.height / 2 && x < picture.width / 2 && p[0] < 64 && p[1] < 64 && p[2] < 64)
        ++dark;
    }
  EXPECT_GT(faced, picture.width * picture.height / 2);
  EXPECT_GT(dark, 20);
}

// The Locate File prompt's question as a person sees it: the material's
// file name on the second line of the question, under its first, and
// nothing below them.
TEST_F(TemplateDialogTest, APersonSeesBothLinesOfTheLocateFileQuestion) {
  PngImage picture;
  EXPECT_EQ(AnswerAsPerson({"Return"}, &picture, kLocateDialog, "^Locate File$", LocateProc), IDOK);
  const RECT frame = platform::DialogsShown().back().frame;
  ASSERT_EQ(picture.width, frame.right - frame.left);
  ASSERT_EQ(picture.height, frame.bottom - frame.top);
  ASSERT_GT(g_questionLine, 0);
  const RECT q = g_questionPlace;
  ASSERT_GE(q.bottom - q.top, 3 * g_questionLine);
  // The dark pixels of each band of the question, a line's height each.
  auto darkIn = [&](int32_t top, int32_t bottom) {
    int dark = 0;
    for (int32_t y = q.top + top; y < q.top + bottom; ++y)
      for (int32_t x = q.left; x < q.right; ++x) {
        const int32_t px = x - frame.left, py = y - frame.top;
        if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) continue;
        const uint8_t* p = &picture.rgb[3 * (static_cast<size_t>(py) * picture.width + px)];
        dark += p[0] < 64 && p[1] < 64 && p[2] < 64;
      }
    return dark;
  };
  EXPECT_GT(darkIn(0, g_questionLine), 20);
  EXPECT_GT(darkIn(g_questionLine, 2 * g_questionLine), 20);
  EXPECT_EQ(darkIn(2 * g_questionLine, q.bottom - q.top), 0);
  if (const char* folder = std::getenv("KEMRA_PNG_DIR")) {
    std::error_code ignored;
    fs::copy_file(scratch / "dialog.png", fs::path(folder) / "locate_file_presented.png",
                  fs::copy_options::overwrite_existing, ignored);
  }
}

// A test's answer is taken at once, the presenter running or not: the
// dialog keeps its template's place and size and nobody is waited for.
TEST_F(TemplateDialogTest, ATestsAnswerIsTakenWithoutAPerson) {
  platform::QueueDialogAnswer({kSaveChangesDialog, kNo, {}});
  EXPECT_EQ(DialogBoxParamA(0, MAKEINTRESOURCEA(kSaveChangesDialog), g_owner, SaveChangesProc, 0), kNo);
  const RECT frame = platform::DialogsShown().back().frame;
  EXPECT_EQ(frame.right - frame.left, 180);
  EXPECT_EQ(frame.bottom - frame.top, 70);
}

}  // namespace
