// The digitizer's serial port layer: ports COM1 to COM4 opened with a rate
// and the fixed framing 8N1, single bytes, strings and timed blocks, the
// queues, and one software timer per port on the platform's clock. Every
// operation addresses a port by its number 1 to 4 and runs on the caller's
// thread; failures are return values, never errors or messages.
#pragma once

#include "generic/Types.h"
#include "platform/win/Comm.h"

// Both queues of a port hold this many bytes.
constexpr INT32 kSerialQueueBytes = 2048;

// A port record: the open handle (or INVALID_HANDLE_VALUE) and the device
// control block built from the settings text.
struct SerialPortRecord {
  HANDLE handle;
  DCB dcb;
};

// A port's timer. The deadline is `started` + `runMs` (timeoutMs when the
// timer was started); it is kept as a start and a length so that a tick
// count that wraps after 49.7 days compares right.
struct SerialPortTimer {
  UINT32 timeoutMs;
  UINT32 started;
  UINT32 runMs;
};

INT32 IsValidPort(INT32 port);
INT32 OpenSerialPort(INT32 port, INT32 baud);
void CloseSerialPort(INT32 port);
void PurgeSerialPort(INT32 port);
// The next received byte 0-255, or -1 at once when none is waiting.
INT32 ReadSerialByte(INT32 port);
// Reads up to count bytes, waiting at most timeout seconds in all; the
// number read.
INT32 ReadSerialBlock(INT32 port, UINT8* buffer, INT32 count, REAL timeout);
INT32 WriteSerialByte(INT32 port, INT32 byte);
// The text without its terminator; refused (0) when its length is not
// below the free room of the output queue.
INT32 WriteSerialString(INT32 port, const CHAR* text);
INT32 SerialInputCount(INT32 port);
INT32 SerialInputFull(INT32 port);
HANDLE GetSerialHandle(INT32 port);  // 0 for a bad port
void SetPortTimeout(INT32 port, REAL seconds);
REAL GetPortTimeout(INT32 port);
void StartPortTimer(INT32 port);
INT32 PortTimerExpired(INT32 port);
// Waits seconds (at least 1 ms) on the platform's clock.
void BusyWait(REAL seconds);
// A shorthand or near rate made a standard one.
void NormalizeBaud(INT32* baud);

// What the operations above reach the device and the clock through. The
// platform's serial handles serve unless another device is installed (the
// protocol's fuzz target answers from memory); a null table restores them.
struct SerialDevice {
  INT32 (*Open)(INT32 port, INT32 baud);
  void (*Close)(INT32 port);
  void (*Purge)(INT32 port);
  INT32 (*ReadByte)(INT32 port);
  INT32 (*ReadBlock)(INT32 port, UINT8* buffer, INT32 count, REAL timeout);
  INT32 (*Write)(INT32 port, const UINT8* bytes, INT32 count);
  INT32 (*InputCount)(INT32 port);
  INT32 (*OutputCount)(INT32 port);
  UINT32 (*Tick)();
  void (*Wait)(UINT32 ms);
};
void SetSerialDevice(const SerialDevice* device);
