// The digitizer's protocol against the module double: finding the module
// among stray bytes and not finding a silent one, the texts and blocks
// (cut when too long), motion packets of every length, corrupted and cut
// packets, the replies, the configuration password and the handlers.
#include "digi/HciSession.h"

#include <cstring>
#include <string>
#include <vector>

#include "digi/DigiFixture.h"
#include "platform/win/Registry.h"

namespace {

// Runs one session on port 1 against the fixture's module double. A test first tells the module
// what to send or how to misbehave, then opens the session and compares the session's fields with
// what the module was given. Calls that wait for an answer go through OnHost, while pure lookups
// such as PacketLength and opens that are refused at the port run directly on the test's thread.
class HciSessionTest : public DigiFixture {
 protected:
  void SetUp() override {
    DigiFixture::SetUp();
    // The struct has no initializer, so its bytes are cleared first; a field that InitSession left
    // alone would otherwise hold garbage.
    std::memset(&session, 0, sizeof session);
    InitSession(&session, 1, 19200);
  }
  // Opens the session and reads the texts, on the host's thread.
  void Open() {
    // A failed ASSERT leaves only this helper, not the test that called it, so the first failure
    // reported is the one to look at.
    ASSERT_EQ(OnHost([this] { return OpenSession(&session); }), hciSuccess);
    ASSERT_EQ(OnHost([this] { return QueryStrings(&session); }), hciSuccess);
  }
  // Request and wait share one host call. What comes back is WaitPacket's result; nothing from
  // RequestMotion itself is checked here.
  HciResult Motion(BOOL timer, INT32 analog, INT32 encoders) {
    return OnHost([&] {
      RequestMotion(&session, timer, analog, encoders);
      return WaitPacket(&session);
    });
  }

