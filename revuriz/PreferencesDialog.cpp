// PreferencesDialog: showing and storing the tool's preferences (see the
// header).
#include "revuriz/PreferencesDialog.h"

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/HostMessages.h"
#include "core/prefs/DigiPrefs.h"
#include "framework/frCheckBox.h"
#include "framework/frIntEdit.h"
#include "framework/frRealEdit.h"
#include "framework/frSlider.h"
#include "revuriz/BuilderApp.h"

namespace {

// A Ticks/Sec value at or below this is ignored: its reciprocal would be
// an infinite, negative or absurdly long score step.
constexpr float kPrefsSmallestTicksPerSecond = 0.00001f;

// The slider's range and the value field's decimal places.
constexpr float kPrefsJpegQualityLowest = 1.0f;
constexpr float kPrefsJpegQualityHighest = 100.0f;

// The kind tag is checked before the cast, so a missing item or a control of another kind gives
// null. The show and store helpers then skip that field and the rest of the dialog still works.
frCheckBox* PrefCheck(frDialog* d, INT32 item) {
  frWindow* w = d->FindChild(item);
  return w && w->IsKindOf(kTagChek) ? static_cast<frCheckBox*>(w) : nullptr;
}
frRealEdit* PrefReal(frDialog* d, INT32 item) {
  frWindow* w = d->FindChild(item);
  return w && w->IsKindOf(kTagRealEdit) ? static_cast<frRealEdit*>(w) : nullptr;
}
frIntEdit* PrefInt(frDialog* d, INT32 item) {
  frWindow* w = d->FindChild(item);
  return w && w->IsKindOf(kTagIntEdit) ? static_cast<frIntEdit*>(w) : nullptr;
}

void PrefsShowCheck(frDialog* d, INT32 item, BOOL value) {
  if (frCheckBox* c = PrefCheck(d, item)) c->SetValue(value ? 1 : 0);
}
// Without the control *value keeps what it had. Any non-zero check state is stored as TRUE.
void PrefsStoreCheck(frDialog* d, INT32 item, BOOL* value) {
  if (frCheckBox* c = PrefCheck(d, item)) *value = c->GetValue() != 0 ? TRUE : FALSE;
}
void PrefsShowReal(frDialog* d, INT32 item, float value) {
  if (frRealEdit* e = PrefReal(d, item)) e->SetValue(value);
}

// Null when there is no application or its host is not a builder host; ShowValues and StoreValues
// both return early on that.
DigiPrefs* PrefsOfCurrentHost() {
  frApp* app = frApp::Current();
  BuilderHost* bh = app ? AsBuilderHost(app->GetHost()) : nullptr;
  return bh ? bh->digiPrefs : nullptr;
}

}  // namespace

PreferencesDialog::PreferencesDialog() : frDialog(kDlgRevurizPrefs, TRUE, kWinSystemMenu) {
  frWindow* item = FindChild(kPrefItemJpegQuality);
  if (item && item->IsKindOf(kTagWidg)) {
    // The slider has to be in place before ShowValues runs below, because the stored quality is
    // written through jpegQuality.
    jpegQuality = ReplaceWithSlider(static_cast<frWidget*>(item), kPrefsJpegQualityLowest,
                                    kPrefsJpegQualityLowest, kPrefsJpegQualityHighest);
    if (jpegQuality && jpegQuality->valueField) jpegQuality->valueField->precision = 0;
  }
  prefs = PrefsOfCurrentHost();
  ShowValues();
}

