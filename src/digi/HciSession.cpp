// The digitizer's protocol engine (see the header). Waits for bytes sleep a
// millisecond of the platform's clock between looks at the port, so a
// test's fake clock runs every time-out.
#include "digi/HciSession.h"

#include <cstdio>
#include <cstring>

#include "digi/SerialPort.h"

// Runs the serial conversation with the digitizer module. OpenSession finds the module and begins;
// after that, commands are answered either by an echo followed by a text or block, read on the
// spot, or by a packet with a header byte. ReadPacket gathers a packet across calls, DecodePacket
// spreads it over the session's fields, and SendCommand starts the timer for the first pending
// reply. Results are pointers to these texts and are compared by address, so a copy of the same
// words is a different result. Failures go through ReportSessionError, where a handler may change
// the result.
const CHAR hciSuccess[] = "Success";
const CHAR hciNotComplete[] = "Current packet not yet complete";
const CHAR hciBadPort[] = "Port number out of range";
const CHAR hciCantOpenPort[] = "Unable to open serial port";
const CHAR hciCantFind[] = "Unable to find HCI";
const CHAR hciCantBegin[] = "Found HCI but can't begin session";
const CHAR hciTimedOut[] = "Timed out waiting for packet";
const CHAR hciBadPacket[] = "Corrupted packet";
const CHAR hciBadPassword[] = "Password rejected during config command";
const CHAR hciNoFirmwareSupport[] = "Firmware version does not support this feature";
const CHAR hciBadFormat[] = "Unknown firmware parameter format";
const CHAR hciTryAgain[] = "Try this HCI operation again";

