// The Colors dialog and its working copy of the colour table.
#include "editor/ColorsDialog.h"

#include <string>

#include "editor/ColorTable.h"
#include "platform/mfc/DocTemplate.h"
#include "platform/mfc/Document.h"
#include "platform/mfc/View.h"
#include "platform/win/ComboBox.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/DefDlgProc.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ListBox.h"
#include "platform/win/Resources.h"

namespace {

// The lines of a string resource separated by "\n".
std::vector<std::string> Lines(UINT id) {
  std::string text;
  AfxLoadString(id, text);
  std::vector<std::string> lines;
  size_t begin = 0;
  for (;;) {
    const size_t nl = text.find('\n', begin);
    // There is always at least one line: an empty text gives one empty string, and a text ending
    // in "\n" gives an empty last one.
    lines.push_back(text.substr(begin, nl == std::string::npos ? std::string::npos : nl - begin));
    if (nl == std::string::npos) break;
    begin = nl + 1;
  }
  return lines;
}

std::string Text(UINT id) {
  std::string text;
  AfxLoadString(id, text);
  return text;
}

int32_t ChoiceOf(bool set, COLORREF colour) {
  // The result is used as a position in the colour combos, so the choice constants must match the
  // order in which Init adds their texts. A set system colour other than these two shows as the
  // custom choice.
  if (!set) return kChoiceDefault;
  if (colour == kSystemWindowColour) return kChoiceSystemWindow;
  if (colour == kSystemTextColour) return kChoiceSystemText;
  return kChoiceColour;
}

intptr_t Send(HWND dialog, int32_t item, uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageA(GetDlgItem(dialog, item), message, wParam, lParam);
}

}  // namespace

void RedrawAllViews(CWinApp& app) {
  // The colour table and the window background are shared by all views, so a change has to reach
  // the views of every document of every template.
  for (CDocTemplate* docTemplate : app.GetDocTemplates())
    for (POSITION pos = docTemplate->GetFirstDocPosition(); pos;) {
      CDocument* doc = docTemplate->GetNextDoc(pos);
      for (POSITION view = doc->GetFirstViewPosition(); view;) doc->GetNextView(view)->Invalidate();
    }
}

intptr_t CColorsDialog::DoModal(HWND owner) {
  // The object travels as the creation parameter and Proc stores it at WM_INITDIALOG. The call is
  // modal, so the object outlives the dialog.
  return DialogBoxParamA(0, MAKEINTRESOURCEA(kColorsDialog), owner, Proc, reinterpret_cast<LPARAM>(this));
}

CSourceColour::Look* CColorsDialog::ItemLook() {
  // Item 0 is the window background, which has no look. Callers take null to mean that
  // m_background is being edited.
  if (m_item <= 0 || m_item >= 13) return nullptr;
  const int32_t tokenClass = kItemClasses[m_item] < 0 ? 0 : kItemClasses[m_item];
  // Only the screen look is edited. The pointer leads into m_table and holds only until that table
  // is resized or replaced.
  return &m_table[static_cast<size_t>(tokenClass)].screen;
}

void CColorsDialog::Init(HWND dialog) {
  // Edits go to this copy, and nothing outside the dialog changes before Apply. The copy is
  // lengthened so that the editor's own token classes have entries to point at.
  m_table = CSourceViewMfc::ColourTable();
  if (m_table.size() < kEditorColourEntries) m_table.resize(kEditorColourEntries);
  m_background = GetWindowBackground();
  m_item = 0;
  for (const std::string& name : Lines(kStrColorItems))
    Send(dialog, kColorsItemList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  const std::string choices[] = {Text(kStrSystemWindowColor), Text(kStrSystemTextColor),
                                 Text(kStrDefaultColor), Text(kStrCustomColor)};
  for (int32_t combo : {kColorsForeCombo, kColorsBackCombo})
    for (const std::string& choice : choices)
      Send(dialog, combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.c_str()));
  for (const std::string& style : Lines(kStrFontStyles))
    Send(dialog, kColorsStyleCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(style.c_str()));
  // Selecting by message sends no LBN_SELCHANGE, so m_item is set by hand above and ShowItem is
  // called directly.
  Send(dialog, kColorsItemList, LB_SETCURSEL, 0);
  ShowItem(dialog);
}

void CColorsDialog::ShowItem(HWND dialog) {
  const CSourceColour::Look* look = ItemLook();
  EnableWindow(GetDlgItem(dialog, kColorsForeCombo), look != nullptr);
  EnableWindow(GetDlgItem(dialog, kColorsStyleCombo), look != nullptr);
  if (look == nullptr) {
    // Position -1 clears the combo's selection.
    Send(dialog, kColorsForeCombo, CB_SETCURSEL, static_cast<WPARAM>(-1));
    Send(dialog, kColorsStyleCombo, CB_SETCURSEL, static_cast<WPARAM>(-1));
    // The window background always has a colour, so it is passed as set and never shows as the
    // default choice.
    Send(dialog, kColorsBackCombo, CB_SETCURSEL, static_cast<WPARAM>(ChoiceOf(true, m_background)));
    return;
  }
  Send(dialog, kColorsForeCombo, CB_SETCURSEL, static_cast<WPARAM>(ChoiceOf(look->foreSet, look->fore)));
  Send(dialog, kColorsBackCombo, CB_SETCURSEL, static_cast<WPARAM>(ChoiceOf(look->backSet, look->back)));
  Send(dialog, kColorsStyleCombo, CB_SETCURSEL, static_cast<WPARAM>(look->styleSet ? look->style : 0));
}

