// PropertiesPane ('Prvw'): the object Browser's panel for the tabs
// "Props", "Package" and "Project" (dialog 168 "Properties"): a property
// list of the shown object's fields and, for "Props", a class chooser
// (item 2, "Class:" item 3) whose choice replaces the unit by a copy of
// the chosen engine class (ChangeClassCommand), script classes included;
// the Browser then shows the unit in the tree. It copies the selected top-level fields
// to the clipboard as a "Properties" text (Edit > Copy).
#pragma once

#include <string>
#include <vector>

#include "revuriz/PaletteWindow.h"

class frComboBox;
class frPropList;
struct TypeModel;

constexpr UINT32 kTagPrvw = MakeTag("Prvw");
constexpr UINT32 kPropertiesPaneDialogId = 168;

// Panel modes.
constexpr INT32 kPaneModeProps = 0;    // the engine object, with the class chooser
constexpr INT32 kPaneModePackage = 1;  // the builder object ("Package", "Project")

// Edit menu commands the pane answers.
constexpr INT32 kCmdCut = 40012;
constexpr INT32 kCmdCopy = 40013;
constexpr INT32 kCmdPaste = 40014;
constexpr INT32 kCmdClear = 40015;
// "&Paste Properties\tCtrl+V".
constexpr UINT32 kPastePropertiesString = 15;

class PropertiesPane : public PaletteWindow {
 public:
  // The palette part, the controls of dialog 168 with the property list in
  // item 1's place, then ShowPanel (none, "Props").
  PropertiesPane(frLink* parent, const frRect& bounds, INT32 value1, INT32 value2);
  // Releases the type model and frees the chooser's class names.
  ~PropertiesPane() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Copy, Cut, Clear and Paste and their enable queries; the rest as the
  // palette window's.
  INT32 HandleEvent(frEvent* event) override;
  // 7 goes on as 15 without data; every update to the list; 16 or 30 from
  // the unit shows it again; 32 with first word 4 refills the chooser.
  void Notify(void* source, INT32 type, void* data) override;
  // The chooser's choice changes the class; the list's notice is handled
  // when a top-level row is selected.
  void OnItem(frEvent* event) override;
  // Chooses the mode by name and shows the unit.
  void ShowPanel(frObject* unit, const CHAR* panelName) override;

  // Remembers both, takes the unit's type model (the authoring host's is
  // made here when no project has made it yet), gives it to the list, lists
  // the object and refills the chooser.
  void SetUnit(frObject* unit, spHandle* object);
  // The selected top-level rows as a "Properties" text on clipboard format 6.
  void CopyProperties();
  // Refills the class chooser for the shown object.
  void FillClassChooser();

  // The factory registered for the pane's kind.
  static PaletteWindow* Create(frLink* parent, const frRect& bounds, INT32 value1, INT32 value2);
  static void Register();

  // Fields, in order after the palette window's.
  frObject* unit = nullptr;  // not owned
  frPropList* list = nullptr;
  spHandle* object = nullptr;
  TypeModel* typeModel = nullptr;  // a reference held
  INT32 mode = kPaneModeProps;
  frRect chooserRect{0, 0, 0, 0};
  frRect labelRect{0, 0, 0, 0};

 private:
  frComboBox* Chooser();
  void EmptyChooser();
  void ChooseClass();
  // The class names of the chooser's items whose display text differs
  // (an item's data is its index here + 1; 0: the text is the name).
  std::vector<std::string> classNames_;
};
