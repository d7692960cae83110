// The digitizer arm: the geometry from the parameter block and MSTIP.DAT,
// joint angles, the chain against numpy's reference (tests/tools/
// dh_chain_reference.py), and the application's open, read and close with
// their failures shown to the user.
#include "digi/DigitizerArm.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "digi/DigiFixture.h"
#include "digi/Digitizer.h"
#include "digi/SerialPort.h"
#include "platform/win/User.h"

namespace {

// One row of the reference: six encoder counts, the tip position they lead to, and the angles in
// degrees. The first index of angles is the row of the formats table in the pose test, so its
// order and that table's must stay the same.
struct DhCase {
  INT32 counts[6];
  double tip[3];
  double angles[3][3];
};
#include "../data/digi/DhChainReference.inc"

constexpr double kPi = 3.14159265358979;

// Packs 16-bit values high byte first, the order the parameter block uses. The cast to unsigned
// keeps the shift free of sign bits: -16384 is 0xC000 and gives the bytes C0, 00.
std::vector<uint8_t> Words(const int16_t* values, int count) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i) {
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(values[i]) >> 8));
    bytes.push_back(static_cast<uint8_t>(values[i] & 0xFF));
  }
  return bytes;
}

// An arm read from a block without a port: the format text, the block.
void LoadBlock(DigitizerArm* arm, const int16_t values[18], const char* format = "Format DH0.5") {
  // InitArm comes first so that values left by an earlier load in the same test don't carry over
  // into this one. Tests call ParseParams themselves, which lets them alter the loaded arm before
  // it is parsed.
  InitArm(arm);
  std::snprintf(arm->session.strings[5], kHciTextBytes, "%s", format);
  const std::vector<uint8_t> block = Words(values, 18);
  std::copy(block.begin(), block.end(), arm->paramBlock);
  // The count is in bytes: 18 words of two bytes. A block of 34 is refused by ParseParams.
  arm->paramCount = 36;
}

// MSTIP.DAT in the current folder for the life of the object.
struct TipFile {
  explicit TipFile(const char* text) {
    FILE* f = std::fopen("MSTIP.DAT", "w");
    std::fputs(text, f);
    std::fclose(f);
  }
  // The file has to go again because ParseParams picks it up from the current folder, where it
  // would shift the geometry in later tests.
  ~TipFile() { std::remove("MSTIP.DAT"); }
};

class DigitizerArmTest : public DigiFixture {
 protected:
  // Message boxes are cleared because tests compare exact counts of them, and a leftover MSTIP.DAT
  // is removed because it would change the parsed lengths.
  void SetUp() override {
    DigiFixture::SetUp();
    platform::ClearMessageBoxes();
    std::remove("MSTIP.DAT");
    arm = DigitizerArm{};
    InitArm(&arm);
  }
  // The digitizer is closed before the base class stops the module: waits on the host's side sleep
  // on the fake clock, which the running module moves on.
  void TearDown() override {
    OnHost([] {
      CloseDigitizer();
      return 0;
    });
    platform::ClearMessageBoxes();
    DigiFixture::TearDown();
  }
  // Keeps only the boxes with this caption, in the order shown, so a test can check both their
  // number and a single text.
  static std::vector<std::string> BoxTexts(const char* caption) {
    std::vector<std::string> texts;
    for (const auto& box : platform::MessageBoxesShown())
      if (box.caption == caption) texts.push_back(box.text);
    return texts;
  }

  DigitizerArm arm;
};

