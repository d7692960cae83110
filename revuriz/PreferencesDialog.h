// PreferencesDialog: the "Kemra Revuriz Preferences" dialog (158). It shows
// the host's tool preferences (DigiPrefs) when it opens and writes every
// field back when it ends with OK, in a fixed order; Cancel leaves the
// record untouched. Checking "Write alpha channel to BMP files" warns that
// some programs cannot read such files.
#pragma once

#include "framework/frDialog.h"

class DigiPrefs;
class frSlider;

// The dialog's items, numbered in template order.
enum PreferencesItem : INT32 {
  kPrefItemOk = 1,
  kPrefItemCancel = 2,
  kPrefItemDigitizer = 3,         // check box
  kPrefItemTicksPerSecond = 4,    // real: 1 / scoreIncrement
  kPrefItemControlRate = 5,       // real
  kPrefItemShiftRate = 6,         // real
  kPrefItemLargeMaterials = 7,    // check box
  kPrefItemUndoLimit = 8,         // integer
  kPrefItemExportAlpha = 9,       // check box, warns when checked
  kPrefItemSaveWindows = 10,      // check box
  kPrefItemJpegQuality = 11,      // slider 1 to 100
  kPrefItemAutoCheckUpdate = 12,  // check box
  kPrefItemGroundPlane = 13,      // check box
};

// The warning shown when item 9 becomes checked.
constexpr const CHAR* kAlphaBmpWarning = "Warning: some programs cannot read BMP files with an alpha channel";

class PreferencesDialog : public frDialog {
 public:
  // Builds dialog 158 (kDlgRevurizPrefs), replaces item 11 by a slider (1 to 100, no decimal
  // places) and shows the current application host's preferences (none:
  // the controls keep their template values and OK stores nothing).
  PreferencesDialog();

  // Item 9 warns when it has just become checked; the rest as any dialog.
  void OnItem(frEvent* event) override;
  // On 1 the controls are written back to the preferences first.
  void EndModal(INT32 result) override;

  DigiPrefs* prefs = nullptr;       // the host's record
  frSlider* jpegQuality = nullptr;  // item 11

 private:
  void ShowValues();
  void StoreValues();
};