namespace {

// The messages with a handler slot, in slot order.
const HciResult kHandledMessages[kHciHandlerCount] = {
    hciBadPort,   hciCantOpenPort, hciCantFind,          hciCantBegin, hciTimedOut,
    hciBadPacket, hciBadPassword,  hciNoFirmwareSupport, hciBadFormat,
};

// Command bytes.
constexpr INT32 kHciParamBlock = 192;
constexpr INT32 kHciWordValues = 193;
constexpr INT32 kHciQuery194 = 194;
constexpr INT32 kHciConfigWords = 195;
constexpr INT32 kHciSetBaud = 196;
constexpr INT32 kHciEndSession = 197;
constexpr INT32 kHciExtParams = 198;
constexpr INT32 kHciConfigData = 199;
constexpr INT32 kHciFirstString = 200;
constexpr INT32 kHciStartStream = 207;
constexpr INT32 kHciConfigWords208 = 208;
constexpr INT32 kHciConfigNoData = 209;
constexpr INT32 kHciReport = 210;
constexpr INT32 kHciBetaBlock = 211;
constexpr INT32 kHciBeginSlot = 1;  // the answer to "BEGIN" goes where query 201's text goes

// A millisecond on the platform's clock while a byte is awaited.
void HciIdleWait() { BusyWait(0.001f); }

// Compares addresses, not words. Messages without a slot, such as hciTryAgain, give -1.
INT32 HandlerSlot(HciResult message) {
  for (INT32 i = 0; i < kHciHandlerCount; ++i)
    if (kHandledMessages[i] == message) return i;
  return -1;
}

// Reads a NUL-terminated text into a 32-byte slot with the time-out in
// force; the timer is not restarted by arriving bytes. A text longer than
// the slot is cut (still ending in 0) and the rest of it read and dropped.
HciResult ReadHciText(HciSession* s, CHAR* slot) {
  StartPortTimer(s->port);
  INT32 length = 0;
  for (;;) {
    const INT32 b = ReadSerialByte(s->port);
    if (b < 0) {
      if (PortTimerExpired(s->port)) {
        // What came before the time-out stays in the slot as a terminated text.
        slot[length] = 0;
        return hciTimedOut;
      }
      HciIdleWait();
      continue;
    }
    // At most 31 characters are kept: of a 40-character text the last 9 are read but not stored.
    if (length < kHciTextBytes - 1) slot[length++] = static_cast<CHAR>(b);
    if (b == 0) {
      slot[kHciTextBytes - 1] = 0;
      return hciSuccess;
    }
  }
}

// Waits for the echo of a command; other bytes restart the timer.
HciResult AwaitEcho(HciSession* s, INT32 byte) {
  // Leaves the fast time-out in force, which a text read straight after the echo then uses.
  UseFastTimeout(s);
  StartPortTimer(s->port);
  for (;;) {
    const INT32 b = ReadSerialByte(s->port);
    if (b == byte) return hciSuccess;
    if (b >= 0) {
      StartPortTimer(s->port);
      continue;
    }
    if (PortTimerExpired(s->port)) return ReportSessionError(s, hciTimedOut);
    HciIdleWait();
  }
}

// One byte before the port timer runs out, or -1.
INT32 AwaitHciByte(HciSession* s) {
  // The timer is the caller's to start and is not restarted here, so a run of calls shares one
  // time limit.
  for (;;) {
    const INT32 b = ReadSerialByte(s->port);
    if (b >= 0) return b;
    if (PortTimerExpired(s->port)) return -1;
    HciIdleWait();
  }
}

HciResult ReadHciBlock(HciSession* s, INT32 command, UINT8* buffer, INT32 capacity, INT32* count) {
  // Cleared first, so any failure leaves a count of 0 even when some bytes have already reached
  // the buffer.
  if (count) *count = 0;
  WriteSerialByte(s->port, command);
  const HciResult echo = AwaitEcho(s, command);
  if (echo != hciSuccess) return echo;
  UseSlowTimeout(s);
  StartPortTimer(s->port);
  // One byte of length comes before the data, so a block holds 0 to 255 bytes; a length of 0
  // succeeds with an empty block.
  const INT32 length = AwaitHciByte(s);
  if (length < 0) return ReportSessionError(s, hciTimedOut);
  for (INT32 i = 0; i < length; ++i) {
    const INT32 b = AwaitHciByte(s);
    if (b < 0) return ReportSessionError(s, hciTimedOut);
    // Bytes beyond the capacity are still read, so that they are not left in the port to be
    // mistaken for the next reply.
    if (i < capacity && buffer) buffer[i] = static_cast<UINT8>(b);
  }
  // A block longer than its buffer is not one this arm knows.
  if (length > capacity) return ReportSessionError(s, hciBadFormat);
  if (count) *count = length;
  return hciSuccess;
}

// High byte first and unsigned: 0x12, 0x34 gives 0x1234.
INT32 HciWord(const UINT8* p) { return (p[0] << 8) | p[1]; }

// Walks the data in its fixed order of buttons, timer, analog values and encoders, moving p past
// each part the header announces. The sizes used here must agree with PacketLength, or the later
// parts are read from the wrong place.
void DecodeMotion(HciSession* s) {
  const UINT8* p = s->data;
  s->buttons = *p++;
  // Each entry holds its bit's own value, not 1: a pressed button 3 is stored as 8. Test for
  // non-zero.
  for (INT32 i = 0; i < 7; ++i) s->button[i] = s->buttons & (1 << i);
  if (s->header & 0x20) {
    // Two bytes of seven bits each: 3 and 10 make 3 * 128 + 10 = 394.
    s->timer = p[0] * 128 + p[1];
    s->timerFresh = 1;
    p += 2;
  }
  const INT32 analogCode = (s->header >> 2) & 3;
  if (analogCode) {
    const INT32 n = analogCode == 1 ? 2 : analogCode == 2 ? 4 : 8;
    for (INT32 i = 0; i < n; ++i) {
      // Doubling makes room for the low bit, which comes from the shared byte after the values: 50
      // with its bit set becomes 101. An eighth value has no bit there and stays even.
      s->analog[i] = p[i] * 2;
      s->analogFresh[i] = 1;
    }
    const INT32 low = p[n];
    // The low bits of the first seven values, value 0 in bit 6.
    for (INT32 i = 0; i < n && i < 7; ++i) s->analog[i] |= (low >> (6 - i)) & 1;
    p += n + 1;
  }
  const INT32 encoderCode = s->header & 3;
  // The codes do not rise with the count: 1 means five encoders, 3 means six and 2 means seven.
  const INT32 encoders = encoderCode == 1 ? 5 : encoderCode == 3 ? 6 : encoderCode == 2 ? 7 : 0;
  for (INT32 i = 0; i < encoders; ++i, p += 2) {
    s->encoders[i] = p[0] * 128 + p[1];
    s->encoderFresh[i] = 1;
  }
}

// The 24 bytes are one of flags, a word, eight seven-bit values, one byte passed over at offset
// 11, and six encoder masks from offset 12.
void DecodeExtParams(HciSession* s) {
  const UINT8* p = s->data;
  for (INT32 i = 0; i < 7; ++i) s->extFlags[i] = p[0] & (1 << i);
  s->extValue = HciWord(p + 1);
  for (INT32 i = 0; i < 8; ++i) s->extValues[i] = p[3 + i] & 0x7F;
  for (INT32 i = 0; i < 6; ++i) s->encoderMask[i] = HciWord(p + 12 + 2 * i);
}

// The packet's header and data as far as they have come.
HciResult ReadPacket(HciSession* s, INT32 mode) {
  if (s->waitingForHeader) {
    const INT32 b = ReadSerialByte(s->port);
    // No byte yet is an ordinary state for a poll. Mode 3 never turns it into a time-out, so an
    // idle stream may be polled indefinitely.
    if (b < 0) return mode != 3 && PortTimerExpired(s->port) ? hciTimedOut : hciNotComplete;
    s->header = static_cast<UINT8>(b);
    // Header bytes have the top bit set. Any other byte is returned as a finished read with
    // headerError set, which DecodePacket turns into hciBadPacket.
    if (b < 128) {
      s->headerError = 1;
      return hciSuccess;
    }
    s->waitingForHeader = 0;
    s->headerError = 0;
    s->dataPtr = s->data;
    // An unknown header gives -1, which skips the data reads below and is reported by
    // DecodePacket.
    s->remaining = PacketLength(b);
    --s->pending;
    // In mode 2 the data gets a time limit of its own, counted from the header's arrival.
    if (mode == 2) {
      UseFastTimeout(s);
      StartPortTimer(s->port);
    }
  }
  if (s->remaining > 0) {
    if (mode == 1) {
      // Mode 1 waits for the whole of the data in one call. A short read still moves the pointer
      // and the remaining count by what came.
      const INT32 got = ReadSerialBlock(s->port, s->dataPtr, s->remaining, s->fastTimeout);
      s->dataPtr += got;
      s->remaining -= got;
      if (s->remaining > 0) return hciTimedOut;
    } else {
      INT32 b;
      // Takes only the bytes already there. The pointer and remaining count live in the session,
      // so a packet may arrive over several polls.
      while (s->remaining > 0 && (b = ReadSerialByte(s->port)) >= 0) {
        *s->dataPtr++ = static_cast<UINT8>(b);
        --s->remaining;
      }
      if (s->remaining > 0) return mode == 2 && PortTimerExpired(s->port) ? hciTimedOut : hciNotComplete;
    }
  }
  return hciSuccess;
}

void WriteHciWord(INT32 port, INT32 value) {
  WriteSerialByte(port, (value >> 8) & 0xFF);
  WriteSerialByte(port, value & 0xFF);
}

}  // namespace

