// frColorSwatch ('fClr'): a framed rectangle filled with one colour. A
// release over it (or a double click, by its trigger) opens the system
// colour chooser on that colour; the owner is told in any case.
#pragma once

#include "core/render/ctColor.h"
#include "framework/frWidget.h"

constexpr UINT32 kTagColorSwatch = MakeTag("fClr");

class frColorSwatch : public frWidget {
 public:
  // Window flags 0, the colour, trigger frUNCLICK.
  frColorSwatch(frLink* parent, const frRect& bounds, const ctColor& colour);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  INT32 HandleEvent(frEvent* event) override;
  // Fills the local rectangle with the colour and frames it.
  void Draw() override;

  // Operation table after frWidget's, in order.
  virtual void GetColor(ctColor* out);
  // Stores the colour; does not repaint.
  virtual void SetColor(const ctColor& c);

  // Runs the colour chooser on the colour, redraws and tells the owner.
  void Choose();

  // Fields after the widget's, in order.
  ctColor colour{};
  INT32 trigger = 6;  // frUNCLICK, or frDOUBLE (8)
};
