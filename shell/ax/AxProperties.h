// The control's properties as a page sees them: their defaults, the rules
// of their put operations, the background colour text, and the persisted
// set in its fixed order with the control's own stream layout.
//
// Stream layout (IPersistStreamInit; little-endian):
//
// | offset | width | field                                             |
// |--------|-------|---------------------------------------------------|
// | 0      | 4     | magic "AxK5"                                      |
// | 4      | 4     | layout version, 1                                 |
// | 8      | ...   | the ten properties in persisted order:            |
// |        |       |   text: uint32 length in 16-bit units, then the   |
// |        |       |   units (0xFFFFFFFF: no text, nothing follows)    |
// |        |       |   long: int32; short: int16                       |
//
// Persisted order: URL (text), FrameRate (long), Opaque (long), Picture
// (text), BufferTime (short), DebugEnable (long), Hardware (long),
// CoreVersion (text), Command (text), BGColor (text). A text is at most
// kAxMostTextUnits units long; a stream that breaks a rule loads nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "generic/Types.h"

constexpr INT32 kAxDefaultFrameRate = 15;
constexpr INT16 kAxDefaultBufferTime = 10;  // seconds
constexpr INT32 kAxDefaultHardware = 2;     // passed to the core as "when the content asks"
constexpr const CHAR* kAxVersion = "5.0.1.3749";
constexpr UINT32 kAxStreamMagic = 0x354B7841u;  // "AxK5"
constexpr UINT32 kAxStreamVersion = 1;
constexpr UINT32 kAxNoText = 0xFFFFFFFFu;
constexpr UINT32 kAxMostTextUnits = 1u << 16;

// A text property: none (a null string) or a text.
typedef std::optional<std::u16string> AxText;

struct AxProperties {
  AxText url;
  INT32 frameRate = kAxDefaultFrameRate;
  INT32 opaque = 0;
  AxText picture;
  INT16 bufferTime = kAxDefaultBufferTime;
  INT32 debugEnable = 0;
  INT32 hardware = kAxDefaultHardware;
  AxText coreVersion;
  AxText command;
  AxText bgColor;
};

// The persisted names, in order.
enum AxPersisted : INT32 {
  axPersistUrl,
  axPersistFrameRate,
  axPersistOpaque,
  axPersistPicture,
  axPersistBufferTime,
  axPersistDebugEnable,
  axPersistHardware,
  axPersistCoreVersion,
  axPersistCommand,
  axPersistBGColor,
  axPersistCount
};
enum AxPropertyKind : INT32 { axKindText, axKindLong, axKindShort };
struct AxPersistedRow {
  const char16_t* name;
  AxPropertyKind kind;
};
extern const AxPersistedRow kAxPersisted[axPersistCount];

// BufferTime's put: the larger of the value and 2, its lowest bit dropped.
INT16 AxBufferTimeOf(INT16 value);
// Hardware's put stores 1 for any non-zero value, else 0; its get answers
// 1 only when the stored value is 1.
INT32 AxHardwareOf(INT32 value);
INT32 AxHardwareAnswer(INT32 stored);

// The background colour text as 0x00RRGGBB: '#' and hexadecimal digits,
// "0x" or "0X" and hexadecimal digits, else a decimal number (digits read
// up to the first other character, an optional '-' first). Empty or no
// text: nothing (the container's ambient colour is used).
std::optional<UINT32> ParseBGColor(const AxText& text);

// The stream layout. Save appends the bytes; Load reads them from the
// start of `bytes` (the count used into *used) and applies every property
// through its put rule; false (nothing changed) when the stream breaks a
// rule or ends early.
void SaveAxProperties(const AxProperties& p, std::vector<UINT8>* out);
// Reads exactly `size` bytes into `out`; false when they are not there.
typedef std::function<bool(void* out, size_t size)> AxByteReader;
bool ReadAxProperties(const AxByteReader& read, AxProperties* p);
bool LoadAxProperties(const UINT8* bytes, size_t size, AxProperties* p, size_t* used);

// ANSI text of a property (each unit above 0xFF becomes '?'), and back.
std::string AxAnsi(const AxText& text);
std::u16string AxWide(const std::string& text);