// Removes any handlers, so they have to be installed after this call.
void InitSession(HciSession* s, INT32 port, INT32 baud) {
  SetSessionPort(s, port, baud);
  std::memset(s->strings, 0, sizeof s->strings);
  for (HciHandler& h : s->handlers) h = nullptr;
  s->defaultHandler = nullptr;
}

HciSession* SetSessionPort(HciSession* s, INT32 port, INT32 baud) {
  NormalizeBaud(&baud);
  s->port = port;
  s->baud = baud;
  s->slowTimeout = 3.0f;
  // At 19200 baud this is 0.035 seconds, so the floor of 0.1 applies; the quotient takes over
  // below 6720 baud.
  const REAL fast = 672.0f / static_cast<REAL>(baud);
  s->fastTimeout = fast < 0.1f ? 0.1f : fast;
  ResetPacketState(s);
  return s;
}

void ResetPacketState(HciSession* s) {
  s->remaining = 0;
  s->header = 0;
  s->waitingForHeader = 1;
  s->headerError = 0;
  s->dataPtr = s->data;
  // Forgets outstanding requests too, so the next SendCommand starts the timer afresh.
  s->pending = 0;
}

BOOL SetSessionHandler(HciSession* s, HciResult message, HciHandler handler) {
  const INT32 slot = HandlerSlot(message);
  // Messages without a slot are refused. A null handler is accepted for the others and hands the
  // message back to the default handler.
  if (slot < 0) return FALSE;
  s->handlers[slot] = handler;
  return TRUE;
}