  HciSession session;
};

// Handlers that count their calls.
int g_handled = 0;
HciResult CountingHandler(HciSession*, HciResult message) {
  ++g_handled;
  return message;
}

TEST_F(HciSessionTest, FindsTheModuleAmongStrayBytesAndReadsItsTexts) {
  module.SetStrayAroundImmc(true);
  Open();
  EXPECT_EQ(SerialInputCount(1), 0);  // the stray byte after the echo was purged
  EXPECT_STREQ(session.strings[5], "Format DH0.5");
  EXPECT_STREQ(session.strings[6], "HCI 2.0");
  EXPECT_STREQ(session.strings[3], "PASSWORD");
  EXPECT_FLOAT_EQ(SessionVersion(&session), 2.0f);
  EXPECT_FLOAT_EQ(session.fastTimeout, 0.1f);
}

TEST_F(HciSessionTest, ASilentModuleIsNotFoundAfterTheSlowTimeOut) {
  module.SetSilent(true);
  const UINT32 start = Now();
  EXPECT_EQ(OnHost([this] { return OpenSession(&session); }), hciCantFind);
  // The slow time-out is 3000 ms: the search may not give up earlier, and may overrun by 15 ms at
  // most.
  EXPECT_GE(Now() - start, 3000u);
  EXPECT_LE(Now() - start, 3015u);
}

TEST_F(HciSessionTest, ABadPortOrAMissingDeviceFails) {
  InitSession(&session, 5, 19200);
  EXPECT_EQ(OpenSession(&session), hciBadPort);
  HKEY key = 0;
  // The key is opened, not created, so it has to exist before the test starts.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kemra Entertainment\\Serial Ports", 0, 0, &key), 0);
  const char missing[] = "/nonexistent/tty";
  // The value maps port 2 to a device path. The size includes the terminating zero, which REG_SZ
  // data is expected to carry.
  RegSetValueExA(key, "COM2", 0, REG_SZ, reinterpret_cast<const uint8_t*>(missing), sizeof missing);
  RegCloseKey(key);
  InitSession(&session, 2, 19200);
  EXPECT_EQ(OpenSession(&session), hciCantOpenPort);
}

TEST_F(HciSessionTest, MotionPacketsCarryWhatTheRequestAsked) {
  Open();
  // A count travels as two bytes of seven bits, because the top bit marks a header: 127 * 128 +
  // 127 = 16383 is the largest that fits.
  const int32_t counts[7] = {16383, 1, 200, 8192, 4096, 77, 9};  // 16383: bytes 0x7F, 0x7F
  const int32_t analog[8] = {255, 2, 3, 4, 5, 6, 7, 8};
  module.SetEncoders(counts);
  module.SetAnalog(analog);
  module.SetButtons(5);
  struct Case {
    BOOL timer;
    INT32 analog;
    INT32 encoders;
    INT32 request;
    INT32 length;
    INT32 encodersCarried;
    INT32 analogCarried;
  };
  // The request byte can only name certain sizes, so a request is rounded up: 3 encoders bring 5,
  // and 5 analog values bring 8. The lengths fit one byte for the buttons, two for the timer, two
  // per encoder, and one per analog value plus one more when any are carried. For 0x25 that is 1 +
  // 2 + 10 + 2 + 1 = 16.
  const Case cases[] = {
      {FALSE, 0, 6, 0x03, 13, 6, 0},
      {TRUE, 2, 3, 0x25, 16, 5, 2},
      {TRUE, 5, 7, 0x2E, 26, 7, 8},
      {FALSE, 4, 0, 0x08, 6, 0, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MotionRequestByte(c.timer, c.analog, c.encoders), c.request);
    EXPECT_EQ(PacketLength(c.request | 0x80), c.length);
    // The third row stores all seven counts and the fourth carries none but expects zeros, so the
    // old counts must go first.
    std::memset(session.encoders, 0, sizeof session.encoders);
    module.ClearRecords();
    ASSERT_EQ(Motion(c.timer, c.analog, c.encoders), hciSuccess) << c.request;
    const std::vector<uint8_t> reply = module.Replies();
    // PacketLength leaves out the header byte, hence the one added.
    ASSERT_EQ(reply.size(), static_cast<size_t>(c.length + 1));
    EXPECT_EQ(reply[0], c.request | 0x80);
    EXPECT_EQ(session.header, c.request | 0x80);
    EXPECT_EQ(session.buttons, 5);
    // Each button entry holds its masked bit, not 0 or 1: 5 is binary 101, so entry 2 is 4.
    EXPECT_EQ(session.button[2], 4);
    EXPECT_EQ(session.timerFresh, c.timer);
    for (INT32 i = 0; i < 7; ++i) {
      EXPECT_EQ(session.encoderFresh[i], i < c.encodersCarried ? 1 : 0);
      EXPECT_EQ(session.encoders[i], i < c.encodersCarried ? counts[i] : 0);
    }
    for (INT32 i = 0; i < 8; ++i) {
      EXPECT_EQ(session.analogFresh[i], i < c.analogCarried ? 1 : 0);
      if (i < c.analogCarried && i < 7) {
        EXPECT_EQ(session.analog[i], analog[i]);
      }
    }
    EXPECT_EQ(session.pending, 0);
  }
}

TEST_F(HciSessionTest, CorruptedAndCutPacketsFailAndTheSessionGoesOn) {
  Open();
  int32_t counts[7] = {1, 2, 3, 4, 5, 6, 7};
  module.SetEncoders(counts);
  // PacketLength gives -1 for 0xC0, so there is no telling how many bytes would follow.
  module.CorruptNextHeader(0xC0);
  EXPECT_EQ(Motion(FALSE, 0, 6), hciBadPacket);
  OnHost([this] {
    // Only the header was spoiled, so the body's bytes may still come in. Both calls are made
    // before the next request, lest those bytes be taken for its reply.
    ResyncSession(&session);
    ResetPacketState(&session);
    return 0;
  });
  module.CorruptNextHeader(0x41);  // a data byte where a header belongs
  EXPECT_EQ(Motion(FALSE, 0, 6), hciBadPacket);
  OnHost([this] {
    ResyncSession(&session);
    ResetPacketState(&session);
    return 0;
  });
  // Here the bytes simply stop, so the wait ends on the fast time-out of 0.1 s, and resetting the
  // packet state is enough to go on.
  module.CutNextPacket(5);
  const UINT32 start = Now();
  EXPECT_EQ(Motion(FALSE, 0, 6), hciTimedOut);
  EXPECT_GE(Now() - start, 100u);
  OnHost([this] {
    ResetPacketState(&session);
    return 0;
  });
  ASSERT_EQ(Motion(FALSE, 0, 6), hciSuccess);
  EXPECT_EQ(session.encoders[5], 6);
  // Headers the command table does not give.
  EXPECT_EQ(PacketLength(0xC0), -1);
  EXPECT_EQ(PacketLength(0xD3), -1);
  EXPECT_EQ(PacketLength(0xD4), 1);
  EXPECT_EQ(PacketLength(0xFF), 1);
}

TEST_F(HciSessionTest, RepliesAndBlocksAreDecodedAndOverlongOnesCut) {
  const uint16_t masks[6] = {0x3FFF, 0x1FFF, 0x0FFF, 0x3FFF, 0x3FFF, 0x7FF};
  // Unlike the encoder masks, these words use all 16 bits, more than two seven-bit bytes could
  // carry.
  const uint16_t words[6] = {1, 0x1234, 3, 4, 5, 0xFFFF};
  module.SetEncoderMasks(masks);
  module.SetWordValues(words);
  // Must come before Open, which reads the texts. Of the 44 characters 31 are kept; were the other
  // 13 left in the input, the next text would start with them.
  module.SetText(204, std::string(40, 'a') + "Beta");
  Open();
  EXPECT_EQ(std::string(session.strings[4]), std::string(31, 'a'));  // cut, the rest drained
  EXPECT_STREQ(session.strings[5], "Format DH0.5");
  ASSERT_EQ(OnHost([this] { return QueryExtParams(&session); }), hciSuccess);
  for (INT32 i = 0; i < 6; ++i) EXPECT_EQ(session.encoderMask[i], masks[i]);
  EXPECT_EQ(session.extValue, 0x0102);
  ASSERT_EQ(OnHost([this] { return QueryWordValues(&session); }), hciSuccess);
  EXPECT_EQ(session.wordValues[1], 0x1234);
  EXPECT_EQ(session.wordValues[5], 0xFFFF);
  ASSERT_EQ(OnHost([this] { return RequestReport(&session, 0x2A); }), hciSuccess);
  EXPECT_EQ(session.reportByte, 0x2A);
  EXPECT_EQ(session.reportFresh, 1);
  ASSERT_EQ(OnHost([this] { return Query194(&session); }), hciSuccess);

  UINT8 block[40];
  INT32 count = 0;
  ASSERT_EQ(OnHost([&] { return ReadParamBlock(&session, block, 40, &count); }), hciSuccess);
  EXPECT_EQ(count, 36);
  // One byte more than the buffer holds. A block is refused when too long, where a text is cut.
  module.SetParamBlock(std::vector<uint8_t>(41, 7));
  EXPECT_EQ(OnHost([&] { return ReadParamBlock(&session, block, 40, &count); }), hciBadFormat);
  module.SetBetaBlock({0x40, 0x00});
  ASSERT_EQ(OnHost([&] { return ReadBetaBlock(&session, block, 12, &count); }), hciSuccess);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(block[0], 0x40);
  ASSERT_EQ(OnHost([this] { return QueryStrings(&session); }), hciSuccess);  // nothing left behind
}

TEST_F(HciSessionTest, TheConfigurationPasswordAndTheHandlers) {
  Open();
  for (INT32 i = 0; i < kHciHandlerCount; ++i) session.handlers[i] = CountingHandler;
  SetDefaultSessionHandler(&session, CountingHandler);
  // The counter is global and outlives a test, so it starts again here.
  g_handled = 0;
  const UINT16 values[6] = {0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C};
  module.SetAcceptPassword(false);
  EXPECT_EQ(OnHost([&] { return ConfigWordValues(&session, values); }), hciBadPassword);
  // Every handler counts, so zero shows that ConfigWordValues returns its failure without calling
  // one; that is left to ReportSessionError.
  EXPECT_EQ(g_handled, 0);
  EXPECT_TRUE(module.ConfigData().empty());
  module.SetAcceptPassword(true);
  EXPECT_EQ(OnHost([&] { return ConfigWordValues(&session, values); }), hciSuccess);
  // Words go out high byte first, 0x0102 as 1 then 2, and two zero bytes follow the twelve.
  EXPECT_EQ(module.ConfigData(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0}));
  EXPECT_EQ(g_handled, 0);

