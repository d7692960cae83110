// The once-per-run flags of the common-control classes.
#include "revuriz/frCommonControls.h"

#include "platform/win/CommonControls.h"

namespace {

// Plain program-wide flags: the framework runs on the UI thread alone.
BOOL g_tabClassesAsked = FALSE;
BOOL g_progressClassAsked = FALSE;

}  // namespace

void frEnsureCommonControls(UINT32 classes) {
  BOOL* asked = classes == ICC_TAB_CLASSES ? &g_tabClassesAsked : &g_progressClassAsked;
  if (*asked) return;
  INITCOMMONCONTROLSEX request{sizeof(INITCOMMONCONTROLSEX), classes};
  if (InitCommonControlsEx(&request)) *asked = TRUE;
}
