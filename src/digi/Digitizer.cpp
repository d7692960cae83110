// The application's digitizer (see the header).
#include "digi/Digitizer.h"

#include <cstring>

#include "core/math/fxMat4.h"
#include "digi/DigitizerArm.h"

namespace {

// Keeps one arm, its scale and its callback in file-level state and turns each read into a matrix.
// Opening runs InitArm, InstallArmHandlers and ConnectArm in that order, since InitArm clears the
// handlers. A read returns the identity unless UpdatePose succeeds.
constexpr INT32 kFailedReadsBeforeAsking = 20;

DigitizerArm g_arm;
INT32 g_open = 0;
REAL g_scale = 1.0f;
INT32 g_failures = 0;
DigitizerConfirm g_confirm = nullptr;

}  // namespace

INT32 OpenDigitizer(REAL scale, DigitizerConfirm confirm) {
  g_confirm = confirm;
  g_scale = scale;
  // An arm already open still takes the new scale and callback, without reconnecting.
  if (g_open) return 1;
  InitArm(&g_arm);
  InstallArmHandlers(&g_arm);
  if (ConnectArm(&g_arm, 1, 19200) != hciSuccess) return 0;
  g_open = 1;
  return 1;
}

void CloseDigitizer() {
  if (!g_open) return;
  EndSession(&g_arm.session);
  g_open = 0;
}

BOOL IsDigitizerOpen() { return g_open != 0; }

DigitizerArm* GetDigitizerArm() { return &g_arm; }

INT32 ReadDigitizerPose(REAL* out) {
  fxMat4 pose = fxIdentityMat4;
  INT32 pressed = 0;
  HciResult r = hciSuccess;
  if (g_open) {
    // Counted before the read and cleared on success, so the 21st failure in a row closes the arm.
    ++g_failures;
    r = UpdatePose(&g_arm);
    if (r == hciSuccess) {
      g_failures = 0;
      pressed = g_arm.session.buttons != 0 ? 1 : 0;
      const fxVect3 at = {g_arm.x * g_scale, g_arm.y * g_scale, -g_arm.z * g_scale};
      fxMat4Translate(pose, at);
      fxMat4RotateY(pose, -g_arm.angle2);
      fxMat4RotateX(pose, -g_arm.angle1);
      // A full turn changes nothing: angle3 = 30 gives -330, the same rotation as +30.
      fxMat4RotateZ(pose, -(360.0f - g_arm.angle3));
    }
  }
  if (g_failures > kFailedReadsBeforeAsking) {
    g_failures = 0;
    CloseDigitizer();
    // The user may retry: the session is ended and opened again.
    if (g_confirm && g_confirm(r)) OpenDigitizer(g_scale, g_confirm);
  }
  if (out) std::memcpy(out, &pose, sizeof pose);
  return pressed;
}