void SetDefaultSessionHandler(HciSession* s, HciHandler handler) { s->defaultHandler = handler; }

HciResult OpenSession(HciSession* s) {
  if (!IsValidPort(s->port)) return ReportSessionError(s, hciBadPort);
  if (!OpenSerialPort(s->port, s->baud)) return ReportSessionError(s, hciCantOpenPort);
  // Find the module: it echoes "IMMC". A byte that breaks the match starts
  // it again.
  static const CHAR kFind[] = "IMMC";
  SetPortTimeout(s->port, s->slowTimeout);
  StartPortTimer(s->port);
  BOOL found = FALSE;
  INT32 matched = 0;
  while (!found && !PortTimerExpired(s->port)) {
    // The end-session byte goes out ahead of each probe, so a module still in a session is told to
    // leave it first.
    WriteSerialByte(s->port, kHciEndSession);
    WriteSerialString(s->port, kFind);
    BusyWait(0.015f);
    INT32 b;
    while (!found && (b = ReadSerialByte(s->port)) >= 0) {
      // After "IM", another "I" sets the match to 1 rather than 0, so "IMIMMC" is still found.
      // Going back no further is enough because "I" occurs only at the start of the text.
      matched = b == kFind[matched] ? matched + 1 : b == kFind[0] ? 1 : 0;
      found = matched == 4;
    }
  }
  // Several probes may have been echoed; what is left of them would otherwise be read as the
  // answer to "BEGIN".
  PurgeSerialPort(s->port);
  if (!found) return ReportSessionError(s, hciCantFind);
  WriteSerialString(s->port, "BEGIN");
  // Runs under the slow time-out set before the search. QueryStrings later overwrites this slot
  // with the text of query 201.
  if (ReadHciText(s, s->strings[kHciBeginSlot]) != hciSuccess) return ReportSessionError(s, hciCantBegin);
  return ReportSessionError(s, hciSuccess);
}

void EndSession(HciSession* s) {
  PurgeSerialPort(s->port);
  WriteSerialByte(s->port, kHciEndSession);
  // Gives the end-session byte time to leave before the port is closed.
  BusyWait(0.015f);
  CloseSerialPort(s->port);
}

void UseFastTimeout(HciSession* s) { SetPortTimeout(s->port, s->fastTimeout); }
void UseSlowTimeout(HciSession* s) { SetPortTimeout(s->port, s->slowTimeout); }

// Counts are rounded up to a size the protocol has. The timer with 4 analog values and 6 encoders
// gives 32 + 2 * 4 + 3 = 43; asking for 3 encoders gives the code for five.
INT32 MotionRequestByte(BOOL timer, INT32 analogCount, INT32 encoderCount) {
  const INT32 analog = analogCount <= 0 ? 0 : analogCount <= 2 ? 1 : analogCount <= 4 ? 2 : 3;
  const INT32 encoders = encoderCount <= 0 ? 0 : encoderCount <= 5 ? 1 : encoderCount == 6 ? 3 : 2;
  return (timer ? 32 : 0) + analog * 4 + encoders;
}

