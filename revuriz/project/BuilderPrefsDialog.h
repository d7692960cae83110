// The builder's two preference dialogs over the host's BuilderPrefs:
// "Builder Preferences" (218, command 40277) and "Set Startup Logo" (264,
// its "Logo..." button). Each shows the current values when it opens and
// stores them back only when it ends with OK; Cancel stores nothing. The
// preferences reach Builder.prf when the host writes the file, not here.
// Controls are found by their position in the dialog template (1-based),
// each dialog from one table of its controls.
#pragma once

#include "framework/frDialog.h"

class BuilderPrefs;

constexpr UINT32 kDlgStartupLogo = 264;

// What a control of the tables is.
enum class BuilderPrefsControl : INT32 {
  kDefaultButton,
  kButton,
  kEdit,
  kIntEdit,
  kCheck,
};

// One control: its position in the template, its id, its kind and the
// preference it shows (its key in Builder.prf; null for none). A check box
// row also names the field it is stored in.
struct BuilderPrefsControlRow {
  INT32 position;
  INT32 id;
  BuilderPrefsControl control;
  const CHAR* key;
  BOOL BuilderPrefs::*flag;
};

// The positions the dialogs' code acts on.
enum BuilderPrefsPosition : INT32 {
  kBuilderPrefsAuthor = 3,
  kBuilderPrefsPluginWidth = 7,
  kBuilderPrefsPluginHeight = 8,
  kBuilderPrefsLogo = 10,
};
enum LogoDialogPosition : INT32 {
  kLogoFilePath = 3,
  kLogoBrowse = 4,
  kLogoImageCount = 5,
  kLogoDoubleSize = 6,
};

// The logo flag bit "Double size".
constexpr INT32 kLogoFlagDouble = 1;
// The longest text the dialogs show of the author and the logo path.
constexpr INT32 kBuilderPrefsTextSize = 256;
// The title of the logo's open-file dialog.
constexpr const CHAR* kChooseBitmapTitle = "Choose a bitmap file";

// The tables, in template order.
extern const BuilderPrefsControlRow kBuilderPrefsControls[13];
extern const BuilderPrefsControlRow kLogoDialogControls[6];

class BuilderPrefsDialog : public frDialog {
 public:
  // Over the current application host's preferences (none: the controls
  // keep their template values and OK stores nothing).
  BuilderPrefsDialog();
  explicit BuilderPrefsDialog(BuilderPrefs* prefs);

  // "Logo..." runs the logo dialog; OK and Cancel end the dialog.
  void OnItem(frEvent* event) override;
  // On 1 every control is stored back first.
  void EndModal(INT32 result) override;

  BuilderPrefs* prefs = nullptr;

 private:
  void ShowValues();
  void StoreValues();
};

class LogoDialog : public frDialog {
 public:
  explicit LogoDialog(BuilderPrefs* prefs);

  // "Browse..." asks for a bitmap file and shows its path; OK and Cancel
  // end the dialog.
  void OnItem(frEvent* event) override;
  // On 1 the path, the image count and the "Double size" bit are stored.
  void EndModal(INT32 result) override;

  BuilderPrefs* prefs = nullptr;

 private:
  void Browse();
};
