// The error bar and its message list.
#include "editor/ErrorBar.h"

#include <algorithm>
#include <vector>

#include "editor/Compile.h"
#include "editor/SrceditApp.h"
#include "platform/win/CrtFiles.h"
#include "platform/win/Cursors.h"
#include "platform/win/Files.h"
#include "platform/win/ListView.h"

IMPLEMENT_DYNAMIC(CErrorBar, CDialogBar)

BEGIN_MESSAGE_MAP(CErrorBar, CDialogBar)
ON_WM_SIZE()
ON_NOTIFY(NM_DBLCLK, kErrorListId, OnDoubleClick)
END_MESSAGE_MAP()

namespace {

// The list's one column: an empty title, 1000 pixels wide.
constexpr int32_t kColumnWidth = 1000;
// The list: report view without a column header, the selection always
// shown, a horizontal scroll bar.
constexpr DWORD kListStyle =
    WS_CHILD | WS_VISIBLE | WS_HSCROLL | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS;

// Plain comparisons, independent of the C locale; a negative char is simply not white space, where
// std::isspace would need an unsigned value.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

BOOL CErrorBar::Create(CWnd* pParentWnd) {
  // Shown from the start, as its template is.
  if (!CDialogBar::Create(pParentWnd, kErrorBarId, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM | CBRS_FLYBY,
                          kErrorBarId))
    return FALSE;
  // The list view class has to be registered before CreateWindowExA can make a window of it.
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  CRect client;
  GetClientRect(client);
  m_list = CreateWindowExA(0, WC_LISTVIEWA, "", kListStyle, 0, 0, client.Width(), client.Height(), m_hWnd,
                           static_cast<HMENU>(kErrorListId), 0, nullptr);
  if (!m_list) return FALSE;
  char title[1] = "";
  // A report view shows its items in columns, so without this one the messages would not appear.
  LVCOLUMNA column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  column.fmt = LVCFMT_LEFT;
  column.cx = kColumnWidth;
  column.pszText = title;
  ::SendMessageA(m_list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  return TRUE;
}

void CErrorBar::OnSize(UINT nType, int32_t cx, int32_t cy) {
  CDialogBar::OnSize(nType, cx, cy);
  // A size message can arrive while the bar is being created, before the list exists.
  if (m_list) ::MoveWindow(m_list, 0, 0, cx, cy, TRUE);
}

void CErrorBar::ClearMessages() {
  if (m_list) ::SendMessageA(m_list, LVM_DELETEALLITEMS, 0, 0);
}

// The callers make sure that m_list exists. The item count serves as the index, which puts the
// item after the last one. The const_cast is sound because an insertion only reads the text.
void CErrorBar::Append(const std::string& text, LPARAM data) {
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = GetMessageCount();
  item.pszText = const_cast<char*>(text.c_str());
  item.lParam = data;
  ::SendMessageA(m_list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void CErrorBar::AddMessage(const char* text) {
  if (!m_list || !text) return;
  std::string line = text;
  while (!line.empty() && IsSpace(line.back())) line.pop_back();
  ::SendMessageA(m_list, WM_SETREDRAW, FALSE, 0);
  // The count is taken before the insertion, so the item data is the new item's own index.
  Append(line, GetMessageCount());
  ::SendMessageA(m_list, WM_SETREDRAW, TRUE, 0);
}

void CErrorBar::LoadMessages(const char* path) {
  if (!m_list) return;
  const HCURSOR before = SetCursor(LoadCursorA(0, IDC_WAIT));
  ::SendMessageA(m_list, WM_SETREDRAW, FALSE, 0);
  ClearMessages();
  // Only a regular file is read: a FIFO's opening would wait for a writer.
  platform::FileStamp stamp;
  const CRTFILE file = path && platform::GetFileStamp(path, &stamp) ? CrtOpen(path, "r") : 0;
  if (file) {
    std::string line;
    int32_t index = 0;
    // Ends one line: it becomes an item even when empty, and line is emptied for the next. The
    // list was cleared above, so index matches the item's position.
    const auto flush = [&] {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Append(line, index++);
      line.clear();
    };
    std::vector<char> chunk(65536);
    // Set while characters have come in since the last "\n", so a last line without one is still
    // added, and a final "\n" adds no extra item: "a\nb" gives two items, "a\n" gives one. As line
    // lives outside the chunk loop, a line split between two reads is joined.
    bool pending = false;
    for (;;) {
      const uint32_t got = CrtRead(chunk.data(), static_cast<uint32_t>(chunk.size()), file);
      if (got == 0) break;
      for (uint32_t i = 0; i < got; ++i) {
        if (chunk[i] == '\n') {
          flush();
          pending = false;
        } else {
          line += chunk[i];
          pending = true;
        }
      }
    }
    if (pending) flush();
    CrtClose(file);
  }
  ::SendMessageA(m_list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(m_list, nullptr, TRUE);
  ::UpdateWindow(m_list);
  SetCursor(before);
}

int32_t CErrorBar::GetSelectedMessage() const {
  if (!m_list) return -1;
  // A start of -1 makes the search begin at the first item; the control answers -1 when none is
  // selected.
  return static_cast<int32_t>(
      ::SendMessageA(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Without a list the count is 0, which makes GoToNextError and GoToPreviousError return at once.
int32_t CErrorBar::GetMessageCount() const {
  return m_list ? static_cast<int32_t>(::SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

std::string CErrorBar::GetMessageText(int32_t index) const {
  if (!m_list || index < 0 || index >= GetMessageCount()) return std::string();
  std::vector<char> text(4096);
  for (;;) {
    LVITEMA item{};
    item.iSubItem = 0;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int32_t>(text.size());
    const auto copied =
        static_cast<size_t>(::SendMessageA(m_list, LVM_GETITEMTEXTA, index, reinterpret_cast<LPARAM>(&item)));
    // The control returns the length without the terminator and cuts what does not fit. A full
    // buffer may therefore hold a cut text: 4094 characters are accepted at first, while 4095 lead
    // to another try with 8192 bytes.
    if (copied + 1 < text.size()) return std::string(text.data(), copied);
    text.resize(text.size() * 2);
  }
}

void CErrorBar::SelectMessage(int32_t index) {
  if (!m_list) return;
  // The list allows several selected items, so the old selection has to be cleared first. Index -1
  // addresses every item, and a zero state under the LVIS_SELECTED mask removes just that state.
  LVITEMA clear{};
  clear.stateMask = LVIS_SELECTED;
  ::SendMessageA(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
  LVITEMA select{};
  select.state = LVIS_SELECTED;
  select.stateMask = LVIS_SELECTED;
  ::SendMessageA(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&select));
}

void CErrorBar::OnDoubleClick(NMHDR* header, LRESULT* result) {
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(header);
  // iItem is -1 when the double click hits no item. A line that is no compiler message does
  // nothing, as GoToError rejects it.
  if (activate && activate->iItem >= 0) GoToError(TheSrceditApp(), GetMessageText(activate->iItem).c_str());
  if (result) *result = 0;
}
