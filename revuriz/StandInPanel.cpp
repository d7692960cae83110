// StandInPanel: a document window of a tag that shows one object.
#include "revuriz/StandInPanel.h"

#include "revuriz/BuilderApp.h"

// Gives a dock window the tag its caller chooses and the object it shows, and counts showings and
// activations before passing those calls to frDock. A layoutKind of 0 means the class tag is used
// instead.
StandInPanel::StandInPanel(BuilderApp* application, UINT32 classTag, frObject* shown, const frRect& bounds,
                           INT32 flags, UINT32 layoutKind, INT32 layoutKey)
    : frDock(application->GetFrameWindow(), bounds, static_cast<UINT32>(flags),
             layoutKind ? layoutKind : classTag, layoutKey),
      tag(classTag),
      app(application),
      object(shown) {}

UINT32 StandInPanel::GetTag() { return tag; }

BOOL StandInPanel::IsKindOf(UINT32 t) { return t == tag || t == kTagStandIn || frDock::IsKindOf(t); }

void StandInPanel::Show(BOOL on) {
  // Hiding the window does not count.
  if (on) ++shows;
  frDock::Show(on);
}

void StandInPanel::Activate() {
  ++activations;
  frDock::Activate();
}