TEST_F(DigitizerArmTest, TheParameterBlockGivesTheChainAndNeedsItsWholeFormat) {
  // Six twists, six link lengths and six offsets, in that order. A twist of 32768 would be pi, so
  // 16384 gives pi/2; lengths are thousandths of an inch, so 16384 gives 16.384 and the last
  // offset, 5000, gives 5.0.
  int16_t values[18] = {16384, -16384, 0, 0, 0, 0, 16384, 0, 0, 0, 0, 0, 1000, 0, 0, 0, 0, 5000};
  LoadBlock(&arm, values);
  ASSERT_TRUE(ParseParams(&arm));
  EXPECT_NEAR(arm.alpha[0], kPi / 2, 1e-6);
  EXPECT_NEAR(arm.alpha[1], -kPi / 2, 1e-6);
  EXPECT_NEAR(arm.A[0], 16.384, 1e-5);
  EXPECT_NEAR(arm.D[0], 1.0, 1e-6);
  EXPECT_NEAR(arm.D[5], 5.0, 1e-6);
  EXPECT_NEAR(arm.baseStylusLength, 5.0, 1e-6);
  EXPECT_NEAR(arm.cosAlpha[0], 0.0, 1e-6);
  SetLengthUnit(&arm, "mm");  // parses again, in millimetres
  EXPECT_NEAR(arm.A[0], 16.384 * 25.4, 1e-3);

  // The format must match in full: a missing digit, another digit and a trailing blank are each
  // refused.
  const char* const refused[] = {"", "Format DH0.", "Format", "Format DH0.6", "Format DH0.5 "};
  for (const char* format : refused) {
    LoadBlock(&arm, values, format);
    EXPECT_FALSE(ParseParams(&arm)) << '"' << format << '"';
  }
  LoadBlock(&arm, values);
  arm.paramCount = 34;
  EXPECT_FALSE(ParseParams(&arm));
}

TEST_F(DigitizerArmTest, MstipDatCorrectsTheTipOncePerKey) {
  int16_t values[18] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000, 0, 0, 0, 0, 2000, 5000};
  // The second D5Delta line must have no effect: the block's 5.0 becomes 5.5, not 6.0. Both "="
  // and a blank separate a key from its value, and the unknown key is ignored.
  TipFile file("D5Delta 0.5\nD5Delta=0.5\nD4Delta\nA5Delta = 0.25\nOther 3\n");
  LoadBlock(&arm, values);
  ASSERT_TRUE(ParseParams(&arm));
  EXPECT_NEAR(arm.D[5], 5.5, 1e-6);
  EXPECT_NEAR(arm.D[4], 2.0, 1e-6);  // a key without a value is passed over
  EXPECT_NEAR(arm.A[5], 1.25, 1e-6);
  // The base length stays as the block gives it, without the file's correction, so that a tip
  // offset can later be added to it.
  EXPECT_NEAR(arm.baseStylusLength, 5.0, 1e-6);
  SetLengthUnit(&arm, "millimetres");
  // The file's correction is in inches and is converted along with the block's length: 5.5 * 25.4
  // = 139.7.
  EXPECT_NEAR(arm.D[5], (5.0 + 0.5) * 25.4, 1e-3);
  SetTipOffset(&arm, armTipStandard, 0.0f);
  // A chosen tip takes the place of the file's 0.5 instead of adding to it. The standard tip adds
  // 6.1468 mm; a tip given by length adds its number in the current unit, here 127 + 2 = 129 mm.
  EXPECT_NEAR(arm.D[5], 5.0 * 25.4 + 6.1468, 1e-3);
  SetTipOffset(&arm, armTipLength, 2.0f);
  EXPECT_NEAR(arm.D[5], 5.0 * 25.4 + 2.0, 1e-3);
}

