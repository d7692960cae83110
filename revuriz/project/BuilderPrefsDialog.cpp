// The builder's preference dialogs (see the header).
#include "revuriz/project/BuilderPrefsDialog.h"

#include <cstdio>

#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "core/prefs/BuilderPrefs.h"
#include "framework/frCheckBox.h"
#include "framework/frIntEdit.h"
#include "revuriz/BuilderApp.h"

// clang-format off
const BuilderPrefsControlRow kBuilderPrefsControls[13] = {
    { 1,    1, BuilderPrefsControl::kDefaultButton, nullptr,                nullptr},
    { 2,    2, BuilderPrefsControl::kButton,        nullptr,                nullptr},
    { 3, 1000, BuilderPrefsControl::kEdit,          "author",               nullptr},
    { 4, 1003, BuilderPrefsControl::kCheck,         "debugWeb",             &BuilderPrefs::debugWeb},
    { 5, 1004, BuilderPrefsControl::kCheck,         "scriptMap",            &BuilderPrefs::scriptMap},
    { 6, 1012, BuilderPrefsControl::kCheck,         "generateDefaultHtml",  &BuilderPrefs::generateDefaultHtml},
    { 7, 1015, BuilderPrefsControl::kEdit,          "pluginWindowWidth",    nullptr},
    { 8, 1016, BuilderPrefsControl::kEdit,          "pluginWindowHeight",   nullptr},
    { 9, 1013, BuilderPrefsControl::kCheck,         "saveWeb",              &BuilderPrefs::saveWeb},
    {10, 1010, BuilderPrefsControl::kButton,        nullptr,                nullptr},
    {11, 1001, BuilderPrefsControl::kCheck,         "mp3Option",            &BuilderPrefs::mp3Option},
    {12, 1014, BuilderPrefsControl::kCheck,         "scriptCollect",        &BuilderPrefs::scriptCollect},
    {13, 1002, BuilderPrefsControl::kCheck,         "save43SeekableFiles",  &BuilderPrefs::save43SeekableFiles},
};

// No row names a flag member: the check box stands for a single bit of logoFlags, so LogoDialog
// moves its values by hand instead of looping over the table.
const BuilderPrefsControlRow kLogoDialogControls[6] = {
    {1,    1, BuilderPrefsControl::kDefaultButton, nullptr,     nullptr},
    {2,    2, BuilderPrefsControl::kButton,        nullptr,     nullptr},
    {3, 1000, BuilderPrefsControl::kEdit,          "logoFile",  nullptr},
    {4, 1010, BuilderPrefsControl::kButton,        nullptr,     nullptr},
    {5, 2040, BuilderPrefsControl::kIntEdit,       "logoCount", nullptr},
    {6, 1003, BuilderPrefsControl::kCheck,         "logoFlags", nullptr},
};
// clang-format on

namespace {

// The smallest plug-in window side taken as typed; anything below it
// (0, an empty or unreadable text, a negative number) stores the default
// size, as a negative side would otherwise reach the web page.
constexpr INT32 kSmallestPluginSide = 1;

// Null when no application runs; the dialogs then open without showing or storing values.
BuilderPrefs* PrefsOfCurrentHost() {
  frApp* app = frApp::Current();
  return app ? BuilderPrefs::Of(app->GetHost()) : nullptr;
}

frCheckBox* CheckAt(frDialog* d, INT32 position) {
  frWindow* w = d->FindChild(position);
  // The tag is tested before the unchecked cast. A missing or different control gives null, which
  // callers skip.
  return w && w->IsKindOf(kTagChek) ? static_cast<frCheckBox*>(w) : nullptr;
}

frIntEdit* IntEditAt(frDialog* d, INT32 position) {
  frWindow* w = d->FindChild(position);
  return w && w->IsKindOf(kTagIntEdit) ? static_cast<frIntEdit*>(w) : nullptr;
}

void ShowText(frDialog* d, INT32 position, const CHAR* text) {
  if (frWindow* w = d->FindChild(position)) w->SetText(text);
}

void ShowNumber(frDialog* d, INT32 position, INT32 value) {
  // Room for the longest 32-bit value, 11 characters with its sign, and the terminator.
  CHAR text[16];
  std::snprintf(text, sizeof text, "%d", value);
  ShowText(d, position, text);
}

// The text of a control read as a decimal integer; not a number reads as 0.
INT32 ReadNumber(frDialog* d, INT32 position) {
  // Starts empty, so a missing control reads as 0 like an unreadable text.
  CHAR text[kBuilderPrefsTextSize] = "";
  if (frWindow* w = d->FindChild(position)) w->GetText(text, sizeof text);
  return frParseIntText(text);
}

INT32 PluginSide(frDialog* d, INT32 position) {
  const INT32 side = ReadNumber(d, position);
  // 640 passes unchanged, while 0 and -5 both give 0, which the preference setters take as a
  // request for the default size.
  return side < kSmallestPluginSide ? 0 : side;
}

// The control that sent a notification, when it is a control of the dialog.
frWindow* Sender(frEvent* event) {
  // The event's value carries the sender in its low word; the tag test makes the cast valid and
  // turns any other sender into null.
  frTag* sender = FromLowWord<frTag>(event->value);
  return sender && sender->IsKindOf(kTagWidg) ? static_cast<frWindow*>(sender) : nullptr;
}

}  // namespace

BuilderPrefsDialog::BuilderPrefsDialog() : BuilderPrefsDialog(PrefsOfCurrentHost()) {}

