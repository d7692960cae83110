// The digitizer's serial port layer over the platform's serial handles.
#include "digi/SerialPort.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Clock.h"
#include "platform/win/Files.h"

namespace {

const CHAR* const kPortNames[4] = {"COM1", "COM2", "COM3", "COM4"};

// INVALID_HANDLE_VALUE marks a closed port, so each record must start with it: a zeroed handle
// would pass PortIsOpen.
SerialPortRecord g_ports[4] = {{INVALID_HANDLE_VALUE, {}},
                               {INVALID_HANDLE_VALUE, {}},
                               {INVALID_HANDLE_VALUE, {}},
                               {INVALID_HANDLE_VALUE, {}}};
SerialPortTimer g_timers[4] = {};

// Rounds half up and clamps to the UINT32 range: 0.0996 s gives 100 ms, a negative time gives 0.
UINT32 PortRoundMs(REAL seconds) {
  const double ms = std::floor(static_cast<double>(seconds) * 1000.0 + 0.5);
  return ms <= 0.0 ? 0 : ms >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<UINT32>(ms);
}

// Does no range check: port 0 would index before the array. The public functions test IsValidPort
// before they come here.
SerialPortRecord& PortRecord(INT32 port) { return g_ports[port - 1]; }

BOOL PortIsOpen(INT32 port) { return PortRecord(port).handle != INVALID_HANDLE_VALUE; }

// The platform's serial handles.
INT32 HandleOpen(INT32 port, INT32 baud) {
  SerialPortRecord& r = PortRecord(port);
  // Share mode 0 takes the port exclusively. Without the overlapped flag, reads and writes block
  // the calling thread, bounded only by the handle's time-outs.
  r.handle = CreateFileA(kPortNames[port - 1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
  if (r.handle == INVALID_HANDLE_VALUE) return 0;
  if (!SetupComm(r.handle, kSerialQueueBytes, kSerialQueueBytes)) return 0;
  COMMTIMEOUTS t{};
  GetCommTimeouts(r.handle, &t);
  // Together these allow a read of n bytes 10 + 5n ms in all, so 15 ms for a single byte. The
  // other fields keep the values just fetched.
  t.ReadTotalTimeoutConstant = 10;
  t.ReadTotalTimeoutMultiplier = 5;
  SetCommTimeouts(r.handle, &t);
  CHAR settings[64];
  std::snprintf(settings, sizeof settings, "baud=%ld parity=N data=8 stop=1", static_cast<long>(baud));
  r.dcb.DCBlength = sizeof(DCB);
  // The handle stays open when the settings fail.
  return BuildCommDCBA(settings, &r.dcb) && SetCommState(r.handle, &r.dcb) ? 1 : 0;
}

void HandleClose(INT32 port) {
  SerialPortRecord& r = PortRecord(port);
  if (r.handle == INVALID_HANDLE_VALUE) return;
  PurgeComm(r.handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
  CloseHandle(r.handle);
  // Marks the record closed, so a second close returns early and later reads and writes are
  // refused.
  r.handle = INVALID_HANDLE_VALUE;
}

void HandlePurge(INT32 port) {
  if (PortIsOpen(port)) PurgeComm(PortRecord(port).handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
}

// ClearCommError both fetches the queue counts and clears a pending line error. A closed port or a
// failed call reports empty queues.
COMSTAT PortQueues(INT32 port) {
  COMSTAT s{};
  UINT32 errors = 0;
  if (!PortIsOpen(port) || !ClearCommError(PortRecord(port).handle, &errors, &s)) s = COMSTAT{};
  return s;
}

INT32 HandleReadByte(INT32 port) {
  // Looking at the queue first is what makes this return at once; ReadFile on an empty queue would
  // wait out the handle's read time-out.
  if (!PortIsOpen(port) || PortQueues(port).cbInQue == 0) return -1;
  UINT8 byte = 0;
  UINT32 done = 0;
  if (!ReadFile(PortRecord(port).handle, &byte, 1, &done, nullptr) || done != 1) return -1;
  return byte;
}

INT32 HandleReadBlock(INT32 port, UINT8* buffer, INT32 count, REAL timeout) {
  if (!PortIsOpen(port) || count <= 0) return 0;
  const HANDLE h = PortRecord(port).handle;
  COMMTIMEOUTS saved{};
  GetCommTimeouts(h, &saved);
  COMMTIMEOUTS block = saved;
  // With the interval and the multiplier at 0, the constant alone limits the whole read, whatever
  // the count.
  block.ReadIntervalTimeout = 0;
  block.ReadTotalTimeoutMultiplier = 0;
  block.ReadTotalTimeoutConstant = PortRoundMs(timeout);
  SetCommTimeouts(h, &block);
  UINT32 done = 0;
  ReadFile(h, buffer, static_cast<UINT32>(count), &done, nullptr);
  // Puts back the limits set at opening, which later reads on this handle rely on. A read that
  // timed out still counts the bytes it got, so the result may be below count.
  SetCommTimeouts(h, &saved);
  return static_cast<INT32>(done);
}

INT32 HandleWrite(INT32 port, const UINT8* bytes, INT32 count) {
  if (!PortIsOpen(port)) return 0;
  UINT32 done = 0;
  return WriteFile(PortRecord(port).handle, bytes, static_cast<UINT32>(count), &done, nullptr) &&
                 done == static_cast<UINT32>(count)
             ? 1
             : 0;
}

INT32 HandleInputCount(INT32 port) { return static_cast<INT32>(PortQueues(port).cbInQue); }
INT32 HandleOutputCount(INT32 port) { return static_cast<INT32>(PortQueues(port).cbOutQue); }

// The entries are positional and must follow the field order of SerialDevice.
const SerialDevice kPlatformDevice = {
    HandleOpen,  HandleClose,      HandlePurge,       HandleReadByte, HandleReadBlock,
    HandleWrite, HandleInputCount, HandleOutputCount, GetTickCount,   Sleep,
};
const SerialDevice* g_device = &kPlatformDevice;

}  // namespace

// Keeps the pointer, not a copy, so the table must outlive its use, and its entries are called
// without a null test.
void SetSerialDevice(const SerialDevice* device) { g_device = device ? device : &kPlatformDevice; }

INT32 IsValidPort(INT32 port) { return port >= 1 && port <= 4 ? 1 : 0; }

INT32 OpenSerialPort(INT32 port, INT32 baud) {
  if (baud == 0 || !IsValidPort(port)) return 0;
  return g_device->Open(port, baud);
}

void CloseSerialPort(INT32 port) {
  if (IsValidPort(port)) g_device->Close(port);
}

void PurgeSerialPort(INT32 port) {
  if (IsValidPort(port)) g_device->Purge(port);
}

INT32 ReadSerialByte(INT32 port) { return IsValidPort(port) ? g_device->ReadByte(port) : -1; }

INT32 ReadSerialBlock(INT32 port, UINT8* buffer, INT32 count, REAL timeout) {
  return IsValidPort(port) && buffer ? g_device->ReadBlock(port, buffer, count, timeout) : 0;
}

INT32 WriteSerialByte(INT32 port, INT32 byte) {
  if (!IsValidPort(port)) return 0;
  // Only the low 8 bits are sent: 0x1AE goes out as 0xAE.
  const UINT8 b = static_cast<UINT8>(byte);
  return g_device->Write(port, &b, 1);
}

INT32 WriteSerialString(INT32 port, const CHAR* text) {
  if (!IsValidPort(port) || !text) return 0;
  const size_t length = std::strlen(text);
  const INT32 room = kSerialQueueBytes - g_device->OutputCount(port);
  // With an empty output queue the room is 2048, so 2047 characters pass and 2048 are refused
  // before anything is written.
  if (static_cast<int64_t>(length) >= room) return 0;
  return g_device->Write(port, reinterpret_cast<const UINT8*>(text), static_cast<INT32>(length));
}

INT32 SerialInputCount(INT32 port) { return IsValidPort(port) ? g_device->InputCount(port) : 0; }

INT32 SerialInputFull(INT32 port) { return SerialInputCount(port) >= kSerialQueueBytes ? 1 : 0; }

HANDLE GetSerialHandle(INT32 port) { return IsValidPort(port) ? PortRecord(port).handle : 0; }

void SetPortTimeout(INT32 port, REAL seconds) {
  // Leaves a running timer alone: its deadline uses runMs, which StartPortTimer copies from here.
  if (IsValidPort(port)) g_timers[port - 1].timeoutMs = PortRoundMs(seconds);
}

REAL GetPortTimeout(INT32 port) {
  return IsValidPort(port) ? static_cast<REAL>(g_timers[port - 1].timeoutMs * 0.001) : 0.0f;
}

void StartPortTimer(INT32 port) {
  if (!IsValidPort(port)) return;
  SerialPortTimer& t = g_timers[port - 1];
  t.started = g_device->Tick();
  t.runMs = t.timeoutMs;
}

// Expired once the tick count has passed the deadline; the difference is
// taken unsigned, so the counter's wrap does no harm.
INT32 PortTimerExpired(INT32 port) {
  if (!IsValidPort(port)) return 0;
  const SerialPortTimer& t = g_timers[port - 1];
  // Started at 0xFFFFFFF0 and read at 0x10, the difference is 32 ms. The test is strict: a 100 ms
  // timer expires at 101.
  return g_device->Tick() - t.started > t.runMs ? 1 : 0;
}

// Waits on the platform's clock rather than spinning the processor: the
// same time passes, and a test's fake clock drives it.
void BusyWait(REAL seconds) {
  const UINT32 ms = PortRoundMs(seconds);
  g_device->Wait(ms ? ms : 1);
}

void NormalizeBaud(INT32* baud) {
  struct Shorthand {
    INT32 given;
    INT32 rate;
  };
  // Exact matches come first because the scaling below would misjudge some: 96 would become 96000
  // and end as 115200, and 1152 would stay unscaled and end as 9600.
  static const Shorthand kShorthands[] = {
      // given   becomes
      {14, 14400},    {144, 14400}, {14400, 14400}, {19, 19200},   {192, 19200},   {19200, 19200},
      {38, 38400},    {384, 38400}, {38400, 38400}, {57, 57600},   {58, 57600},    {576, 57600},
      {57600, 57600}, {96, 9600},   {9600, 9600},   {115, 115200}, {1152, 115200}, {115200, 115200},
  };
  if (!baud) return;
  for (const Shorthand& s : kShorthands)
    if (*baud == s.given) {
      *baud = s.rate;
      return;
    }
  // Widened so that scaling a large negative rate can't overflow. Values under 1000 count as
  // thousands: 56 becomes 56000, then 57600. Each bound lies just above the midpoint of two
  // neighbouring rates, so the nearest wins and a tie goes down: 48000 gives 38400, 48001 gives
  // 57600. Zero and negative rates end as 9600.
  int64_t b = *baud;
  if (b < 1000) b *= 1000;
  *baud = b >= 86401   ? 115200
          : b >= 48001 ? 57600
          : b >= 28801 ? 38400
          : b >= 16801 ? 19200
          : b >= 12001 ? 14400
                       : 9600;
}