TEST_F(DigitizerArmTest, AStraightChainEndsAtTheSumsOfItsLinks) {
  // With all twists and joint angles zero, link lengths add up along x and offsets along z: 100 +
  // 200 + 300 + 400 thousandths give 1.0, and 10 to 60 give 0.21.
  int16_t values[18] = {0, 0, 0, 0, 0, 0, 100, 200, 300, 0, 0, 400, 10, 20, 30, 40, 50, 60};
  LoadBlock(&arm, values);
  ASSERT_TRUE(ParseParams(&arm));
  // No packet has arrived in this test, so the flag is set by hand before Kinematics is called
  // directly.
  arm.session.encoderFresh[5] = 1;
  Kinematics(&arm, TRUE);
  EXPECT_NEAR(arm.x, 1.0, 1e-6);
  EXPECT_NEAR(arm.y, 0.0, 1e-6);
  EXPECT_NEAR(arm.z, 0.21, 1e-6);
  EXPECT_EQ(arm.angle1, 0.0f);
  EXPECT_EQ(arm.angle2, 0.0f);
  EXPECT_EQ(arm.angle3, 0.0f);
  // Origin 1 lies after the first two links: 0.1 + 0.2 along x and 0.01 + 0.02 along z.
  EXPECT_NEAR(arm.jointOrigins[1][0], 0.3, 1e-6);
  EXPECT_NEAR(arm.jointOrigins[1][2], 0.03, 1e-6);
}

TEST_F(DigitizerArmTest, TheConnectedArmsPoseIsNumpysChain) {
  // The module's answers are set up before ConnectArm, since the arm takes its geometry, beta and
  // encoder masks from them while connecting.
  module.SetParamBlock(Words(kDhParams, 18));
  const int16_t beta = kDhBeta;
  module.SetBetaBlock(Words(&beta, 1));
  module.SetText(204, "Standard arm Beta");
  module.SetEncoderMasks(kDhMasks);
  ASSERT_EQ(OnHost([this] { return ConnectArm(&arm, 1, 19200); }), hciSuccess);
  EXPECT_NEAR(arm.beta, kDhBeta * kPi / 32768, 1e-7);
  EXPECT_NEAR(arm.radiansPerCount[5], 2 * kPi / 4096, 1e-9);
  // Each row holds two names for the same rotation: turns about fixed axes equal turns about the
  // moving axes in reverse order. Both names must therefore give the same three angles.
  const char* const formats[3][2] = {
      {"xyz fixed", "zyx Euler"}, {"yxz fixed", "zxy Euler"}, {"zyx fixed", "xyz Euler"}};
  for (const DhCase& c : kDhCases) {
    const int32_t counts[7] = {
        c.counts[0], c.counts[1], c.counts[2], c.counts[3], c.counts[4], c.counts[5], 0};
    module.SetEncoders(counts);
    for (int f = 0; f < 3; ++f)
      for (const char* name : formats[f]) {
        SetAngleFormat(&arm, name);
        ASSERT_EQ(OnHost([this] { return UpdatePose(&arm); }), hciSuccess);
        EXPECT_NEAR(arm.x, c.tip[0], 1e-4);
        EXPECT_NEAR(arm.y, c.tip[1], 1e-4);
        EXPECT_NEAR(arm.z, c.tip[2], 1e-4);
        EXPECT_NEAR(arm.angle1, c.angles[f][0], 2e-3) << name;
        EXPECT_NEAR(arm.angle2, c.angles[f][1], 2e-3) << name;
        EXPECT_NEAR(arm.angle3, c.angles[f][2], 2e-3) << name;
      }
  }
  SetAngleUnit(&arm, "radians");  // any other text than "degrees"
  ASSERT_EQ(OnHost([this] { return UpdatePose(&arm); }), hciSuccess);
  // The module still holds the last case's counts and the arm the last row's format, hence the
  // last case and index 2.
  EXPECT_NEAR(arm.angle1, kDhCases[std::size(kDhCases) - 1].angles[2][0] * kPi / 180, 1e-4);
}

TEST_F(DigitizerArmTest, JointAnglesFollowTheEncoderMasks) {
  ASSERT_EQ(OnHost([this] { return ConnectArm(&arm, 1, 19200); }), hciSuccess);
  EXPECT_FLOAT_EQ(arm.radiansPerCount[0], static_cast<REAL>(2 * kPi / 16384));
  // With 16384 counts to a turn, 8192 is half a turn. The second count is one whole turn plus
  // 4096, which leaves a quarter turn.
  const int32_t counts[7] = {8192, 16384 + 4096, 0, 0, 0, 0, 0};
  module.SetEncoders(counts);
  ASSERT_EQ(OnHost([this] { return UpdateJoints(&arm, 3); }), hciSuccess);
  EXPECT_NEAR(arm.jointRadians[0], kPi, 1e-6);
  EXPECT_NEAR(arm.jointDegrees[0], 180.0, 1e-4);
  EXPECT_NEAR(arm.jointDegrees[1], 90.0, 1e-4);  // 14 bits: the count wraps into the mask
}

