// LoadConstraintsDialog: "Load Constraints..." of a geometry unit (dialog
// 344). For the unit and every unit below it, each of the three channels
// (position, rotation, scale) takes its limits from a model file (the
// loaded unit of the best matching name), from the unit's own current
// placement, or stays; the top level and the children have settings of
// their own. Every changed record is one ConstraintsCommand, all of them
// one undo group.
#pragma once

#include "framework/frDialog.h"

struct auGeometry;
struct frObject;

constexpr UINT32 kLoadConstraintsDialogId = 344;

// A channel's setting.
constexpr INT32 kConstraintNoChange = 0;
constexpr INT32 kConstraintFromFile = 1;
constexpr INT32 kConstraintFromTarget = 2;

// The channels of a settings triple.
constexpr INT32 kConstraintPos = 0;
constexpr INT32 kConstraintRot = 1;
constexpr INT32 kConstraintScale = 2;

// Items: the first radio button, the file field and Browse...; a column's
// three buttons follow one another, "From File", "From Target", "No
// change", the top level's Pos, Rot and Scale columns first.
constexpr INT32 kConstraintsFirstRadioItem = 3;
constexpr INT32 kConstraintsFileItem = 21;
constexpr INT32 kConstraintsBrowseItem = 22;
// The file field is read up to this many characters.
constexpr INT32 kConstraintsPathChars = 255;

class LoadConstraintsDialog : public frDialog {
 public:
  // The modal dialog of the resource, captioned with the target's name,
  // its radio buttons showing the settings.
  LoadConstraintsDialog(UINT32 dialogId, auGeometry* target);

  // A radio button stores its column's setting; Browse... asks for a model
  // file; OK reads the file field and applies; OK and Cancel end the
  // dialog with their item number.
  void OnItem(frEvent* event) override;

  // Loads the constraints as the settings and the path say.
  void Apply();

  // Fields, in order.
  auGeometry* target = nullptr;               // not owned
  INT32 topSettings[3] = {0, 0, 0};           // Pos, Rot, Scale
  INT32 childSettings[3] = {2, 1, 2};         // Pos, Rot, Scale
  CHAR path[kConstraintsPathChars + 1] = {};  // the model file read by Apply

 private:
  void ShowColumn(INT32 column);
};

// The best match for a name in a loaded tree (its root and every object
// below it, depth-first): the object whose name shares the longest
// beginning with it, or the one that shares the longest ending (counted
// from the last characters backwards, at most one less than the shorter of
// the two names), the first of equal counts; the longer of the two wins. A
// tie between them, or neither, gives none.
frObject* BestNameMatch(frObject* root, const CHAR* name);
