// PaletteWindow: the base of the object Browser's panels, one per tab kind,
// made through a factory function registered per panel kind.
//
// STAND-IN until the project windows come (they replace it and the
// Browser): a plain child window under its parent with the two palette
// values, a per-kind factory table, control notifications handed to
// OnItem and the panel switch ShowPanel, which does nothing here. Menu
// commands and enable queries reach the panel as any window's events.
#pragma once

#include "frame/frObject.h"
#include "framework/frWindow.h"

constexpr UINT32 kTagPaletteWindow = MakeTag("ftpw");

class PaletteWindow : public frWindow {
 public:
  PaletteWindow(frLink* parent, const frRect& bounds, INT32 value1, INT32 value2);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // frNOTIFY goes to OnItem; the rest as any window's.
  INT32 HandleEvent(frEvent* event) override;

  // The panel's operations: a control notification, and the Browser's
  // switch of tab or selection.
  virtual void OnItem(frEvent* event);
  virtual void ShowPanel(frObject* unit, const CHAR* panelName);

  INT32 value1 = 0;
  INT32 value2 = 0;
};

// A panel kind's factory: (parent, rectangle, the two palette values).
using PaletteFactory = PaletteWindow* (*)(frLink* parent, const frRect& bounds, INT32 value1, INT32 value2);
// Registers (or replaces) the factory of a panel kind.
void RegisterPaletteFactory(UINT32 kind, PaletteFactory factory);
// A new panel of the kind, or null when the kind has no factory.
PaletteWindow* CreatePaletteWindow(UINT32 kind, frLink* parent, const frRect& bounds, INT32 value1,
                                   INT32 value2);