void CColorsDialog::Choose(HWND dialog, int32_t combo) {
  const auto choice = static_cast<int32_t>(Send(dialog, combo, CB_GETCURSEL));
  CSourceColour::Look* look = ItemLook();
  if (combo == kColorsStyleCombo) {
    // The combo's position is itself the style value, so the list of style names must follow the
    // order of the style constants. No selection gives -1 and is ignored.
    if (look == nullptr || choice < 0 || choice > kStyleItalic) return;
    look->style = choice;
    look->styleSet = choice != kStyleDefault;
    return;
  }
  const bool fore = combo == kColorsForeCombo;
  if (look == nullptr && fore) return;
  // Starts from the current values, so a choice that changes only one of them keeps the other:
  // "Default" on a look clears the flag but leaves its colour stored.
  bool set = look == nullptr ? true : fore ? look->foreSet : look->backSet;
  COLORREF colour = look == nullptr ? m_background : fore ? look->fore : look->back;
  switch (choice) {
    case kChoiceSystemWindow:
      set = true;
      colour = kSystemWindowColour;
      break;
    case kChoiceSystemText:
      set = true;
      colour = kSystemTextColour;
      break;
    case kChoiceDefault:
      // The window background's default is the system window colour.
      set = look == nullptr;
      if (look == nullptr) colour = kSystemWindowColour;
      break;
    case kChoiceColour: {
      // Static, so the custom colours the user mixes in the chooser are still there the next time
      // it opens.
      static COLORREF custom[16] = {};
      CHOOSECOLORA record{sizeof(CHOOSECOLORA), dialog, 0, custom, CC_RGBINIT};
      // A system colour is an index and not an RGB value, so the chooser then starts at black, as
      // it does for an unset colour.
      record.rgbResult = set && (colour & kSourceSystemColour) == 0 ? colour : 0;
      if (!ChooseColorA(&record)) {
        // The combo already shows the custom choice when the chooser is cancelled; this puts it
        // back to the stored one.
        ShowItem(dialog);
        return;
      }
      set = true;
      // Keeps the 24 colour bits, the range IsColourValue accepts for a plain colour.
      colour = record.rgbResult & 0xFFFFFF;
      break;
    }
    default:
      return;
  }
  if (look == nullptr) {
    m_background = colour;
  } else if (fore) {
    look->foreSet = set;
    look->fore = colour;
  } else {
    look->backSet = set;
    look->back = colour;
  }
  // The shown choice can differ from the picked one: "Default" for the window background comes
  // back as the system window colour.
  ShowItem(dialog);
}

void CColorsDialog::Apply() {
  std::vector<CSourceColour>& table = CSourceViewMfc::ColourTable();
  // Copied rather than moved, because the dialog can stay open after Apply and goes on editing
  // m_table.
  table = m_table;
  SetWindowBackground(m_background);
  RedrawAllViews(m_app);
  // A style of "Default" is no style of the entry's own.
  for (CSourceColour& entry : table)
    for (CSourceColour::Look* look : {&entry.screen, &entry.print})
      if (look->style == kStyleDefault) look->styleSet = false;
  SaveColourTable(m_app);
}

intptr_t CColorsDialog::Proc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    reinterpret_cast<CColorsDialog*>(lParam)->Init(dialog);
    return 1;
  }
  auto* self = reinterpret_cast<CColorsDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
  // Messages can arrive before WM_INITDIALOG has stored the object; the pointer is still null then
  // and they get the default handling.
  if (message != WM_COMMAND || self == nullptr) return 0;
  // WM_COMMAND packs the control's id in the low word and its notification code in the high word.
  const auto id = static_cast<int32_t>(wParam & 0xFFFF);
  const auto code = static_cast<uint16_t>((wParam >> 16) & 0xFFFF);
  switch (id) {
    case kColorsItemList:
      if (code == LBN_SELCHANGE) {
        const auto item = static_cast<int32_t>(Send(dialog, kColorsItemList, LB_GETCURSEL));
        // LB_GETCURSEL answers -1 without a selection; the item shown before is then kept.
        if (item >= 0 && item < 13) self->m_item = item;
        self->ShowItem(dialog);
      }
      return 1;
    case kColorsForeCombo:
    case kColorsBackCombo:
    case kColorsStyleCombo:
      if (code == CBN_SELCHANGE) self->Choose(dialog, id);
      return 1;
    case kColorsApply:
      self->Apply();
      return 1;
    case IDOK:
      self->Apply();
      EndDialog(dialog, IDOK);
      return 1;
    case IDCANCEL:
      // Drops only the edits made since the last Apply; what was applied stays.
      EndDialog(dialog, IDCANCEL);
      return 1;
    default:
      return 0;
  }
}
