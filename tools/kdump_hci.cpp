// kdump --hci FILE: a recorded byte stream of the digitizer's electronics
// module, one reply a line: echoes of "IMMC" and of commands, texts, the
// parameter and beta blocks, the configuration answer, motion packets with
// their buttons, timer, analog values and encoder counts, and the other
// replies, decoded by the protocol session's own packet decoder. Bytes that
// begin no reply are shown as stray.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "digi/HciSession.h"
#include "tools/kdump.h"

namespace {

bool IsText(UINT8 b) { return b >= 0x20 && b < 0x7F; }

// A NUL-terminated text at `at`; its length without the 0, or -1 when the
// stream ends first or a byte is not a text byte.
long TextAt(const std::vector<UINT8>& b, size_t at) {
  for (size_t i = at; i < b.size(); ++i) {
    if (b[i] == 0) return static_cast<long>(i - at);
    if (!IsText(b[i])) return -1;
  }
  return -1;
}

void PrintBytes(const std::vector<UINT8>& b, size_t at, size_t count) {
  for (size_t i = 0; i < count; ++i) std::printf(" %02X", b[at + i]);
}

void PrintPacket(const HciSession& s) {
  if (s.header < 192) {
    std::printf("motion 0x%02X: buttons 0x%02X", s.header, s.buttons);
    if (s.timerFresh) std::printf(", timer %d", s.timer);
    bool first = true;
    for (INT32 i = 0; i < 8; ++i)
      if (s.analogFresh[i]) {
        std::printf("%s%d", first ? ", analog " : " ", s.analog[i]);
        first = false;
      }
    first = true;
    for (INT32 i = 0; i < 7; ++i)
      if (s.encoderFresh[i]) {
        std::printf("%s%d", first ? ", encoders " : " ", s.encoders[i]);
        first = false;
      }
    std::printf("\n");
    return;
  }
  switch (s.header) {
    case 193:
      std::printf("reply 193: values");
      for (INT32 v : s.wordValues) std::printf(" %d", v);
      std::printf("\n");
      return;
    case 198:
      std::printf("reply 198: flags 0x%02X, value %d, encoder masks", s.data[0], s.extValue);
      for (INT32 m : s.encoderMask) std::printf(" 0x%04X", m);
      std::printf("\n");
      return;
    case 210:
      std::printf("reply 210: report byte %d\n", s.reportByte);
      return;
    default:
      std::printf("reply %d\n", s.header);
      return;
  }
}

}  // namespace

int DumpHciStream(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "kdump: cannot read %s\n", path);
    return Fail(exErrFileNotFound);
  }
  std::vector<UINT8> b;
  for (int c; (c = std::fgetc(f)) != EOF;) b.push_back(static_cast<UINT8>(c));
  std::fclose(f);
  std::printf("HCI stream: %zu bytes\n", b.size());
  size_t at = 0;
  bool configAnswer = false;  // the byte after a configuration echo answers the password
  while (at < b.size()) {
    const UINT8 h = b[at];
    std::printf("%6zu: ", at);
    if (configAnswer) {
      configAnswer = false;
      std::printf("password %s (%d)\n", h == 255 ? "accepted" : "rejected", h);
      ++at;
      continue;
    }
    if (at + 4 <= b.size() && std::memcmp(&b[at], "IMMC", 4) == 0) {
      std::printf("echo \"IMMC\"\n");
      at += 4;
      continue;
    }
    if (h == 192 || h == 211) {
      const size_t count = at + 1 < b.size() ? b[at + 1] : 0;
      if (at + 2 + count > b.size()) {
        std::printf("%s block cut short\n", h == 192 ? "parameter" : "beta");
        break;
      }
      std::printf("%s block (echo %d): %zu bytes:", h == 192 ? "parameter" : "beta", h, count);
      PrintBytes(b, at + 2, count);
      std::printf("\n");
      at += 2 + count;
      continue;
    }
    if (h >= 200 && h <= 206 && TextAt(b, at + 1) >= 0) {
      const long n = TextAt(b, at + 1);
      std::printf("text %d: \"%.*s\"\n", h, static_cast<int>(n), reinterpret_cast<const char*>(&b[at + 1]));
      at += 2 + static_cast<size_t>(n);
      continue;
    }
    if (h == 195 || h == 199 || h == 208 || h == 209) {
      std::printf("configuration echo %d\n", h);
      configAnswer = true;
      ++at;
      continue;
    }
    if (IsText(h) && TextAt(b, at) > 0) {
      const long n = TextAt(b, at);
      std::printf("text: \"%.*s\"\n", static_cast<int>(n), reinterpret_cast<const char*>(&b[at]));
      at += 1 + static_cast<size_t>(n);
      continue;
    }
    const INT32 length = h >= 128 ? PacketLength(h) : -1;
    if (length < 0 || length > kHciPacketBytes) {
      std::printf("stray byte 0x%02X\n", h);
      ++at;
      continue;
    }
    if (at + 1 + static_cast<size_t>(length) > b.size()) {
      std::printf("packet 0x%02X cut short: %zu of %d data bytes\n", h, b.size() - at - 1, length);
      break;
    }
    HciSession s{};
    ResetPacketState(&s);
    s.header = h;
    std::memcpy(s.data, &b[at + 1], static_cast<size_t>(length));
    s.waitingForHeader = 0;
    if (DecodePacket(&s) == hciSuccess)
      PrintPacket(s);
    else
      std::printf("corrupted packet 0x%02X\n", h);
    at += 1 + static_cast<size_t>(length);
  }
  return 0;
}
