// The Editor dialog over the component's option word.
#include "editor/EditorOptionsDialog.h"

#include "editor/ColorsDialog.h"
#include "editor/component/SourceViewMfc.h"
#include "platform/win/Buttons.h"
#include "platform/win/DefDlgProc.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Resources.h"

namespace {

// The check boxes and the option bits they show.
struct OptionBox {
  int32_t item;
  uint32_t bit;
};
// Both directions of the dialog run over this table, so a new option needs only a row here and its
// check box in the template.
constexpr OptionBox kBoxes[] = {{kOptionSpacesForTabs, kSourceOptSpacesForTabs},
                                {kOptionAutoIndent, kSourceOptAutoIndent},
                                {kOptionPrintLineNumbers, kSourceOptPrintLineNumbers}};

}  // namespace

intptr_t CEditorOptionsDialog::DoModal(HWND owner) {
  return DialogBoxParamA(0, MAKEINTRESOURCEA(kEditorOptionsDialog), owner, Proc,
                         reinterpret_cast<LPARAM>(this));
}

// Returns 1 for what it has handled and 0 to leave the message to the dialog manager.
intptr_t CEditorOptionsDialog::Proc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Keeps the object passed by DoModal with the window, as this static procedure has no other
    // way to reach m_app on OK.
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    for (const OptionBox& box : kBoxes)
      CheckDlgButton(dialog, box.item,
                     (CSourceViewMfc::Options() & box.bit) != 0 ? BST_CHECKED : BST_UNCHECKED);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  const auto id = static_cast<int32_t>(wParam & 0xFFFF);
  if (id == IDOK) {
    auto* self = reinterpret_cast<CEditorOptionsDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    // A reference to the component's one option word, so the changes below take effect at once.
    // Only the bits in kBoxes are touched; the others keep their values.
    uint32_t& options = CSourceViewMfc::Options();
    for (const OptionBox& box : kBoxes) {
      if (IsDlgButtonChecked(dialog, box.item) == BST_CHECKED)
        options |= box.bit;
      else
        options &= ~box.bit;
    }
    // Comes after the loop so that the views are redrawn with the new options.
    if (self != nullptr) RedrawAllViews(self->m_app);
    EndDialog(dialog, IDOK);
    return 1;
  }
  if (id == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return 1;
  }
  return 0;
}