  // A failure goes to its handler; without one to the default; success passes.
  EXPECT_EQ(ReportSessionError(&session, hciTimedOut), hciTimedOut);
  EXPECT_EQ(g_handled, 1);
  EXPECT_TRUE(SetSessionHandler(&session, hciTimedOut, nullptr));
  // Success has no handler slot, so setting one is refused.
  EXPECT_FALSE(SetSessionHandler(&session, hciSuccess, CountingHandler));
  EXPECT_EQ(ReportSessionError(&session, hciTimedOut), hciTimedOut);
  EXPECT_EQ(g_handled, 2);
  SetDefaultSessionHandler(&session, nullptr);
  EXPECT_EQ(ReportSessionError(&session, hciTimedOut), hciTimedOut);
  EXPECT_EQ(ReportSessionError(&session, hciSuccess), hciSuccess);
  // Not being complete is no failure: the count stays at 2 although the other slots still hold
  // CountingHandler.
  EXPECT_EQ(ReportSessionError(&session, hciNotComplete), hciNotComplete);
  EXPECT_EQ(g_handled, 2);
}

TEST_F(HciSessionTest, BaudCodesAndTheStream) {
  struct Case {
    INT32 baud;
    INT32 code;
  };
  // The high digit picks the base rate, 115200 or 38400, and the low digit says how often it is
  // halved: 0x12 is 38400 / 4 = 9600.
  const Case cases[] = {{115200, 0x00}, {57600, 0x01}, {28800, 0x02}, {14400, 0x03},
                        {38400, 0x10},  {19200, 0x11}, {9600, 0x12}};
  for (const Case& c : cases) {
    EXPECT_EQ(BaudCode(c.baud), c.code);
    EXPECT_EQ(BaudOfCode(c.code), c.baud);
  }
  EXPECT_EQ(BaudOfCode(0x55), 9600);
  Open();
  // 38 is shorthand for 38400. The session's field and the port's own setting must both follow.
  ASSERT_EQ(OnHost([this] { return SetSessionBaud(&session, 38); }), hciSuccess);
  EXPECT_EQ(session.baud, 38400);
  DCB dcb{};
  ASSERT_TRUE(GetCommState(GetSerialHandle(1), &dcb));
  EXPECT_EQ(dcb.BaudRate, 38400u);
  const int32_t counts[7] = {10, 20, 30, 40, 50, 60, 70};
  module.SetEncoders(counts);
  module.ClearRecords();
  const UINT8 analog[8] = {};
  const UINT8 thresholds[6] = {1, 1, 1, 1, 1, 1};
  OnHost([&] { return StartMotionStream(&session, FALSE, 0, 6, 0x0102, 0, analog, thresholds); });
  EXPECT_EQ(OnHost([this] { return WaitPacket(&session); }), hciSuccess);  // 207
  EXPECT_EQ(session.header, 207);
  const std::vector<uint8_t> sent = module.Received();
  // The command, the 0x0102 word high byte first, the motion request byte (0x03 for six encoders),
  // the 0 argument, eight analog bytes and six thresholds: 19 in all.
  ASSERT_EQ(sent.size(), 1u + 2 + 1 + 1 + 8 + 6);
  EXPECT_EQ(sent[0], 207);
  EXPECT_EQ(sent[1], 0x01);
  EXPECT_EQ(sent[2], 0x02);
  EXPECT_EQ(sent[3], 0x03);
  // No new request was made: this packet comes from the stream, after the 207 that answered the
  // command.
  EXPECT_EQ(OnHost([this] { return WaitPacket(&session); }), hciSuccess);
  EXPECT_EQ(session.encoders[5], 60);
}

}  // namespace