TEST_F(DigitizerArmTest, ButtonsCountOncePerPressAndStrokesKeepTheirDistance) {
  ASSERT_EQ(OnHost([this] { return ConnectArm(&arm, 1, 19200); }), hciSuccess);
  // A click reports the button's value when it goes down and 0 while it is held; after a release
  // the next press counts again.
  const auto click = [this] { return OnHost([this] { return ButtonClick(&arm); }); };
  module.SetButtons(1);
  EXPECT_EQ(click(), 1);
  EXPECT_EQ(click(), 0);
  module.SetButtons(0);
  EXPECT_EQ(click(), 0);
  module.SetButtons(2);
  EXPECT_EQ(click(), 2);

  const auto stroke = [this] { return OnHost([this] { return ButtonStroke(&arm, 0.5f); }); };
  int32_t counts[7] = {};
  module.SetEncoders(counts);
  // Button 2 is still down from the clicks above. While it is held, a stroke gives 2 for the first
  // poll and then only once the tip is at least 0.5 from the stored reference.
  EXPECT_EQ(stroke(), 2);  // the first poll stores the reference
  EXPECT_EQ(stroke(), 0);  // not moved
  counts[0] = 2000;        // the tip swings away
  module.SetEncoders(counts);
  EXPECT_EQ(stroke(), 2);
  EXPECT_GE(arm.lastDistance, 0.5f);
  // The reference moves to the new tip, so the next distance is measured from here and not from
  // the start of the stroke.
  EXPECT_EQ(arm.reference[0], arm.x);
  module.SetButtons(1);
  // Button 1 counts once per press here too, without regard to distance.
  EXPECT_EQ(stroke(), 1);
  EXPECT_EQ(stroke(), 0);
  module.SetButtons(2);
  EXPECT_EQ(stroke(), 2);  // re-armed: the first poll again
}

TEST_F(DigitizerArmTest, ReadingWhileClosedGivesTheIdentityAndSendsNothing) {
  // Three rows of rotation followed by the position. The pose is filled in even when the read
  // returns 0, so a caller gets the identity instead of stale numbers.
  REAL pose[12];
  EXPECT_EQ(ReadDigitizerPose(pose), 0);
  const REAL identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(pose[i], identity[i]);
  EXPECT_TRUE(module.Received().empty());
}

TEST_F(DigitizerArmTest, TheOpenDigitizersPoseIsScaledAndTurned) {
  ASSERT_EQ(OnHost([] { return OpenDigitizer(72.0f, nullptr); }), 1);
  EXPECT_TRUE(IsDigitizerOpen());
  const int32_t counts[7] = {1000, 2000, 3000, 4000, 5000, 6000, 0};
  module.SetEncoders(counts);
  module.SetButtons(4);
  REAL pose[12];
  ASSERT_EQ(OnHost([&] { return ReadDigitizerPose(pose); }), 1);
  // OpenDigitizer works on the application's own arm, not on the fixture's, so the expected values
  // are taken from that one. Positions are scaled by the 72 given at opening, and z changes sign.
  const DigitizerArm* a = GetDigitizerArm();
  EXPECT_NEAR(pose[9], a->x * 72.0f, 1e-3);
  EXPECT_NEAR(pose[10], a->y * 72.0f, 1e-3);
  EXPECT_NEAR(pose[11], -a->z * 72.0f, 1e-3);
  // The rotation is about Y by -angle2, then X by -angle1, then Z by
  // -(360 - angle3): row Z of the pose is row Z of that product.
  const double a1 = -a->angle1 * kPi / 180, a2 = -a->angle2 * kPi / 180;
  // The turn about Z drops out of this row, so the check depends on angle1 and angle2 only.
  const double rowZ[3] = {std::sin(a2) * std::cos(a1), -std::sin(a1), std::cos(a2) * std::cos(a1)};
  EXPECT_NEAR(pose[6], rowZ[0], 1e-4);
  EXPECT_NEAR(pose[7], rowZ[1], 1e-4);
  EXPECT_NEAR(pose[8], rowZ[2], 1e-4);
  OnHost([] {
    CloseDigitizer();
    return 0;
  });
  EXPECT_FALSE(IsDigitizerOpen());
}

