// The digitizer's port layer over a pseudo-terminal pair: refused opens,
// the rate table, reads that never wait, a timed block read that ends on the
// fake clock and leaves the port's own time-outs in force, and the output
// queue's limit.
#include "digi/SerialPort.h"

#include <string>
#include <vector>

#include "digi/DigiFixture.h"

namespace {

using SerialPortTest = DigiFixture;

TEST_F(SerialPortTest, RefusesABadPortOrRateWithoutOpeningAnything) {
  EXPECT_EQ(OpenSerialPort(5, 19200), 0);
  EXPECT_EQ(OpenSerialPort(1, 0), 0);
  EXPECT_EQ(GetSerialHandle(1), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetSerialHandle(5), 0u);
  EXPECT_EQ(ReadSerialByte(0), -1);
  EXPECT_EQ(IsValidPort(4), 1);
  EXPECT_EQ(IsValidPort(5), 0);
}

TEST_F(SerialPortTest, NormalizesShorthandAndNearRates) {
  struct Case {
    INT32 given;
    INT32 rate;
  };
  const Case cases[] = {
      {9, 9600},     {30, 38400},    {20000, 19200}, {200000, 115200}, {14, 14400},    {144, 14400},
      {19, 19200},   {192, 19200},   {38, 38400},    {384, 38400},     {57, 57600},    {58, 57600},
      {576, 57600},  {96, 9600},     {115, 115200},  {1152, 115200},   {28800, 19200}, {28801, 38400},
      {12000, 9600}, {12001, 14400}, {86400, 57600}, {86401, 115200},  {0, 9600},
  };
  for (const Case& c : cases) {
    INT32 baud = c.given;
    NormalizeBaud(&baud);
    EXPECT_EQ(baud, c.rate) << c.given;
  }
}

TEST_F(SerialPortTest, OpensAtStandardAndArbitraryRatesAndMovesBytes) {
  for (INT32 rate : {19200, 14400, 28800, 115200}) {
    ASSERT_EQ(OpenSerialPort(1, rate), 1) << rate;
    DCB dcb{};
    ASSERT_TRUE(GetCommState(GetSerialHandle(1), &dcb));
    EXPECT_EQ(dcb.BaudRate, static_cast<UINT32>(rate));
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    CloseSerialPort(1);
  }
  ASSERT_EQ(OpenSerialPort(1, 19200), 1);
  EXPECT_EQ(ReadSerialByte(1), -1);  // idle: at once, the clock never moved
  // Bytes the module takes without answering: "end session" and a word it
  // does not know.
  EXPECT_EQ(WriteSerialByte(1, 197), 1);
  EXPECT_EQ(WriteSerialString(1, "XYZ"), 1);
  module.Send({0xAB, 0x01});
  const INT32 first = OnHost([] {
    BusyWait(0.001f);  // the clock moves once the module has taken what was written
    while (SerialInputCount(1) < 2) BusyWait(0.001f);
    return ReadSerialByte(1);
  });
  EXPECT_EQ(first, 0xAB);
  EXPECT_EQ(ReadSerialByte(1), 0x01);
  EXPECT_EQ(module.Received(), (std::vector<uint8_t>{197, 'X', 'Y', 'Z'}));
}

TEST_F(SerialPortTest, ABlockReadEndsOnItsTimeOutAndRestoresThePortsTimeOuts) {
  ASSERT_EQ(OpenSerialPort(1, 19200), 1);
  module.Send({1, 2, 3, 4, 5});
  const UINT32 start = Now();
  std::vector<UINT8> buffer(13);
  const INT32 got = OnHost([&] { return ReadSerialBlock(1, buffer.data(), 13, 0.1f); });
  EXPECT_EQ(got, 5);
  EXPECT_EQ(Now() - start, 100u);
  EXPECT_EQ(buffer[4], 5);
  COMMTIMEOUTS t{};
  ASSERT_TRUE(GetCommTimeouts(GetSerialHandle(1), &t));
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 10u);
  EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 5u);
}

TEST_F(SerialPortTest, RefusesAStringAsLongAsTheOutputQueue) {
  ASSERT_EQ(OpenSerialPort(1, 19200), 1);
  const std::string longText(2048, 'x');
  EXPECT_EQ(WriteSerialString(1, longText.c_str()), 0);
  EXPECT_EQ(WriteSerialString(1, longText.substr(0, 2047).c_str()), 1);
}

TEST_F(SerialPortTest, TimersAndWaitsRunOnThePlatformClockAcrossItsWrap) {
  platform::SetFakeClock(0xFFFFFFF0u);
  SetPortTimeout(2, 0.1f);
  EXPECT_FLOAT_EQ(GetPortTimeout(2), 0.1f);
  StartPortTimer(2);
  platform::AdvanceFakeClock(50);  // past the wrap
  EXPECT_EQ(PortTimerExpired(2), 0);
  platform::AdvanceFakeClock(50);
  EXPECT_EQ(PortTimerExpired(2), 0);
  platform::AdvanceFakeClock(1);
  EXPECT_EQ(PortTimerExpired(2), 1);
  const UINT32 start = Now();
  OnHost([] { BusyWait(0.05f); });
  EXPECT_EQ(Now() - start, 50u);
  OnHost([] { BusyWait(0.0f); });
  EXPECT_EQ(Now() - start, 51u);
}

}  // namespace