// The base constructor comes first, so the controls exist by the time ShowValues looks them up.
BuilderPrefsDialog::BuilderPrefsDialog(BuilderPrefs* p)
    : frDialog(kDlgBuildPrefs, TRUE, kWinSystemMenu), prefs(p) {
  ShowValues();
}

void BuilderPrefsDialog::ShowValues() {
  if (!prefs) return;
  CHAR author[kBuilderPrefsTextSize] = "";
  prefs->GetAuthor(author, sizeof author);
  ShowText(this, kBuilderPrefsAuthor, author);
  // Only rows with a flag member are check boxes handled by the loop; the author and the plug-in
  // sizes are moved separately.
  for (const BuilderPrefsControlRow& row : kBuilderPrefsControls)
    if (row.flag)
      if (frCheckBox* c = CheckAt(this, row.position)) c->SetValue(prefs->*row.flag ? 1 : 0);
  ShowNumber(this, kBuilderPrefsPluginWidth, prefs->pluginWindowWidth);
  ShowNumber(this, kBuilderPrefsPluginHeight, prefs->pluginWindowHeight);
}

// The reverse of ShowValues, run from EndModal when the dialog ends with 1. It reads the controls,
// so they must still exist.
void BuilderPrefsDialog::StoreValues() {
  if (!prefs) return;
  CHAR author[kBuilderPrefsTextSize] = "";
  if (frWindow* w = FindChild(kBuilderPrefsAuthor)) w->GetText(author, sizeof author);
  prefs->SetAuthor(author);
  // A flag whose check box is not found keeps its stored value.
  for (const BuilderPrefsControlRow& row : kBuilderPrefsControls)
    if (row.flag)
      if (frCheckBox* c = CheckAt(this, row.position)) prefs->*row.flag = c->GetValue() != 0 ? TRUE : FALSE;
  prefs->SetPluginWindowWidth(PluginSide(this, kBuilderPrefsPluginWidth));
  prefs->SetPluginWindowHeight(PluginSide(this, kBuilderPrefsPluginHeight));
}

void BuilderPrefsDialog::OnItem(frEvent* event) {
  frWindow* sender = Sender(event);
  // The null test matters: without it a null sender would match a logo button that FindChild did
  // not find.
  if (sender && sender == FindChild(kBuilderPrefsLogo)) {
    if (prefs) {
      // The nested dialog writes to the same preferences when it ends with 1, so its changes stay
      // even if this dialog is then cancelled.
      LogoDialog logo(prefs);
      logo.RunModal(nullptr);
    }
    return;
  }
  frDialog::OnItem(event);
}

void BuilderPrefsDialog::EndModal(INT32 value) {
  // Stores before the base class ends the dialog. Any value other than 1 drops what was typed.
  if (value == 1) StoreValues();
  frDialog::EndModal(value);
}

LogoDialog::LogoDialog(BuilderPrefs* p) : frDialog(kDlgStartupLogo, TRUE, kWinSystemMenu), prefs(p) {
  // Without preferences the controls keep the state the dialog resource gave them.
  if (!prefs) return;
  if (frIntEdit* e = IntEditAt(this, kLogoImageCount)) e->SetValue(prefs->logoCount);
  if (frCheckBox* c = CheckAt(this, kLogoDoubleSize))
    c->SetValue((prefs->logoFlags & kLogoFlagDouble) ? 1 : 0);
  CHAR path[kBuilderPrefsTextSize] = "";
  prefs->GetLogoFile(path, sizeof path);
  ShowText(this, kLogoFilePath, path);
}

// Puts the chosen path into the text field only; the preference changes when EndModal stores the
// field.
void LogoDialog::Browse() {
  frApp* app = frApp::Current();
  spStdFile* files = app && app->GetHost() ? app->GetHost()->GetStdFile() : nullptr;
  if (!files) return;
  // The count of 1 passed to OpenFile must match the length of this array.
  const UINT32 types[] = {StdFileType(".ras")};
  spStdFileResult chosen{};
  // When no file is chosen the call returns false and the field keeps its old path.
  if (!files->Ops()->OpenFile(files, 1, types, kChooseBitmapTitle, nullptr, &chosen, nullptr)) return;
  ShowText(this, kLogoFilePath, chosen.path);
}

void LogoDialog::OnItem(frEvent* event) {
  frWindow* sender = Sender(event);
  // Browsing is handled here and goes no further; every other item falls through to the base
  // class, which the closing buttons rely on.
  if (sender && sender == FindChild(kLogoBrowse)) {
    Browse();
    return;
  }
  frDialog::OnItem(event);
}

void LogoDialog::EndModal(INT32 value) {
  // As in BuilderPrefsDialog, only 1 stores, and it does so before the base class ends the dialog.
  if (value == 1 && prefs) {
    CHAR path[kBuilderPrefsTextSize] = "";
    if (frWindow* w = FindChild(kLogoFilePath)) w->GetText(path, sizeof path);
    prefs->SetLogoFile(path);
    if (frCheckBox* c = CheckAt(this, kLogoDoubleSize)) {
      // Sets or clears just the double-size bit, so the other bits of logoFlags survive.
      if (c->GetValue() != 0)
        prefs->logoFlags |= kLogoFlagDouble;
      else
        prefs->logoFlags &= ~kLogoFlagDouble;
    }
    // The count is stored as the edit control returns it, with no range check here.
    if (frIntEdit* e = IntEditAt(this, kLogoImageCount)) prefs->logoCount = e->GetValue();
  }
  frDialog::EndModal(value);
}
