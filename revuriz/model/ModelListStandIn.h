// ModelListStandIn ('mlst'): stand-in for the model list pane of a model
// document until the real pane comes: a child window that lists the model's
// units as an indented tree, one row each, with the two flag columns (a
// unit's visible and locked layer flags) at a fixed left edge L. The model
// document asks it for L, roots it at the model, passes it the model's
// update notices, sets its header flag bits and scrolls it to a unit.
#pragma once

#include "framework/frWindow.h"

struct frObject;

constexpr UINT32 kTagModelList = MakeTag("mlst");

class ModelListStandIn : public frWindow {
 public:
  ModelListStandIn(frWindow* parent, const frRect& bounds);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  void Notify(void* source, INT32 type, void* data) override;
  void Draw() override;

  void SetRoot(frObject* model);
  // The left edge of the flag columns, in the list's coordinates.
  INT32 FlagColumnsLeft();
  void ScrollToUnit(frObject* unit);

  frObject* root = nullptr;
  UINT32 headerFlags = 0;
  INT32 notices = 0;  // update notices passed on
  frObject* scrolledTo = nullptr;
};
