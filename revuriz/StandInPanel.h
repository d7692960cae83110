// StandInPanel: the base of the stand-ins for the document windows and
// panels that the application opens until the project, model and
// behaviour windows come: a document window (frDock) of its class tag,
// layout kind, rectangle and flags that shows one object. It counts how
// often it was shown and activated, so reuse can be told from a new window.
#pragma once

#include "framework/frDock.h"

struct frObject;
class BuilderApp;

// The kind every stand-in window answers besides its own tag, so the
// application tells its stand-ins from other windows of the same tag.
constexpr UINT32 kTagStandIn = MakeTag("stin");

class StandInPanel : public frDock {
 public:
  // Under the application's frame; the layout kind is the tag unless one
  // is given.
  StandInPanel(BuilderApp* app, UINT32 tag, frObject* object, const frRect& bounds, INT32 flags,
               UINT32 layoutKind = 0, INT32 layoutKey = 0);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  void Show(BOOL on) override;
  void Activate() override;

  frObject* GetObject() const { return object; }

  UINT32 tag = 0;
  BuilderApp* app = nullptr;
  frObject* object = nullptr;
  INT32 shows = 0;        // Show (TRUE) calls
  INT32 activations = 0;  // Activate calls
};
