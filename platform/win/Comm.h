// Serial communications in the shape the digitizer's port layer calls them:
// CreateFileA on "COM1" to "COM4" opens the serial device that the settings
// store names for the port (text values "COM1" to "COM4" of the key
// HKEY_CURRENT_USER "Software\Kemra Entertainment\Serial Ports"; by default
// /dev/ttyS0 to /dev/ttyS3), and ReadFile, WriteFile and CloseHandle work on it as on any
// handle. Framing and rate are set through termios; read time-outs are
// measured on the platform's clock (GetTickCount), so a test that holds the
// fake clock drives them.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/Handles.h"

// Read and write time-outs of a port, in milliseconds. A read ends when all
// bytes came, when ReadTotalTimeoutMultiplier x count + ReadTotalTimeoutConstant
// passed (when either is set), or when ReadIntervalTimeout passed between two
// bytes (when set). An interval of MAXDWORD with both totals 0 returns what is
// waiting at once. Writes do not time out.
struct COMMTIMEOUTS {
  uint32_t ReadIntervalTimeout;
  uint32_t ReadTotalTimeoutMultiplier;
  uint32_t ReadTotalTimeoutConstant;
  uint32_t WriteTotalTimeoutMultiplier;
  uint32_t WriteTotalTimeoutConstant;
};
static_assert(sizeof(COMMTIMEOUTS) == 20);
constexpr uint32_t MAXDWORD = 0xFFFFFFFFu;

// The device control block: 28 bytes, as the port layer stores it. Only the
// rate and the framing (ByteSize, Parity, StopBits) act on the device; the
// flow-control bits of `flags` stay 0 (no flow control) and are kept as set.
struct DCB {
  uint32_t DCBlength;
  uint32_t BaudRate;
  uint32_t flags;  // bit 0 fBinary, bit 1 fParity, the flow-control bits above
  uint16_t wReserved;
  uint16_t XonLim;
  uint16_t XoffLim;
  uint8_t ByteSize;
  uint8_t Parity;    // NOPARITY ...
  uint8_t StopBits;  // ONESTOPBIT ...
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  uint16_t wReserved1;
};
static_assert(sizeof(DCB) == 28);

constexpr uint8_t NOPARITY = 0;
constexpr uint8_t ODDPARITY = 1;
constexpr uint8_t EVENPARITY = 2;
constexpr uint8_t ONESTOPBIT = 0;
constexpr uint8_t TWOSTOPBITS = 2;

// The queue counts of ClearCommError.
struct COMSTAT {
  uint32_t flags;
  uint32_t cbInQue;
  uint32_t cbOutQue;
};

// PurgeComm's flags.
constexpr uint32_t PURGE_TXABORT = 0x1;
constexpr uint32_t PURGE_RXABORT = 0x2;
constexpr uint32_t PURGE_TXCLEAR = 0x4;
constexpr uint32_t PURGE_RXCLEAR = 0x8;

// Notes the queue sizes; the device's own queues serve (a pseudo-terminal
// holds 4096 bytes). Nonzero for a serial handle.
int32_t SetupComm(HANDLE h, uint32_t inQueue, uint32_t outQueue);
// A new handle's time-outs are all 0 (a read waits for all its bytes).
int32_t GetCommTimeouts(HANDLE h, COMMTIMEOUTS* timeouts);
int32_t SetCommTimeouts(HANDLE h, const COMMTIMEOUTS* timeouts);
// Fills the block from a settings text of "key=value" words separated by
// spaces: baud (a number), parity (N, O, E), data (5 to 8) and stop (1, 2).
// The block's DCBlength is kept. 0 for an unknown key or value.
int32_t BuildCommDCBA(const char* text, DCB* dcb);
// Applies rate and framing in raw mode, no flow control, receiver on. Rates
// that termios lacks (14400, 28800 ...) go through Linux's arbitrary-rate
// interface; 0 when the device refuses the rate. DCBlength must be 28.
int32_t SetCommState(HANDLE h, const DCB* dcb);
int32_t GetCommState(HANDLE h, DCB* dcb);
// Clears the error state (errors is 0 afterwards: none is kept) and tells
// the bytes waiting in the input and the output queue.
int32_t ClearCommError(HANDLE h, uint32_t* errors, COMSTAT* stat);
// Discards the input queue (PURGE_RXCLEAR) and the output queue
// (PURGE_TXCLEAR). Nothing runs in the background, so the abort flags have
// nothing to end.
int32_t PurgeComm(HANDLE h, uint32_t flags);

namespace platform {

// Whether the engine path names a serial port ("COM1" to "COM4", any case,
// with or without the "\\.\" prefix) and, when so, its number.
bool IsCommPortName(const char* path, int32_t* port);
// CreateFileA's road for a port name: the device opened for reading and
// writing, nobody else may open it while it is open.
HANDLE OpenCommPort(int32_t port, uint32_t access, uint32_t share, uint32_t disposition);
bool IsCommHandle(HANDLE h);
// ReadFile and WriteFile on a serial handle.
int32_t ReadComm(HANDLE h, void* buffer, uint32_t count, uint32_t* done);
int32_t WriteComm(HANDLE h, const void* buffer, uint32_t count, uint32_t* done);

// What the serial handles of one device have moved since the process
// began, for a device double that paces a test's fake clock: bytes written
// to the device, bytes taken from it (read or purged) and bytes waiting to
// be read. The totals are filled in any case; the answer is false when no
// handle of that device is open.
struct CommTraffic {
  uint64_t written;
  uint64_t taken;
  uint32_t waiting;
};
bool CommTrafficOfDevice(const char* devicePath, CommTraffic* out);

}  // namespace platform

KEMRA_PLATFORM_API_END
