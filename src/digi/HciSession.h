// The digitizer's protocol engine: finding the arm's electronics module on
// a serial port and beginning a session, command bytes, the packets that
// answer them, the module's texts and parameter blocks, the
// password-guarded configuration command, time-outs, and failures mapped to
// message constants and installable handlers. Everything runs on the
// caller's thread and polls the port (digi/SerialPort.h).
#pragma once

#include "generic/Types.h"

// Every operation answers one of these constants; callers compare the
// answer with the constant itself (the pointer), never its text.
using HciResult = const CHAR*;
extern const CHAR hciSuccess[];            // "Success"
extern const CHAR hciNotComplete[];        // "Current packet not yet complete" (not an error)
extern const CHAR hciBadPort[];            // "Port number out of range"
extern const CHAR hciCantOpenPort[];       // "Unable to open serial port"
extern const CHAR hciCantFind[];           // "Unable to find HCI"
extern const CHAR hciCantBegin[];          // "Found HCI but can't begin session"
extern const CHAR hciTimedOut[];           // "Timed out waiting for packet"
extern const CHAR hciBadPacket[];          // "Corrupted packet"
extern const CHAR hciBadPassword[];        // "Password rejected during config command"
extern const CHAR hciNoFirmwareSupport[];  // "Firmware version does not support this feature"
extern const CHAR hciBadFormat[];          // "Unknown firmware parameter format"
// What a handler answers to have the operation tried again (code 11002):
// "Try this HCI operation again".
extern const CHAR hciTryAgain[];
constexpr INT32 kHciRetryCode = 11002;

struct HciSession;
// An error handler: gets the session and the message, answers the result
// to pass on.
using HciHandler = HciResult (*)(HciSession* session, HciResult message);

// The handler slots, in this order, then the default handler.
constexpr INT32 kHciHandlerCount = 9;

// The longest packet: 1 button byte, 2 timer bytes, 9 analog bytes and 7
// encoders of 2 bytes (header 0xAE).
constexpr INT32 kHciPacketBytes = 26;
constexpr INT32 kHciTextBytes = 32;

struct HciSession {
  INT32 port;        // 1 to 4
  INT32 baud;        // a standard rate (NormalizeBaud)
  REAL slowTimeout;  // seconds: 3.0
  REAL fastTimeout;  // seconds: 672 / baud, at least 0.1
  INT32 remaining;   // data bytes still expected; negative for an unknown header
  UINT8 header;
  UINT8 data[kHciPacketBytes];
  INT32 waitingForHeader;
  INT32 headerError;  // a byte below 128 came where a header belonged
  UINT8* dataPtr;
  INT32 pending;  // requests whose reply header has not come
  INT32 reportByte;
  INT32 reportFresh;
  INT32 buttons;      // the button byte of the last motion packet
  INT32 button[7];    // buttons AND 1, 2, 4, ... 64
  INT32 timer;        // 14 bits
  INT32 analog[8];    // 8 bits
  INT32 encoders[7];  // 14 bits
  INT32 timerFresh;   // what the last packet carried
  INT32 analogFresh[8];
  INT32 encoderFresh[7];
  // Reply 198: seven flags, a 16-bit value, eight 7-bit values and the six
  // encoder masks (the byte of extra bits between them is not kept).
  INT32 extFlags[7];
  INT32 extValue;
  INT32 extValues[8];
  INT32 encoderMask[6];
  INT32 wordValues[6];  // reply 193
  // The texts of queries 200 to 206; the answer to "BEGIN" goes into the
  // slot of query 201.
  CHAR strings[7][kHciTextBytes];
  HciHandler handlers[kHciHandlerCount];
  HciHandler defaultHandler;
};

void InitSession(HciSession* session, INT32 port, INT32 baud);
HciSession* SetSessionPort(HciSession* session, INT32 port, INT32 baud);
void ResetPacketState(HciSession* session);
// Installs a handler for one of the nine messages with a slot (FALSE for
// any other), or the default handler.
BOOL SetSessionHandler(HciSession* session, HciResult message, HciHandler handler);
void SetDefaultSessionHandler(HciSession* session, HciHandler handler);

HciResult OpenSession(HciSession* session);
void EndSession(HciSession* session);
void UseFastTimeout(HciSession* session);
void UseSlowTimeout(HciSession* session);

// The motion request byte for the counts of what is wanted.
INT32 MotionRequestByte(BOOL timer, INT32 analogCount, INT32 encoderCount);
// The data length of a reply header; -1 for an unknown one.
INT32 PacketLength(INT32 header);
void SendCommand(HciSession* session, INT32 command);
void RequestMotion(HciSession* session, BOOL timer, INT32 analogCount, INT32 encoderCount);
HciResult WaitPacket(HciSession* session);
// Mode 1 reads a packet's data as one timed block, mode 2 takes what is
// waiting and times out on the port timer, mode 3 never times out.
HciResult PollPacket(HciSession* session, INT32 mode);
HciResult PollPacketNoWait(HciSession* session);
HciResult DecodePacket(HciSession* session);

HciResult QueryStrings(HciSession* session);
HciResult QueryExtParams(HciSession* session);
HciResult QueryWordValues(HciSession* session);
HciResult Query194(HciSession* session);
// The count byte and the block into buffer (capacity bytes); a longer block
// is read to its end and answered with "Unknown firmware parameter format".
HciResult ReadParamBlock(HciSession* session, UINT8* buffer, INT32 capacity, INT32* count);
HciResult ReadBetaBlock(HciSession* session, UINT8* buffer, INT32 capacity, INT32* count);

HciResult ConfigCommand(HciSession* session, INT32 command, const UINT8* data, INT32 count);
// Its uses: six 16-bit values with 195 and 208 (14 data bytes, the last two
// 0), the caller's bytes with 199, and 209 without data followed by a 2 s wait.
HciResult ConfigWordValues(HciSession* session, const UINT16 values[6]);
HciResult ConfigCallerData(HciSession* session, const UINT8* data, INT32 count);
HciResult ConfigWordValues208(HciSession* session, const UINT16 values[6]);
HciResult ConfigNoData(HciSession* session);

INT32 BaudCode(INT32 baud);
INT32 BaudOfCode(INT32 code);
HciResult SetSessionBaud(HciSession* session, INT32 baud);
HciResult StartMotionStream(HciSession* session, BOOL timer, INT32 analogCount, INT32 encoderCount,
                            INT32 delay, INT32 flags, const UINT8 analogThresholds[8],
                            const UINT8* encoderThresholds);
void ResyncSession(HciSession* session);
HciResult RequestReport(HciSession* session, INT32 byte);
HciResult ReportSessionError(HciSession* session, HciResult message);
REAL SessionVersion(const HciSession* session);
HciResult PrintErrorHandler(HciSession* session, HciResult message);
