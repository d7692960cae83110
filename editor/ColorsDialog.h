// The Colors dialog (400): the foreground, background and font style of
// each token class the editor shows, and the views' window background. It
// edits a working copy of the colour table; OK and "&Apply" put it in use
// and store it, Cancel drops it.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/component/SourceViewMfc.h"
#include "platform/mfc/WinApp.h"

constexpr UINT kColorsDialog = 400;
constexpr int32_t kColorsItemList = 4000;
constexpr int32_t kColorsForeCombo = 4001;
constexpr int32_t kColorsBackCombo = 4003;
constexpr int32_t kColorsStyleCombo = 4005;
constexpr int32_t kColorsApply = 12321;
// The item list's names, the font styles and the colour combos' fixed entries.
constexpr UINT kStrColorItems = 400;
constexpr UINT kStrFontStyles = 401;
constexpr UINT kStrSystemWindowColor = 402;
constexpr UINT kStrSystemTextColor = 403;
constexpr UINT kStrDefaultColor = 404;
constexpr UINT kStrCustomColor = 405;

// The colour combos' entries: the two system colours, "Default" (unset)
// and a colour chosen through the colour dialog.
enum ColourChoice : int32_t {
  kChoiceSystemWindow = 0,
  kChoiceSystemText = 1,
  kChoiceDefault = 2,
  kChoiceColour = 3
};

class CColorsDialog {
 public:
  explicit CColorsDialog(CWinApp& app) : m_app(app) {}
  intptr_t DoModal(HWND owner);

  // The item list's token classes; -1 for the window background (item 0)
  // and the default text (item 1, entry 0).
  static constexpr int32_t kItemClasses[13] = {-1, -1, 3, 4, 5, 6, 7, 8, 9, 10, 32, 33, 34};

  // The working copy.
  std::vector<CSourceColour> m_table;
  COLORREF m_background = 0;
  int32_t m_item = 0;

  // Puts the working copy in use: the table, the window background, every
  // source view redrawn, the set flags brought in line, the table stored.
  void Apply();

 private:
  static intptr_t Proc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam);
  void Init(HWND dialog);
  void ShowItem(HWND dialog);
  void Choose(HWND dialog, int32_t combo);
  CSourceColour::Look* ItemLook();
  CWinApp& m_app;
};

// Redraws every view of every document of the application's templates.
void RedrawAllViews(CWinApp& app);