// The confirm callback's record.
std::vector<std::string> g_asked;
// What the callback returns: 0 leaves the digitizer closed, 1 has it opened again. Like g_asked it
// outlives a test, so the test sets both at its start.
INT32 g_answer = 0;
INT32 RecordConfirm(HciResult message) {
  g_asked.push_back(message);
  return g_answer;
}

TEST_F(DigitizerArmTest, TwentyOneFailedReadsCloseTheDigitizerAndAsk) {
  g_asked.clear();
  g_answer = 0;
  ASSERT_EQ(OnHost([] { return OpenDigitizer(72.0f, RecordConfirm); }), 1);
  module.SetSilent(true);
  REAL pose[12];
  // Twenty failures in a row are tolerated: each returns 0 and the identity pose, and the
  // digitizer stays open without a question.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(OnHost([&] { return ReadDigitizerPose(pose); }), 0);
  EXPECT_TRUE(IsDigitizerOpen());
  EXPECT_TRUE(g_asked.empty());
  EXPECT_EQ(pose[0], 1.0f);
  EXPECT_EQ(pose[9], 0.0f);
  // The 21st failure closes the digitizer and passes its message to the callback, which answers 0
  // here.
  OnHost([&] { return ReadDigitizerPose(pose); });
  EXPECT_FALSE(IsDigitizerOpen());
  EXPECT_EQ(g_asked, std::vector<std::string>{"Timed out waiting for packet"});
  const std::vector<std::string> boxes = BoxTexts("Digitizer");
  // Every failed read shows its own box, including the one that closes the digitizer.
  ASSERT_EQ(boxes.size(), 21u);
  EXPECT_EQ(boxes[0], "\nTimed out waiting for packet: port 1, 19200 baud\n");

  // Yes: it opens again. This time the last read meets a corrupted packet.
  module.SetSilent(false);
  ASSERT_EQ(OnHost([] { return OpenDigitizer(72.0f, RecordConfirm); }), 1);
  g_answer = 1;
  module.SetSilent(true);
  for (int i = 0; i < 20; ++i) OnHost([&] { return ReadDigitizerPose(pose); });
  // The module has to answer again for two reasons: its corrupted header must reach the host as
  // the 21st failure, and the reopening that follows the answer 1 must find a module.
  module.SetSilent(false);
  module.CorruptNextHeader(0xC0);
  OnHost([&] { return ReadDigitizerPose(pose); });
  // The callback gets the message of the last failure, not that of the twenty timeouts before it.
  EXPECT_EQ(g_asked.back(), "Corrupted packet");
  EXPECT_TRUE(IsDigitizerOpen());
}

TEST_F(DigitizerArmTest, AModuleThatNeverAnswersIsTriedTenTimes) {
  module.SetSilent(true);
  EXPECT_EQ(OnHost([] { return OpenDigitizer(72.0f, nullptr); }), 0);
  EXPECT_FALSE(IsDigitizerOpen());
  const std::vector<std::string> boxes = BoxTexts("Digitizer");
  // Each attempt shows one box, so the number of boxes counts the attempts.
  ASSERT_EQ(boxes.size(), 10u);
  for (const std::string& text : boxes) EXPECT_EQ(text, "\nUnable to find HCI: port 1, 19200 baud\n");
}

}  // namespace