void PreferencesDialog::ShowValues() {
  if (!prefs) return;
  PrefsShowCheck(this, kPrefItemDigitizer, prefs->digitizer);
  // Ticks per second from the stored seconds per tick.
  PrefsShowReal(this, kPrefItemTicksPerSecond,
                prefs->scoreIncrement != 0.0f ? 1.0f / prefs->scoreIncrement : 0.0f);
  // A stored increment of 0.02 is shown above as 50 ticks per second. An increment of 0 is shown
  // as 0 instead of being divided by.
  PrefsShowReal(this, kPrefItemControlRate, prefs->scoreControlRate);
  PrefsShowReal(this, kPrefItemShiftRate, prefs->scoreShiftRate);
  PrefsShowCheck(this, kPrefItemLargeMaterials, prefs->hirezMaterials);
  if (frIntEdit* e = PrefInt(this, kPrefItemUndoLimit)) e->SetValue(prefs->undoLimit);
  PrefsShowCheck(this, kPrefItemExportAlpha, prefs->exportAlpha);
  PrefsShowCheck(this, kPrefItemSaveWindows, prefs->savewinfo);
  if (jpegQuality) jpegQuality->SetValue(static_cast<float>(prefs->jpegQuality));
  PrefsShowCheck(this, kPrefItemAutoCheckUpdate, prefs->autoCheckUpdate);
  PrefsShowCheck(this, kPrefItemGroundPlane, prefs->genGroundplane);
}

// The fields in the order the record takes them.
void PreferencesDialog::StoreValues() {
  if (!prefs) return;
  PrefsStoreCheck(this, kPrefItemDigitizer, &prefs->digitizer);
  if (frRealEdit* e = PrefReal(this, kPrefItemTicksPerSecond)) {
    const float ticks = e->GetValue();
    // The inverse of what ShowValues does: 50 is stored as 0.02. A field showing 0 fails the test,
    // so the old increment stays as it was.
    if (ticks > kPrefsSmallestTicksPerSecond) prefs->scoreIncrement = 1.0f / ticks;
  }
  if (frRealEdit* e = PrefReal(this, kPrefItemControlRate)) prefs->scoreControlRate = e->GetValue();
  if (frRealEdit* e = PrefReal(this, kPrefItemShiftRate)) prefs->scoreShiftRate = e->GetValue();
  PrefsStoreCheck(this, kPrefItemLargeMaterials, &prefs->hirezMaterials);
  if (frIntEdit* e = PrefInt(this, kPrefItemUndoLimit)) {
    prefs->undoLimit = e->GetValue();
    frApp* app = frApp::Current();
    // The running undo history takes the new limit at once. Without an application or a history
    // the limit is only kept in the preferences.
    if (UndoHistory* undo = app ? app->GetUndoHistory() : nullptr) undo->SetLimit(prefs->undoLimit);
  }
  PrefsStoreCheck(this, kPrefItemExportAlpha, &prefs->exportAlpha);
  PrefsStoreCheck(this, kPrefItemSaveWindows, &prefs->savewinfo);
  // The cast drops the fraction, so a slider standing at 75.9 stores 75.
  if (jpegQuality) prefs->jpegQuality = static_cast<INT32>(jpegQuality->GetValue());
  PrefsStoreCheck(this, kPrefItemAutoCheckUpdate, &prefs->autoCheckUpdate);
  PrefsStoreCheck(this, kPrefItemGroundPlane, &prefs->genGroundplane);
}

void PreferencesDialog::OnItem(frEvent* event) {
  frCheckBox* alpha = PrefCheck(this, kPrefItemExportAlpha);
  // The event carries its sender in packed form, so it is unpacked and compared with the check box
  // itself. Notifications from the box end here and do not reach frDialog::OnItem.
  if (alpha && FromLowWord<frTag>(event->value) == alpha) {
    // The value read is the state after the click, so unchecking the box shows no message.
    if (alpha->GetValue() != 0) ShowMessageF("%s", kAlphaBmpWarning);
    return;
  }
  frDialog::OnItem(event);
}

void PreferencesDialog::EndModal(INT32 value) {
  // 1 is the OK item's number. The controls are read before the base class ends the dialog, so
  // storing does not depend on what ending leaves of them.
  if (value == 1) StoreValues();
  frDialog::EndModal(value);
}
