// libFuzzer target for the digitizer's protocol and arm. An input whose
// first byte is even is the electronics module's byte stream, served by a
// memory port (what the host writes is dropped, time passes only in the
// port's own clock): the arm connects (finding the module, its texts, reply
// 198, the parameter and beta blocks, the geometry), then reads packets in
// the three polling modes until the stream is spent. An odd first byte makes
// the rest MSTIP.DAT, read with a valid parameter block. Texts stay
// terminated within their slots, blocks within their buffers, the packet
// pointer and what it still expects within its buffer, and the geometry
// finite. (A damaged stream may carry data bytes of 8 bits, so decoded
// values can exceed their widths; the joint angles mask them.)
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "digi/DigitizerArm.h"
#include "digi/SerialPort.h"

namespace {

struct MemoryPort {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;
  uint32_t now = 0;
} g_port;

INT32 MemOpen(INT32, INT32) { return 1; }
void MemClose(INT32) {}
void MemPurge(INT32) {}  // the stream is what the module says afterwards
INT32 MemReadByte(INT32) { return g_port.at < g_port.size ? g_port.data[g_port.at++] : -1; }
INT32 MemReadBlock(INT32, UINT8* buffer, INT32 count, REAL timeout) {
  INT32 n = 0;
  while (n < count && g_port.at < g_port.size) buffer[n++] = g_port.data[g_port.at++];
  if (n < count) g_port.now += static_cast<uint32_t>(timeout * 1000.0f + 0.5f);
  return n;
}
INT32 MemWrite(INT32, const UINT8*, INT32) { return 1; }
INT32 MemInputCount(INT32) {
  const size_t left = g_port.size - g_port.at;
  return left > static_cast<size_t>(kSerialQueueBytes) ? kSerialQueueBytes : static_cast<INT32>(left);
}
INT32 MemOutputCount(INT32) { return 0; }
UINT32 MemTick() { return g_port.now; }
void MemWait(UINT32 ms) { g_port.now += ms; }

const SerialDevice kMemoryDevice = {MemOpen,  MemClose,      MemPurge,       MemReadByte, MemReadBlock,
                                    MemWrite, MemInputCount, MemOutputCount, MemTick,     MemWait};

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckArm(const DigitizerArm& arm) {
  const HciSession& s = arm.session;
  for (const auto& text : s.strings) Check(std::memchr(text, 0, kHciTextBytes) != nullptr);
  Check(arm.paramCount >= 0 && arm.paramCount <= kArmParamBytes);
  Check(arm.betaCount >= 0 && arm.betaCount <= kArmBetaBytes);
  Check(s.dataPtr >= s.data && s.dataPtr <= s.data + kHciPacketBytes);
  Check(s.remaining <= kHciPacketBytes);
  Check(s.dataPtr + (s.remaining > 0 ? s.remaining : 0) <= s.data + kHciPacketBytes);
}

void Stream(const uint8_t* data, size_t size) {
  g_port = MemoryPort{data, size, 0, 0xFFFFF000u};  // the tick count wraps on the way
  SetSerialDevice(&kMemoryDevice);
  DigitizerArm arm{};
  InitArm(&arm);
  if (ConnectArm(&arm, 1, 19200) == hciSuccess) {
    Check(std::strcmp(arm.session.strings[5], "Format DH0.5") == 0 && arm.paramCount == 36);
    for (INT32 i = 0; i < 6; ++i) Check(std::isfinite(arm.D[i]) && std::isfinite(arm.A[i]));
    // Until the stream is spent, and a few polls past it.
    for (INT32 round = 0, idle = 0; idle < 3 && round < 4096; ++round) {
      if (g_port.at >= g_port.size) ++idle;
      switch (round % 3) {
        case 0:
          UpdatePose(&arm);
          break;
        case 1:
          StartRequest(&arm, 6, ArmPoseUpdate);
          PollArm(&arm);
          break;
        default:
          PollArmNoWait(&arm);
          break;
      }
      CheckArm(arm);
      Check(std::isfinite(arm.x) && std::isfinite(arm.y) && std::isfinite(arm.z));
    }
  }
  CheckArm(arm);
  SetSerialDevice(nullptr);
}

// MSTIP.DAT in a folder of this process's own.
void TipFile(const uint8_t* data, size_t size) {
  static bool inFolder = false;
  if (!inFolder) {
    char folder[] = "/tmp/hci_fuzz.XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
    inFolder = true;
  }
  FILE* f = std::fopen("MSTIP.DAT", "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  DigitizerArm arm{};
  InitArm(&arm);
  std::snprintf(arm.session.strings[5], kHciTextBytes, "Format DH0.5");
  for (INT32 i = 0; i < 36; ++i) arm.paramBlock[i] = static_cast<UINT8>(i * 7);
  arm.paramCount = 36;
  Check(ParseParams(&arm));
  std::remove("MSTIP.DAT");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1)
    TipFile(data + 1, size - 1);
  else
    Stream(data + 1, size - 1);
  return 0;
}
