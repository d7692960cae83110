// The common-control classes asked for once per run.
#include "framework/frCommonControlClass.h"

#include "framework/frNativeControl.h"
#include "platform/win/CommonControls.h"

const CHAR* frCommonControlClass(UINT32 classes, const CHAR* className) {
  if (frCommonControlsFirstUse(classes)) {
    const INITCOMMONCONTROLSEX request{sizeof(INITCOMMONCONTROLSEX), classes};
    InitCommonControlsEx(&request);
  }
  return className;
}
