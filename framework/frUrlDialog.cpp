// The "Set URL" dialog of the property editor's reference menu.
#include "framework/frUrlDialog.h"

#include <cstring>

#include "framework/frWidget.h"

namespace {
constexpr INT32 kUrlEditItem = 3;
}  // namespace

frUrlDialog::frUrlDialog(UINT32 dialogId) : frDialog(dialogId, TRUE, kWinHidden) {}

UINT32 frUrlDialog::GetTag() { return kTagFdrl; }

BOOL frUrlDialog::IsKindOf(UINT32 tag) { return tag == kTagFdrl || frDialog::IsKindOf(tag); }

void frUrlDialog::SetUrlText(const CHAR* text) {
  std::strncpy(url, text ? text : "", kUrlTextBytes - 1);
  // strncpy adds no terminator once the text reaches 255 characters, so the last byte is set here;
  // a 300-character address keeps its first 255.
  url[kUrlTextBytes - 1] = 0;
  if (frWindow* edit = FindChild(kUrlEditItem)) edit->SetText(url);
}

void frUrlDialog::EndModal(INT32 value) {
  // Any other result skips the read, so GetUrlText still gives what the buffer held before.
  if (value == 1)
    if (frWindow* edit = FindChild(kUrlEditItem)) edit->GetText(url, kUrlTextBytes);
  frDialog::EndModal(value);
}
