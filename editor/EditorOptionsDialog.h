// The Editor dialog (132): three of the component's option bits as check
// boxes. OK sets them and redraws every view; they last until the program
// ends (the option word is not stored).
#pragma once

#include <cstdint>

#include "platform/mfc/WinApp.h"

constexpr UINT kEditorOptionsDialog = 132;
constexpr int32_t kOptionSpacesForTabs = 1006;
constexpr int32_t kOptionAutoIndent = 1007;
constexpr int32_t kOptionPrintLineNumbers = 1008;

class CEditorOptionsDialog {
 public:
  explicit CEditorOptionsDialog(CWinApp& app) : m_app(app) {}
  intptr_t DoModal(HWND owner);

 private:
  static intptr_t Proc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam);
  CWinApp& m_app;
};
