// The tool palette ('tlwn'): a floating palette of tool buttons, laid out
// in a column when it is taller than wide, else in a row. A click on one
// of its tool buttons makes that button's tool the palette's current
// controller. Neighbouring buttons share one pixel line; turning the
// palette lays the buttons out the other way and fits the palette to them.
#pragma once

#include "framework/frFloat.h"

class frController;

constexpr UINT32 kTagTlwn = MakeTag("tlwn");

class frToolPalette : public frFloat {
 public:
  // A palette of layout kind 'tlwn' (key 0) without caption text; vertical
  // when the bounds are taller than wide.
  frToolPalette(frLink* parent, const frRect& bounds, UINT32 flags);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // frNOTIFY from a tool button makes its tool the current controller.
  INT32 HandleEvent(frEvent* event) override;
  // "ToolBar".
  void GetText(CHAR* buffer, INT32 size) override;

  // The rectangle of the next button of the bitmap after prev (none: the
  // rectangle as given is the start): prev's rectangle moved by prev's
  // height (a column) or width (a row), as long as the bitmap less one
  // pixel along that direction and as the bitmap across it.
  void PlaceNextButton(frWindow* prev, UINT32 bitmapId, frRect* rect);

  // Operations after the floating window's.
  // Flips the direction and lays the buttons out again from x = 0 (a row)
  // or y = 0 (a column), then takes their extent as the palette's size,
  // keeping its top-left corner.
  virtual void Turn();

  frController* currentController = nullptr;
  BOOL vertical = FALSE;
};
