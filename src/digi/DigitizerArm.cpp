// The digitizer arm (see the header): connecting, the geometry, joint
// angles, the kinematic chain, buttons, and the session's error handlers
// that show the user each failure.
#include "digi/DigitizerArm.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/kernel/AuthoringApp.h"
#include "digi/SerialPort.h"
#include "platform/win/CrtFiles.h"
#include "platform/win/User.h"

namespace {

// Turns the arm's raw replies into a tip position and orientation. ConnectArm opens the session,
// reads the texts, masks and blocks, and ParseParams builds the geometry from them. After that
// each packet goes through JointAngles, which makes angles from counts, and then Kinematics, which
// multiplies the joint transforms. The Update calls send a request and wait for its packet, while
// StartRequest and StartArmStream leave the packets to the polling calls and a callback. The error
// handlers share one retry counter.
constexpr REAL kPi = 3.14159265358979f;
constexpr REAL kDegreesPerRadian = 57.29578f;
constexpr CHAR kParamFormat[] = "Format DH0.5";
constexpr CHAR kTipFile[] = "MSTIP.DAT";
constexpr INT32 kTipLineBytes = 199;  // longer lines go on as the next line
constexpr INT32 kRetries = 10;

// The retry counter every handler shares.
INT32 g_retries = kRetries;

BOOL SameText(const CHAR* a, const CHAR* b) { return std::strcmp(a, b) == 0; }

BOOL InInches(const DigitizerArm* arm) { return SameText(arm->lengthUnit, "inches"); }

// A null text is stored as empty, and a longer one is cut to 15 characters and its terminator.
void CopyText(CHAR* to, const CHAR* text) { std::snprintf(to, kArmUnitBytes, "%s", text ? text : ""); }

// A signed 16-bit value, high byte first.
INT32 SignedWord(const UINT8* p) { return static_cast<INT16>(static_cast<UINT16>((p[0] << 8) | p[1])); }

// The last value of each of the three keys in MSTIP.DAT; absent keys 0. A
// line is split at blanks and "=" into a key and a decimal number; a line
// without a number is passed over.
struct TipCorrection {
  REAL d5 = 0.0f, d4 = 0.0f, a5 = 0.0f;
};

// "D5Delta = 0.012" gives the key "D5Delta" and the number 0.012. Keys match by exact case, and a
// repeated key overwrites the earlier value.
void TakeTipLine(const std::string& line, TipCorrection* tip) {
  const size_t keyStart = line.find_first_not_of(" =\t\r\n");
  if (keyStart == std::string::npos) return;
  const size_t keyEnd = line.find_first_of(" =\t\r\n", keyStart);
  if (keyEnd == std::string::npos) return;
  const std::string key = line.substr(keyStart, keyEnd - keyStart);
  const size_t valueStart = line.find_first_not_of(" =\t\r\n", keyEnd);
  if (valueStart == std::string::npos) return;
  const char* value = line.c_str() + valueStart;
  char* end = nullptr;
  const double number = std::strtod(value, &end);
  // Written as a negated comparison so that NaN is turned away as well as infinity and numbers too
  // large for a float.
  if (end == value || !(std::fabs(number) <= FLT_MAX)) return;  // a real must hold it
  if (key == "D5Delta") tip->d5 = static_cast<REAL>(number);
  if (key == "D4Delta") tip->d4 = static_cast<REAL>(number);
  if (key == "A5Delta") tip->a5 = static_cast<REAL>(number);
}

// FALSE when there is no file.
BOOL ReadTipFile(TipCorrection* tip) {
  const CRTFILE file = CrtOpen(kTipFile, "r");
  if (!file) return FALSE;
  std::string line;
  CHAR buffer[512];
  UINT32 got;
  while ((got = CrtRead(buffer, sizeof buffer, file)) > 0) {
    for (UINT32 i = 0; i < got; ++i) {
      line.push_back(buffer[i]);
      // A line ends at its newline or at 199 bytes, whichever comes first; the newline itself
      // counts among the bytes.
      if (buffer[i] == '\n' || static_cast<INT32>(line.size()) == kTipLineBytes) {
        TakeTipLine(line, tip);
        line.clear();
      }
    }
  }
  // A last line with no newline after it is still in the buffer here and would otherwise be lost.
  if (!line.empty()) TakeTipLine(line, tip);
  CrtClose(file);
  return TRUE;
}

// M := M x N for 4 x 4 matrices stored row by row.
void MultiplyInto(REAL* m, const REAL* n) {
  // The product is gathered in a separate array because each row of m is still being read while
  // its new values are formed.
  REAL r[16];
  for (INT32 row = 0; row < 4; ++row)
    for (INT32 col = 0; col < 4; ++col) {
      REAL sum = 0.0f;
      for (INT32 k = 0; k < 4; ++k) sum += m[row * 4 + k] * n[k * 4 + col];
      r[row * 4 + col] = sum;
    }
  std::memcpy(m, r, sizeof r);
}

void SetRows(REAL* t, const REAL (&rows)[16]) { std::memcpy(t, rows, sizeof rows); }

DigitizerArm* ArmOf(HciSession* session) {
  return reinterpret_cast<DigitizerArm*>(reinterpret_cast<UINT8*>(session) - offsetof(DigitizerArm, session));
}

// Every handler first shows the failure with the port and the rate.
void ShowFailure(HciSession* s, HciResult message) {
  CHAR text[256];
  std::snprintf(text, sizeof text, "\n%s: port %d, %ld baud\n", message, s->port, static_cast<long>(s->baud));
  AuthoringApp* app = GetAuthoringApp();
  MessageBoxA(app ? app->GetMainWindow() : 0, text, "Digitizer", MB_OK);
}

HciResult OnTimedOut(HciSession* s, HciResult message) {
  ShowFailure(s, message);
  --g_retries;
  // The pause lets the rest of a late packet arrive, so that the purge removes it too. Left in the
  // port, those bytes would be taken for the start of the next packet.
  BusyWait(0.05f);
  PurgeSerialPort(s->port);
  ResetPacketState(s);
  return message;
}

HciResult OnBadPort(HciSession* s, HciResult message) {
  ShowFailure(s, message);
  --g_retries;
  return message;
}

HciResult OnBadPacket(HciSession* s, HciResult message) {
  ShowFailure(s, message);
  // At 0 the counter goes back to 10 and the module is sent a resync; until then the bad packet is
  // only shown and returned.
  if (--g_retries <= 0) {
    g_retries = kRetries;
    ResyncSession(s);
  }
  return message;
}

// Opening is tried again while the counter stays above 0.
HciResult OnCantConnect(HciSession* s, HciResult message) {
  ShowFailure(s, message);
  // From a fresh counter of 10 this asks for nine more tries, so ConnectArm makes ten attempts
  // before the tenth failure is returned as final.
  if (--g_retries > 0) return hciTryAgain;
  g_retries = kRetries;
  return message;
}

REAL Distance(const DigitizerArm* arm) {
  const REAL dx = arm->x - arm->reference[0], dy = arm->y - arm->reference[1],
             dz = arm->z - arm->reference[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void SendArmRequest(DigitizerArm* arm, INT32 encoders) {
  RequestMotion(&arm->session, arm->timerWanted, arm->analogCount, encoders);
}

// Anything but a complete packet, including hciNotComplete, passes straight through without
// touching the angles or running the callback. The joint angles are ready before the callback
// runs, since Kinematics works from them.
HciResult AfterPacket(DigitizerArm* arm, HciResult r) {
  if (r != hciSuccess) return r;
  JointAngles(arm);
  if (arm->updateCallback) arm->updateCallback(arm);
  return r;
}

}  // namespace

// Clears the session's handlers and texts, so InstallArmHandlers has to come after it. The port
// and rate set here are replaced by those given to ConnectArm.
void InitArm(DigitizerArm* arm) {
  InitSession(&arm->session, 1, 9600);
  CopyText(arm->lengthUnit, "inches");
  CopyText(arm->angleUnit, "degrees");
  CopyText(arm->angleFormat, "xyz fixed");
  arm->timerWanted = 0;
  arm->analogCount = 0;
  arm->updateCallback = nullptr;
  arm->beta = 0.0f;
}

// The counter starts at 10 whenever the handlers go in, so an earlier
// connection's failures do not shorten the next one's retries.
void InstallArmHandlers(DigitizerArm* arm) {
  g_retries = kRetries;
  HciSession* s = &arm->session;
  SetSessionHandler(s, hciTimedOut, OnTimedOut);
  SetSessionHandler(s, hciBadPort, OnBadPort);
  SetSessionHandler(s, hciBadPacket, OnBadPacket);
  SetSessionHandler(s, hciCantFind, OnCantConnect);
  SetSessionHandler(s, hciCantBegin, OnCantConnect);
  SetSessionHandler(s, hciCantOpenPort, OnCantConnect);
}

// The order of the queries matters: the texts decide whether a beta block is asked for and whether
// ParseParams accepts the format, and the extended parameters supply the masks for the count
// scales. The first failure ends the sequence and is returned.
HciResult ConnectArm(DigitizerArm* arm, INT32 port, INT32 baud) {
  HciSession* s = &arm->session;
  HciResult r;
  // Results are pointers compared by address; hciTryAgain arrives here as the return value of
  // OnCantConnect, passed on by ReportSessionError.
  do {
    SetSessionPort(s, port, baud);
    ResetPacketState(s);
    r = OpenSession(s);
  } while (r == hciTryAgain);
  if (r != hciSuccess) return r;
  arm->paramCount = 0;
  arm->betaCount = 0;
  if ((r = QueryStrings(s)) != hciSuccess) return r;
  const BOOL hasBeta = std::strstr(s->strings[4], "Beta") != nullptr;
  if ((r = QueryExtParams(s)) != hciSuccess) return r;
  if ((r = ReadParamBlock(s, arm->paramBlock, kArmParamBytes, &arm->paramCount)) != hciSuccess) return r;
  if (hasBeta && (r = ReadBetaBlock(s, arm->betaBlock, kArmBetaBytes, &arm->betaCount)) != hciSuccess)
    return r;
  if (!ParseParams(arm)) return ReportSessionError(s, hciBadFormat);
  // A signed word spans half a turn each way, so 16384 becomes pi/2. Without a beta block of at
  // least two bytes the angle is 0, and joint 2 then behaves like the others.
  arm->beta = hasBeta && arm->betaCount > 1 ? SignedWord(arm->betaBlock) * (kPi / 32768.0f) : 0.0f;
  for (INT32 i = 0; i < 6; ++i) {
    // The mask is the highest count, so one more is a full turn: a mask of 4095 gives 4096 counts,
    // or about 0.0879 degrees a count.
    const REAL counts = static_cast<REAL>(s->encoderMask[i]) + 1.0f;
    arm->radiansPerCount[i] = 2.0f * kPi / counts;
    arm->degreesPerCount[i] = 360.0f / counts;
  }
  return hciSuccess;
}

BOOL ParseParams(DigitizerArm* arm) {
  // The whole format text is required: an empty or cut one names no format.
  if (std::strncmp(arm->session.strings[5], kParamFormat, kHciTextBytes) != 0) return FALSE;
  // The block holds lengths in thousandths of an inch. A raw 5000 becomes 5 inches, or 127 when
  // the unit is millimetres.
  const REAL s = InInches(arm) ? 1.0f : 25.4f;
  // Six twists, six lengths and six offsets of two bytes each make exactly 36.
  if (arm->paramCount != 36) return FALSE;
  const UINT8* p = arm->paramBlock;
  for (INT32 i = 0; i < 6; ++i) arm->alpha[i] = SignedWord(p + 2 * i) * (kPi / 32768.0f);
  for (INT32 i = 0; i < 6; ++i) arm->A[i] = SignedWord(p + 12 + 2 * i) * s * 0.001f;
  for (INT32 i = 0; i < 5; ++i) arm->D[i] = SignedWord(p + 24 + 2 * i) * s * 0.001f;
  arm->D[5] = arm->baseStylusLength = SignedWord(p + 34) * s * 0.001f;
  TipCorrection tip;
  // The corrections are in inches and are scaled like the block. D4Delta is subtracted, while the
  // other two are added.
  if (ReadTipFile(&tip)) {
    arm->D[5] += tip.d5 * s;
    arm->D[4] -= tip.d4 * s;
    arm->A[5] += tip.a5 * s;
  }
  // The twists stay fixed between packets, so their sines and cosines are worked out once here and
  // Kinematics only reads them.
  for (INT32 i = 0; i < 6; ++i) {
    arm->cosAlpha[i] = std::cos(arm->alpha[i]);
    arm->sinAlpha[i] = std::sin(arm->alpha[i]);
  }
  return TRUE;
}

void JointAngles(DigitizerArm* arm) {
  const HciSession& s = arm->session;
  for (INT32 i = 0; i < 6; ++i) {
    // Encoders arrive as a leading run, so the last of each group of three stands for its group. A
    // packet with five encoders updates joints 0 to 2 and leaves 3 to 5 as they were, because
    // encoder 5 is not in it.
    if (!s.encoderFresh[i < 3 ? 2 : 5]) continue;
    // Masking keeps the count below a full turn, so angles run from 0 to just under 360 degrees.
    const INT32 count = s.encoders[i] & s.encoderMask[i];
    arm->jointRadians[i] = count * arm->radiansPerCount[i];
    arm->jointDegrees[i] = count * arm->degreesPerCount[i];
  }
}

// Needs current joint angles, so JointAngles has to run first. Without orientation, angle1 to
// angle3 keep their values from an earlier call.
void Kinematics(DigitizerArm* arm, BOOL orientation) {
  const BOOL wrist = arm->session.encoderFresh[5];
  for (INT32 i = 0; i < 6; ++i) {
    // Without fresh wrist encoders the sines and cosines of joints 3 to 5 stay from the last full
    // packet, and the tip is computed with that wrist.
    if (i >= 3 && !wrist) continue;
    arm->cosTheta[i] = std::cos(arm->jointRadians[i]);
    arm->sinTheta[i] = std::sin(arm->jointRadians[i]);
  }
  const REAL cb = std::cos(arm->beta), sb = std::sin(arm->beta);
  for (INT32 i = 0; i < 6; ++i) {
    const REAL ct = arm->cosTheta[i], st = arm->sinTheta[i];
    const REAL ca = arm->cosAlpha[i], sa = arm->sinAlpha[i];
    const REAL a = arm->A[i], d = arm->D[i];
    if (i != 2) {
      const REAL rows[16] = {
          ct,      -st,     0.0f, a,        //
          st * ca, ct * ca, -sa,  -sa * d,  //
          st * sa, ct * sa, ca,   ca * d,   //
          0.0f,    0.0f,    0.0f, 1.0f,     //
      };
      SetRows(arm->jointTransforms[i], rows);
    } else {
      // Joint 2 carries the extra rotation beta. With beta 0, cb is 1 and sb is 0, and these rows
      // reduce to the ones used for the other joints.
      const REAL rows[16] = {
          ct * cb,
          -st * cb,
          sb,
          a + sb * d,  //
          ca * st + sa * sb * ct,
          ca * ct - sa * sb * st,
          -sa * cb,
          -sa * cb * d,  //
          sa * st - ca * sb * ct,
          sa * ct + ca * sb * st,
          ca * cb,
          ca * cb * d,  //
          0.0f,
          0.0f,
          0.0f,
          1.0f,  //
      };
      SetRows(arm->jointTransforms[i], rows);
    }
  }
  REAL* M = arm->tipMatrix;
  std::memcpy(M, arm->jointTransforms[0], sizeof arm->tipMatrix);
  for (INT32 i = 0; i < 6; ++i) {
    // Each transform is multiplied on the right, working outward from the base, so after step i
    // the fourth column holds the origin of frame i in base coordinates.
    if (i > 0) MultiplyInto(M, arm->jointTransforms[i]);
    arm->jointOrigins[i][0] = M[3];
    arm->jointOrigins[i][1] = M[7];
    arm->jointOrigins[i][2] = M[11];
  }
  // D[5] includes the stylus length, so the origin of the last frame is the tip.
  arm->x = M[3];
  arm->y = M[7];
  arm->z = M[11];
  if (!orientation) return;
  const CHAR* f = arm->angleFormat;
  // Rotations about fixed axes equal Euler rotations in the reverse order, which is why two names
  // share each branch.
  if (SameText(f, "xyz fixed") || SameText(f, "zyx Euler")) {
    arm->angle1 = std::atan2(M[9], M[10]);
    // The square root is never negative, so this middle angle stays within -90 to 90 degrees; the
    // other two cover the full turn.
    arm->angle2 = std::atan2(-M[8], std::sqrt(M[4] * M[4] + M[0] * M[0]));
    arm->angle3 = std::atan2(M[4], M[0]);
  } else if (SameText(f, "yxz fixed") || SameText(f, "zxy Euler")) {
    arm->angle1 = std::atan2(-M[6], std::sqrt(M[10] * M[10] + M[2] * M[2]));
    arm->angle2 = std::atan2(M[2], M[10]);
    arm->angle3 = std::atan2(M[4], M[5]);
  } else if (SameText(f, "zyx fixed") || SameText(f, "xyz Euler")) {
    arm->angle1 = std::atan2(-M[6], M[10]);
    arm->angle2 = std::atan2(M[2], std::sqrt(M[10] * M[10] + M[6] * M[6]));
    arm->angle3 = std::atan2(-M[1], M[0]);
  }
  if (SameText(arm->angleUnit, "degrees")) {
    arm->angle1 *= kDegreesPerRadian;
    arm->angle2 *= kDegreesPerRadian;
    arm->angle3 *= kDegreesPerRadian;
  }
}

HciResult UpdatePose(DigitizerArm* arm) {
  SendArmRequest(arm, 6);
  const HciResult r = WaitPacket(&arm->session);
  if (r == hciSuccess) {
    JointAngles(arm);
    Kinematics(arm, TRUE);
  }
  return r;
}

// Works as UpdatePose does but skips the angles, for callers that need only the tip.
HciResult UpdatePosition(DigitizerArm* arm) {
  SendArmRequest(arm, 6);
  const HciResult r = WaitPacket(&arm->session);
  if (r == hciSuccess) {
    JointAngles(arm);
    Kinematics(arm, FALSE);
  }
  return r;
}

// Stops at the joint angles, so the tip fields keep their earlier values. Asking for 3 brings a
// five-encoder packet, the smallest that carries encoders.
HciResult UpdateJoints(DigitizerArm* arm, INT32 encoders) {
  SendArmRequest(arm, encoders);
  const HciResult r = WaitPacket(&arm->session);
  if (r == hciSuccess) JointAngles(arm);
  return r;
}

void ArmPositionUpdate(DigitizerArm* arm) { Kinematics(arm, FALSE); }
void ArmPoseUpdate(DigitizerArm* arm) { Kinematics(arm, TRUE); }

// The callback is stored before the request goes out, and stays in force for later polls until it
// is replaced. It may be null.
void StartRequest(DigitizerArm* arm, INT32 encoders, ArmUpdate update) {
  arm->updateCallback = update;
  SendArmRequest(arm, encoders);
}

HciResult StartArmStream(DigitizerArm* arm, INT32 encoders, INT32 delay, INT32 threshold, ArmUpdate update) {
  arm->updateCallback = update;
  const UINT8 analog[8] = {};
  // Seven entries, because StartMotionStream reads a seventh when more than six encoders are asked
  // for. Each keeps the low eight bits of the threshold, so 300 is sent as 44.
  UINT8 thresholds[7];
  for (UINT8& t : thresholds) t = static_cast<UINT8>(threshold);
  return StartMotionStream(&arm->session, arm->timerWanted, arm->analogCount, encoders, delay, 0, analog,
                           thresholds);
}

HciResult PollArm(DigitizerArm* arm) { return AfterPacket(arm, PollPacket(&arm->session, 2)); }
HciResult PollArmNoWait(DigitizerArm* arm) { return AfterPacket(arm, PollPacketNoWait(&arm->session)); }

void SetLengthUnit(DigitizerArm* arm, const CHAR* unit) {
  // The unit must be stored before the block is parsed, since ParseParams chooses its scale by it.
  // Parsing sets D[5] again from the block, so a tip offset has to be applied after the unit is
  // chosen. The tip position keeps the old unit until Kinematics next runs.
  CopyText(arm->lengthUnit, unit);
  ParseParams(arm);
}
void SetAngleUnit(DigitizerArm* arm, const CHAR* unit) { CopyText(arm->angleUnit, unit); }
void SetAngleFormat(DigitizerArm* arm, const CHAR* format) { CopyText(arm->angleFormat, format); }
void SetArmTimer(DigitizerArm* arm, BOOL on) { arm->timerWanted = on ? 1 : 0; }
void SetArmAnalogCount(DigitizerArm* arm, INT32 count) { arm->analogCount = count > 0 ? count : 0; }

void SetTipOffset(DigitizerArm* arm, ArmTip tip, REAL length) {
  REAL extra = 0.0f;
  if (tip == armTipStandard) extra = InInches(arm) ? 0.242f : 6.1468f;
  if (tip == armTipLength) extra = length;
  // Starts from the arm's own length each time, so repeated calls replace the extra length instead
  // of adding up. A given length is taken in the current length unit.
  arm->D[5] = arm->baseStylusLength + extra;
}

INT32 ButtonClick(DigitizerArm* arm) {
  if (UpdatePosition(arm) != hciSuccess) return 0;
  const INT32 buttons = arm->session.buttons;
  // Counts a press only when no button was down before. Button bytes 0, 1, 1, 3, 0, 2 return 0, 1,
  // 0, 0, 0, 2: adding a second button to a held one is not a new press.
  const INT32 pressed = buttons && !arm->lastButtons ? buttons : 0;
  arm->lastButtons = buttons;
  return pressed;
}

INT32 ButtonStroke(DigitizerArm* arm, REAL minimumDistance) {
  if (UpdatePosition(arm) != hciSuccess) return 0;
  const INT32 buttons = arm->session.buttons;
  const INT32 before = arm->lastButtons;
  // Stored on each successful read, whatever is returned. ButtonClick uses the same field, so a
  // press seen by one is no longer new to the other.
  arm->lastButtons = buttons;
  if (buttons & 2) {
    arm->lastDistance = Distance(arm);
    // The first point of a stroke is taken at once, later ones only at the minimum distance from
    // the last point taken. With a minimum of 0.5, moving 0.3 returns 0, while reaching 0.6
    // returns 2 and makes that place the new reference.
    if (!arm->strokeStarted || arm->lastDistance >= minimumDistance) {
      SetReference(arm, arm->x, arm->y, arm->z);
      arm->strokeStarted = 1;
      return 2;
    }
    return 0;
  }
  // Reached only while button bit 2 is up. A new press of bit 1 ends the stroke, so the next point
  // is taken at any distance; releasing bit 2 alone does not end it.
  if ((buttons & 1) && !(before & 1)) {
    arm->strokeStarted = 0;
    return 1;
  }
  return 0;
}

void SetReference(DigitizerArm* arm, REAL x, REAL y, REAL z) {
  arm->reference[0] = x;
  arm->reference[1] = y;
  arm->reference[2] = z;
}