// The data length by the header: a motion packet's from its bits, the
// replies' from the command table.
INT32 PacketLength(INT32 header) {
  if (header >= 128 && header < 192) {
    // Indexed by the header's two-bit codes, which is why seven encoders (14 bytes) stand before
    // six (12). Header 171 has the timer, four analog values and six encoders: 1 + 2 + 5 + 12 = 20
    // bytes.
    static const INT32 kAnalog[4] = {0, 3, 5, 9};
    static const INT32 kEncoders[4] = {0, 10, 14, 12};
    return 1 + ((header & 0x20) ? 2 : 0) + kAnalog[(header >> 2) & 3] + kEncoders[header & 3];
  }
  switch (header) {
    case kHciWordValues:
      return 12;
    case kHciQuery194:
    case kHciStartStream:
      return 0;
    case kHciExtParams:
      return 24;
    case kHciReport:
      return 1;
    default:
      // Headers from 212 up take one data byte and are then reported as corrupt by DecodePacket's
      // default case; -1 marks the other unknown headers as bad at once.
      return header >= 212 ? 1 : -1;
  }
}
static_assert(kHciPacketBytes == 1 + 2 + 9 + 14, "the buffer holds the longest motion packet");

void SendCommand(HciSession* s, INT32 command) {
  WriteSerialByte(s->port, command);
  // Only the first outstanding command starts the timer; further ones sent before its reply do not
  // extend the wait.
  if (s->pending++ == 0) {
    UseFastTimeout(s);
    StartPortTimer(s->port);
  }
}

void RequestMotion(HciSession* s, BOOL timer, INT32 analogCount, INT32 encoderCount) {
  SendCommand(s, MotionRequestByte(timer, analogCount, encoderCount));
}

HciResult WaitPacket(HciSession* s) {
  UseFastTimeout(s);
  // Restarted even though SendCommand may have started it, so the wait is measured from this call.
  StartPortTimer(s->port);
  for (;;) {
    const HciResult r = PollPacket(s, 1);
    // Whatever a handler returns in place of an error ends the wait as well, unless it is
    // hciNotComplete.
    if (r != hciNotComplete) return r;
    HciIdleWait();
  }
}

// The one place where a packet's time-out reaches the handlers; ReadPacket itself only returns it.
HciResult PollPacket(HciSession* s, INT32 mode) {
  const HciResult r = ReadPacket(s, mode);
  if (r == hciTimedOut) return ReportSessionError(s, hciTimedOut);
  if (r != hciSuccess) return hciNotComplete;
  return DecodePacket(s);
}

HciResult PollPacketNoWait(HciSession* s) { return PollPacket(s, 3); }

HciResult DecodePacket(HciSession* s) {
  if (s->remaining > 0) return hciNotComplete;
  if (s->remaining < 0 || s->headerError) {
    // The next byte is taken as a header again, so the session recovers
    // once the stream does.
    s->remaining = 0;
    s->headerError = 0;
    s->waitingForHeader = 1;
    return ReportSessionError(s, hciBadPacket);
  }
  // The fresh flags describe this packet alone, while the values keep their last reading.
  // JointAngles relies on this to skip joints the packet did not carry.
  s->timerFresh = 0;
  std::memset(s->analogFresh, 0, sizeof s->analogFresh);
  std::memset(s->encoderFresh, 0, sizeof s->encoderFresh);
  s->reportFresh = 0;
  // Set before decoding, so the next poll looks for a header even when this one turns out to be
  // unknown.
  s->waitingForHeader = 1;
  // Bytes below 128 were turned away above, so this range is the motion packets, 128 to 191.
  if (s->header < 192) {
    DecodeMotion(s);
    return hciSuccess;
  }
  switch (s->header) {
    case kHciWordValues:
      for (INT32 i = 0; i < 6; ++i) s->wordValues[i] = HciWord(s->data + 2 * i);
      return hciSuccess;
    case kHciExtParams:
      DecodeExtParams(s);
      return hciSuccess;
    case kHciReport:
      s->reportByte = s->data[0];
      s->reportFresh = 1;
      return hciSuccess;
    case kHciQuery194:
    case kHciStartStream:
      return hciSuccess;
    default:
      return ReportSessionError(s, hciBadPacket);
  }
}

