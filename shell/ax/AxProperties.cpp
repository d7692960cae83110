// The control's property rules and its stream layout (AxProperties.h).
#include "shell/ax/AxProperties.h"

#include <cstring>

// Keeps the control's property values to their rules and moves them to and from a little-endian
// byte stream. SaveAxProperties appends the magic, the version and the ten fields;
// ReadAxProperties takes them back in the same order through FieldReader and puts BufferTime and
// Hardware through their rules. LoadAxProperties runs that same read over a block of memory. Both
// functions spell the order out by hand instead of walking this table, so a new or moved property
// has to change in all three places.
const AxPersistedRow kAxPersisted[axPersistCount] = {
    // name            kind
    {u"URL", axKindText},      {u"FrameRate", axKindLong},   {u"Opaque", axKindLong},
    {u"Picture", axKindText},  {u"BufferTime", axKindShort}, {u"DebugEnable", axKindLong},
    {u"Hardware", axKindLong}, {u"CoreVersion", axKindText}, {u"Command", axKindText},
    {u"BGColor", axKindText},
};

INT16 AxBufferTimeOf(INT16 value) {
  const INT16 larger = value > 2 ? value : 2;
  // The result is even and at least 2: 7 gives 6, 3 gives 2, and 0 or -5 gives 2.
  return static_cast<INT16>(larger & ~1);
}

INT32 AxHardwareOf(INT32 value) { return value != 0 ? 1 : 0; }
INT32 AxHardwareAnswer(INT32 stored) { return stored == 1 ? 1 : 0; }

namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

UINT32 ReadHex(const char16_t* p) {
  UINT32 v = 0;
  // Stops at the first character that is no hexadecimal digit, the terminating zero included. No
  // digits give 0, and past eight digits the earliest are shifted out.
  for (int d; (d = HexDigit(*p)) >= 0; ++p) v = v << 4 | static_cast<UINT32>(d);
  return v;
}

void PutWord(std::vector<UINT8>* out, UINT32 v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<UINT8>(v >> (8 * i)));
}

// Field reads over a source that gives exact byte counts.
struct FieldReader {
  const AxByteReader& read;
  bool Word(UINT32* v) {
    UINT8 b[4];
    if (!read(b, 4)) return false;
    *v = static_cast<UINT32>(b[0]) | static_cast<UINT32>(b[1]) << 8 | static_cast<UINT32>(b[2]) << 16 |
         static_cast<UINT32>(b[3]) << 24;
    return true;
  }
  bool Half(UINT16* v) {
    UINT8 b[2];
    if (!read(b, 2)) return false;
    *v = static_cast<UINT16>(b[0] | b[1] << 8);
    return true;
  }
  bool Text(AxText* t) {
    UINT32 n;
    if (!Word(&n)) return false;
    // The no-text mark is itself above kAxMostTextUnits, so it must be tested before the limit
    // below. A length of 0 is different: it yields a present but empty text.
    if (n == kAxNoText) {
      t->reset();
      return true;
    }
    // Checked before the buffer is sized, so a damaged length cannot ask for gigabytes.
    if (n > kAxMostTextUnits) return false;
    std::vector<UINT8> bytes(2 * size_t{n});
    if (n && !read(bytes.data(), bytes.size())) return false;
    std::u16string s(n, u'\0');
    for (UINT32 i = 0; i < n; ++i) s[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    *t = std::move(s);
    return true;
  }
};

}  // namespace

std::optional<UINT32> ParseBGColor(const AxText& text) {
  if (!text || text->empty()) return std::nullopt;
  const char16_t* p = text->c_str();
  // "#FF8000" gives 0x00FF8000; the digits are taken as red, green, blue with no reordering.
  if (p[0] == u'#') return ReadHex(p + 1);
  if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) return ReadHex(p + 2);
  bool negative = false;
  if (*p == u'-') negative = true, ++p;
  UINT32 v = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) v = v * 10 + static_cast<UINT32>(*p - u'0');
  // Negation is modulo 2^32, so "-1" gives 0xFFFFFFFF. Text with no leading digits, such as "red",
  // gives 0 and not nullopt.
  return negative ? 0u - v : v;
}

