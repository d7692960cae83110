// frFloat ('flot'): a floating palette, a docked window with a kind-3
// platform window. Events that reach the palette itself go to the content
// of the application's current docked panel, so keys and commands given to
// a palette act on the current document. A palette activates and
// deactivates as a plain window: it never becomes the current panel.
#pragma once

#include "framework/frDock.h"

constexpr UINT32 kTagFlot = MakeTag("flot");

class frFloat : public frDock {
 public:
  frFloat(frLink* parent, const frRect& bounds, UINT32 flags, UINT32 layoutKind, INT32 layoutKey);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  INT32 HandleEvent(frEvent* event) override;
  // The window's own activation (frWindow), never the docked window's.
  void Activate() override;
  void Deactivate() override;
};