// Command 200 + i fills strings[i]. Later steps depend on it: slot 3 is sent by ConfigCommand,
// ParseParams checks slot 5, and SessionVersion reads slot 6.
HciResult QueryStrings(HciSession* s) {
  for (INT32 i = 0; i < 7; ++i) {
    const INT32 command = kHciFirstString + i;
    WriteSerialByte(s->port, command);
    const HciResult echo = AwaitEcho(s, command);
    if (echo != hciSuccess) return echo;
    if (ReadHciText(s, s->strings[i]) != hciSuccess) return ReportSessionError(s, hciTimedOut);
  }
  return hciSuccess;
}

// Fills encoderMask, without which the counts cannot be turned into angles.
HciResult QueryExtParams(HciSession* s) {
  SendCommand(s, kHciExtParams);
  return WaitPacket(s);
}

HciResult QueryWordValues(HciSession* s) {
  SendCommand(s, kHciWordValues);
  return WaitPacket(s);
}

HciResult Query194(HciSession* s) {
  SendCommand(s, kHciQuery194);
  return WaitPacket(s);
}

HciResult ReadParamBlock(HciSession* s, UINT8* buffer, INT32 capacity, INT32* count) {
  return ReadHciBlock(s, kHciParamBlock, buffer, capacity, count);
}

HciResult ReadBetaBlock(HciSession* s, UINT8* buffer, INT32 capacity, INT32* count) {
  return ReadHciBlock(s, kHciBetaBlock, buffer, capacity, count);
}

// The exchange is the command and its echo, the password ended by a 0 byte, an answer of 255, and
// then the data. QueryStrings has to have filled slot 3 before. The data itself is not
// acknowledged, so success means only that it was sent.
HciResult ConfigCommand(HciSession* s, INT32 command, const UINT8* data, INT32 count) {
  WriteSerialByte(s->port, command);
  const HciResult echo = AwaitEcho(s, command);
  if (echo != hciSuccess) return echo;
  // The password is the text of query 203.
  WriteSerialString(s->port, s->strings[3]);
  WriteSerialByte(s->port, 0);
  UseFastTimeout(s);
  StartPortTimer(s->port);
  const INT32 answer = AwaitHciByte(s);
  if (answer < 0) return ReportSessionError(s, hciTimedOut);
  if (answer != 255) return hciBadPassword;  // the caller's to report
  for (INT32 i = 0; i < count; ++i) WriteSerialByte(s->port, data[i]);
  // 15 milliseconds for each byte: 14 bytes wait 0.21 seconds.
  if (count > 0) BusyWait(0.015f * static_cast<REAL>(count));
  return hciSuccess;
}

namespace {

// The six values high byte first, then two bytes the module does not read,
// sent as 0.
HciResult ConfigHciWords(HciSession* s, INT32 command, const UINT16 values[6]) {
  UINT8 data[14] = {};
  for (INT32 i = 0; i < 6; ++i) {
    data[2 * i] = static_cast<UINT8>(values[i] >> 8);
    data[2 * i + 1] = static_cast<UINT8>(values[i] & 0xFF);
  }
  return ConfigCommand(s, command, data, 14);
}

}  // namespace

HciResult ConfigWordValues(HciSession* s, const UINT16 values[6]) {
  return ConfigHciWords(s, kHciConfigWords, values);
}
HciResult ConfigWordValues208(HciSession* s, const UINT16 values[6]) {
  return ConfigHciWords(s, kHciConfigWords208, values);
}
HciResult ConfigCallerData(HciSession* s, const UINT8* data, INT32 count) {
  return ConfigCommand(s, kHciConfigData, data, count);
}
HciResult ConfigNoData(HciSession* s) {
  const HciResult r = ConfigCommand(s, kHciConfigNoData, nullptr, 0);
  // The pause follows a failed command too.
  BusyWait(2.0f);
  return r;
}

// A rate outside the table is coded as 9600, so the port must be opened at a listed rate for both
// ends to agree; SetSessionBaud normalizes the rate first.
INT32 BaudCode(INT32 baud) {
  switch (baud) {
    case 115200:
      return 0x00;
    case 57600:
      return 0x01;
    case 28800:
      return 0x02;
    case 14400:
      return 0x03;
    case 38400:
      return 0x10;
    case 19200:
      return 0x11;
    default:
      return 0x12;  // 9600
  }
}