void SaveAxProperties(const AxProperties& p, std::vector<UINT8>* out) {
  auto text = [out](const AxText& t) {
    if (!t) return PutWord(out, kAxNoText);
    PutWord(out, static_cast<UINT32>(t->size()));
    for (char16_t c : *t) out->push_back(static_cast<UINT8>(c)), out->push_back(static_cast<UINT8>(c >> 8));
  };
  PutWord(out, kAxStreamMagic);
  PutWord(out, kAxStreamVersion);
  text(p.url);
  PutWord(out, static_cast<UINT32>(p.frameRate));
  PutWord(out, static_cast<UINT32>(p.opaque));
  text(p.picture);
  out->push_back(static_cast<UINT8>(p.bufferTime));
  out->push_back(static_cast<UINT8>(static_cast<UINT16>(p.bufferTime) >> 8));
  PutWord(out, static_cast<UINT32>(p.debugEnable));
  PutWord(out, static_cast<UINT32>(p.hardware));
  text(p.coreVersion);
  text(p.command);
  text(p.bgColor);
}

bool ReadAxProperties(const AxByteReader& read, AxProperties* p) {
  FieldReader r{read};
  UINT32 magic, version, frameRate, opaque, debugEnable, hardware;
  UINT16 bufferTime;
  // Fields are collected here and moved to *p only at the end, so a stream that fails halfway
  // leaves the caller's properties as they were.
  AxProperties q;
  if (!r.Word(&magic) || magic != kAxStreamMagic || !r.Word(&version) || version != kAxStreamVersion)
    return false;
  // The || chain reads the fields strictly left to right and stops at the first failure; its order
  // is the stream layout.
  if (!r.Text(&q.url) || !r.Word(&frameRate) || !r.Word(&opaque) || !r.Text(&q.picture) ||
      !r.Half(&bufferTime) || !r.Word(&debugEnable) || !r.Word(&hardware) || !r.Text(&q.coreVersion) ||
      !r.Text(&q.command) || !r.Text(&q.bgColor))
    return false;
  q.frameRate = static_cast<INT32>(frameRate);
  q.opaque = static_cast<INT32>(opaque);
  q.bufferTime = AxBufferTimeOf(static_cast<INT16>(bufferTime));
  q.debugEnable = static_cast<INT32>(debugEnable);
  // A saved control that never had Hardware set keeps its policy of 2.
  q.hardware = static_cast<INT32>(hardware) == kAxDefaultHardware
                   ? kAxDefaultHardware
                   : AxHardwareOf(static_cast<INT32>(hardware));
  *p = std::move(q);
  return true;
}

bool LoadAxProperties(const UINT8* bytes, size_t size, AxProperties* p, size_t* used) {
  size_t at = 0;
  const AxByteReader read = [&](void* out, size_t n) {
    // `at` never passes `size`, so the subtraction cannot wrap, whereas at + n could for a huge n.
    if (size - at < n) return false;
    std::memcpy(out, bytes + at, n);
    at += n;
    return true;
  };
  if (!ReadAxProperties(read, p)) return false;
  // Set on success only. Bytes after the last field are not an error; the caller learns from this
  // where they begin.
  if (used) *used = at;
  return true;
}

std::string AxAnsi(const AxText& text) {
  std::string out;
  if (!text) return out;
  out.reserve(text->size());
  for (char16_t c : *text) out += c <= 0xFF ? static_cast<char>(c) : '?';
  return out;
}

std::u16string AxWide(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  // Going through unsigned char stops sign extension: byte 0xE9 becomes U+00E9, not 0xFFE9.
  for (char c : text) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}
