// The digitizer arm: its six joint encoder counts turned into the position
// and orientation of the stylus tip. The geometry comes from the arm itself:
// a parameter block in the format "Format DH0.5" gives the twists, lengths
// and offsets of a six-joint chain in the modified Denavit-Hartenberg
// convention, the text file MSTIP.DAT in the current folder may correct the
// tip, and reply 198 gives each encoder's counts per revolution.
#pragma once

#include "digi/HciSession.h"
#include "generic/Types.h"

struct DigitizerArm;
// What runs after each packet while the arm streams or polls.
using ArmUpdate = void (*)(DigitizerArm* arm);

constexpr INT32 kArmParamBytes = 40;
constexpr INT32 kArmBetaBytes = 12;
constexpr INT32 kArmUnitBytes = 16;

struct DigitizerArm {
  REAL x, y, z;                 // the tip, in the length unit
  REAL angle1, angle2, angle3;  // the tip's orientation, in the angle format and unit
  REAL tipMatrix[16];           // the chain's product, row by row
  REAL jointOrigins[6][3];      // each joint frame's origin, in the length unit
  REAL jointRadians[6];
  REAL jointDegrees[6];
  CHAR lengthUnit[kArmUnitBytes];   // "inches", or any other text: millimetres
  CHAR angleUnit[kArmUnitBytes];    // "degrees", or any other text: radians
  CHAR angleFormat[kArmUnitBytes];  // "xyz fixed", "zyx Euler", "yxz fixed", "zxy Euler", "zyx fixed", "xyz
                                    // Euler"
  REAL D[6];                        // link offsets; D[5] is the stylus length
  REAL A[6];                        // link lengths
  REAL alpha[6];                    // link twists, radians
  REAL beta;                        // extra rotation of joint 2, radians
  REAL radiansPerCount[6];
  REAL degreesPerCount[6];
  REAL jointTransforms[6][16];  // row by row
  REAL cosTheta[6], sinTheta[6], cosAlpha[6], sinAlpha[6];
  INT32 timerWanted;
  INT32 analogCount;
  ArmUpdate updateCallback;
  HciSession session;
  UINT8 paramBlock[kArmParamBytes];
  INT32 paramCount;
  UINT8 betaBlock[kArmBetaBytes];
  INT32 betaCount;
  REAL lastDistance;
  REAL reference[3];
  REAL baseStylusLength;
  // The button byte of the previous poll and whether a stroke has stored
  // its first point: what makes a press count once.
  INT32 lastButtons;
  INT32 strokeStarted;
};

void InitArm(DigitizerArm* arm);
void InstallArmHandlers(DigitizerArm* arm);
HciResult ConnectArm(DigitizerArm* arm, INT32 port, INT32 baud);
// The geometry from the parameter block, the format text and MSTIP.DAT;
// FALSE when the block is not one this arm knows.
BOOL ParseParams(DigitizerArm* arm);
void JointAngles(DigitizerArm* arm);
void Kinematics(DigitizerArm* arm, BOOL orientation);

HciResult UpdatePose(DigitizerArm* arm);
HciResult UpdatePosition(DigitizerArm* arm);
HciResult UpdateJoints(DigitizerArm* arm, INT32 encoders);  // 3 or 6
// The update callbacks: the tip alone, or the tip and its angles.
void ArmPositionUpdate(DigitizerArm* arm);
void ArmPoseUpdate(DigitizerArm* arm);
// A motion request for 3 or 6 encoders whose packet PollArm decodes.
void StartRequest(DigitizerArm* arm, INT32 encoders, ArmUpdate update);
// A stream of packets for 3 or 6 encoders: every encoder with the one
// threshold, no analog thresholds.
HciResult StartArmStream(DigitizerArm* arm, INT32 encoders, INT32 delay, INT32 threshold, ArmUpdate update);
HciResult PollArm(DigitizerArm* arm);
HciResult PollArmNoWait(DigitizerArm* arm);

void SetLengthUnit(DigitizerArm* arm, const CHAR* unit);  // parses the block again
void SetAngleUnit(DigitizerArm* arm, const CHAR* unit);
void SetAngleFormat(DigitizerArm* arm, const CHAR* format);
void SetArmTimer(DigitizerArm* arm, BOOL on);
void SetArmAnalogCount(DigitizerArm* arm, INT32 count);  // 0 clears it

// The stylus length: the arm's own plus the standard tip (0.242 inches,
// 6.1468 mm), plus nothing, or plus a given length.
enum ArmTip : INT32 { armTipStandard, armTipNone, armTipLength };
void SetTipOffset(DigitizerArm* arm, ArmTip tip, REAL length);

INT32 ButtonClick(DigitizerArm* arm);
INT32 ButtonStroke(DigitizerArm* arm, REAL minimumDistance);
void SetReference(DigitizerArm* arm, REAL x, REAL y, REAL z);