INT32 BaudOfCode(INT32 code) {
  switch (code) {
    case 0x00:
      return 115200;
    case 0x01:
      return 57600;
    case 0x02:
      return 28800;
    case 0x03:
      return 14400;
    case 0x10:
      return 38400;
    case 0x11:
      return 19200;
    default:
      return 9600;
  }
}

HciResult SetSessionBaud(HciSession* s, INT32 baud) {
  NormalizeBaud(&baud);
  WriteSerialByte(s->port, kHciSetBaud);
  // The new rate's code still travels at the old rate, and the pause lets it leave before the port
  // closes and reopens at the new one.
  WriteSerialByte(s->port, BaudCode(baud));
  BusyWait(0.015f);
  CloseSerialPort(s->port);
  // SetSessionPort clears the count of outstanding replies, so it is carried across the change.
  // The time-outs are worked out again for the new rate.
  const INT32 pending = s->pending;
  SetSessionPort(s, s->port, baud);
  s->pending = pending;
  if (!OpenSerialPort(s->port, s->baud)) return ReportSessionError(s, hciCantOpenPort);
  return hciSuccess;
}

// Sends the command, a two-byte delay, the motion byte, the flags, eight analog thresholds and six
// or seven encoder thresholds: 19 or 20 bytes in all. It does not wait for a reply; the packets
// are collected by polling.
HciResult StartMotionStream(HciSession* s, BOOL timer, INT32 analogCount, INT32 encoderCount, INT32 delay,
                            INT32 flags, const UINT8 analogThresholds[8], const UINT8* encoderThresholds) {
  SendCommand(s, kHciStartStream);
  WriteHciWord(s->port, delay);
  WriteSerialByte(s->port, MotionRequestByte(timer, analogCount, encoderCount));
  WriteSerialByte(s->port, flags);
  for (INT32 i = 0; i < 8; ++i) WriteSerialByte(s->port, analogThresholds ? analogThresholds[i] : 0);
  // For more than six encoders, a threshold array that is given must hold seven entries. A null
  // array sends zeros.
  const INT32 thresholds = encoderCount > 6 ? 7 : 6;
  for (INT32 i = 0; i < thresholds; ++i)
    WriteSerialByte(s->port, encoderThresholds ? encoderThresholds[i] : 0);
  return hciSuccess;
}

// Leaves the packet state alone; when called from a bad-packet handler, DecodePacket has already
// set it to expect a header.
void ResyncSession(HciSession* s) {
  WriteSerialByte(s->port, 0);
  BusyWait(0.05f);
  PurgeSerialPort(s->port);
}

HciResult RequestReport(HciSession* s, INT32 byte) {
  SendCommand(s, kHciReport);
  WriteSerialByte(s->port, byte);
  return WaitPacket(s);
}

// A message's own handler comes before the default one, and with neither the message is returned
// as it is. The handler's return value replaces the result, which lets a connection handler ask
// for another try. Success and hciNotComplete never reach a handler.
HciResult ReportSessionError(HciSession* s, HciResult message) {
  if (message == hciSuccess || message == hciNotComplete) return message;
  const INT32 slot = HandlerSlot(message);
  if (slot >= 0 && s->handlers[slot]) return s->handlers[slot](s, message);
  if (s->defaultHandler) return s->defaultHandler(s, message);
  return message;
}

REAL SessionVersion(const HciSession* s) {
  float version = 0.0f;
  CHAR text[kHciTextBytes];
  std::memcpy(text, s->strings[6], sizeof text);
  // The copy is terminated by force so that the scan stops within it. "HCI 1.25" gives 1.25, and a
  // text of another form gives 0.
  text[kHciTextBytes - 1] = 0;
  return std::sscanf(text, "HCI %f", &version) == 1 ? version : 0.0f;
}

// Returns the message unchanged, so the caller still sees the failure after it is printed.
HciResult PrintErrorHandler(HciSession* /*session: any*/, HciResult message) {
  std::printf("\n**HCI Error: %s\n", message);
  return message;
}
