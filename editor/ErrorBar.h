// The error bar: a dialog bar (template 138) docked at the bottom of the
// main frame, holding one list control (id 1028) whose items are the
// compiler's message lines, one item a line. It fills the bar and follows
// its size; the list shows its selection always and scrolls sideways.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mfc/DialogBar.h"

// The bar's template and control-bar id, and its list.
constexpr UINT kErrorBarId = 138;
constexpr UINT kErrorListId = 1028;

class CErrorBar : public CDialogBar {
  DECLARE_DYNAMIC(CErrorBar)
 public:
  CErrorBar() = default;

  // The bar from template 138 at the bottom of the frame (CBRS_BOTTOM,
  // CBRS_FLYBY, id 138) with its list; FALSE when either cannot be made.
  BOOL Create(CWnd* pParentWnd);

  // Deletes every item.
  void ClearMessages();
  // Appends the text without its trailing white space (the compiler ends
  // each message with "\n") as the last item.
  void AddMessage(const char* text);
  // The file's lines as the items (item data: the line's index), read as
  // text (a line ends at "\n", a "\r" before it is dropped); the list stays
  // empty when the path names no regular file or it cannot be read.
  void LoadMessages(const char* path);
  // The first selected item, or -1.
  int32_t GetSelectedMessage() const;
  int32_t GetMessageCount() const;
  std::string GetMessageText(int32_t index) const;
  // Selects the item alone.
  void SelectMessage(int32_t index);

  HWND GetList() const { return m_list; }

 protected:
  afx_msg void OnSize(UINT nType, int32_t cx, int32_t cy);
  // A double click on an item goes to the line its message names.
  afx_msg void OnDoubleClick(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  // Inserts an item at the end with its data.
  void Append(const std::string& text, LPARAM data);
  HWND m_list = 0;
};
