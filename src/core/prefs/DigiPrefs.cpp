// The authoring tool's preferences: defaults, reading and writing
// "Revuriz.prf" (or reading an older "digi.prf"), the keyboard table and
// the behaviour panel's widths.
#include "core/prefs/DigiPrefs.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "core/files/fiSys.h"
#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/prefs/PrefsFile.h"
#include "core/text/trText.h"

namespace {

constexpr const CHAR* kDigiFileName = "Revuriz.prf";
constexpr const CHAR* kDigiOldFileName = "digi.prf";
constexpr const CHAR* kDigiKind = "DigiPrefs";
constexpr UINT32 kDigiLowestVersion = 3;
constexpr UINT32 kDigiHighestVersion = 4;  // also the version written

// A keyboard statement that cannot be a table ("File is corrupt or invalid").

const DigiPrefsLayoutAccess* g_layoutAccess = nullptr;
const DigiPrefsProgramsAccess* g_programsAccess = nullptr;
const DigiPrefsKeyboardAccess* g_keyboardAccess = nullptr;

// The streams of the file being read and written.
trStruct* g_digiReadStream = nullptr;
trStruct* g_digiWriteStream = nullptr;

// Holds a stream in its slot for as long as it is open.
class DigiStreamSlot {
 public:
  DigiStreamSlot(trStruct** slot, trStruct* stream) : slot_(slot) { *slot_ = stream; }
  ~DigiStreamSlot() { *slot_ = nullptr; }
  DigiStreamSlot(const DigiStreamSlot&) = delete;
  DigiStreamSlot& operator=(const DigiStreamSlot&) = delete;

 private:
  trStruct** slot_;
};

// The key of the window layout block: any word beginning with these four
// letters.
constexpr const CHAR* kLayoutKeyPrefix = "wifo";
constexpr size_t kLayoutKeyPrefixLength = 4;

// How a statement's value is read.
enum class DigiValue {
  kBool,          // TRUE|FALSE into a BOOL
  kReal,          // a real into a REAL
  kInt,           // a signed integer into an INT32
  kUInt,          // an unsigned integer into an INT32
  kString,        // a string into a heap string
  kIgnoreBool,    // read and dropped
  kIgnoreString,  // read and dropped
};

struct DigiStatement {
  const CHAR* key;
  DigiValue kind;
  size_t offset;  // the member's offset in DigiPrefs; unused for ignored keys
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define DIGI_AT(member) offsetof(DigiPrefs, member)
// The one-value statements a file may hold after the document.
// clang-format off
constexpr DigiStatement kDigiStatements[] = {
  // key                 value                         member
  {"digitizer",        DigiValue::kBool,         DIGI_AT(digitizer)},
  {"polhemus",         DigiValue::kBool,         DIGI_AT(polhemus)},
  {"curveConvertAll",  DigiValue::kBool,         DIGI_AT(curveConvertAll)},
  {"savewinfo",        DigiValue::kBool,         DIGI_AT(savewinfo)},
  {"exportAlpha",      DigiValue::kBool,         DIGI_AT(exportAlpha)},
  {"beMinSec",         DigiValue::kBool,         DIGI_AT(beMinSec)},
  {"beSnap",           DigiValue::kBool,         DIGI_AT(beSnap)},
  {"hirezMaterials",   DigiValue::kBool,         DIGI_AT(hirezMaterials)},
  {"scoreAutoScroll",  DigiValue::kBool,         DIGI_AT(scoreAutoScroll)},
  {"autoCheckUpdate",  DigiValue::kBool,         DIGI_AT(autoCheckUpdate)},
  {"genGroundplane",   DigiValue::kBool,         DIGI_AT(genGroundplane)},
  {"scoreIncrement",   DigiValue::kReal,         DIGI_AT(scoreIncrement)},
  {"polhemusScale",    DigiValue::kReal,         DIGI_AT(polhemusScale)},
  {"scoreControlRate", DigiValue::kReal,         DIGI_AT(scoreControlRate)},
  {"scoreShiftRate",   DigiValue::kReal,         DIGI_AT(scoreShiftRate)},
  {"materialViewBy",   DigiValue::kInt,          DIGI_AT(materialViewBy)},
  {"brush",            DigiValue::kInt,          DIGI_AT(brush)},
  {"colorModel",       DigiValue::kInt,          DIGI_AT(colorModel)},
  {"undoLimit",        DigiValue::kInt,          DIGI_AT(undoLimit)},
  {"jpegQuality",      DigiValue::kInt,          DIGI_AT(jpegQuality)},
  {"lastUpdateCheck",  DigiValue::kUInt,         DIGI_AT(lastUpdateCheck)},
  {"brushSet",         DigiValue::kString,       DIGI_AT(brushSet)},
  {"colorPalette",     DigiValue::kString,       DIGI_AT(colorPalette)},
  {"behaviorAutoLoad", DigiValue::kIgnoreBool,   0},
  {"materialAutoLoad", DigiValue::kIgnoreBool,   0},
  {"behaviorFolder",   DigiValue::kIgnoreString, 0},
  {"materialFolder",   DigiValue::kIgnoreString, 0},
  {"soundFolder",      DigiValue::kIgnoreString, 0},
  {"phonemeFile",      DigiValue::kIgnoreString, 0},
};
// clang-format on
#undef DIGI_AT
#pragma GCC diagnostic pop

template <typename T>
T* DigiMember(DigiPrefs* p, size_t offset) {
  return reinterpret_cast<T*>(reinterpret_cast<char*>(p) + offset);
}

// One statement of the table: its key (peeked), its value and ";". The
// member changes only when the whole statement was read.
void ReadDigiStatement(trStruct* in, DigiPrefs* p, const DigiStatement& s) {
  in->vtbl->ExpectName(in, s.key);
  BOOL flag = FALSE;
  REAL real = 0.0f;
  INT32 number = 0;
  CHAR text[256];
  switch (s.kind) {
    case DigiValue::kBool:
    case DigiValue::kIgnoreBool:
      in->vtbl->ReadBool(in, &flag);
      break;
    case DigiValue::kReal:
      in->vtbl->ReadReal(in, &real);
      break;
    case DigiValue::kInt:
      in->vtbl->ReadInt(in, &number, TRUE);
      break;
    case DigiValue::kUInt:
      in->vtbl->ReadInt(in, &number, FALSE);
      break;
    case DigiValue::kString:
    case DigiValue::kIgnoreString:
      in->vtbl->ReadString(in, text, sizeof text);
      break;
  }
  in->vtbl->ExpectStatementEnd(in);
  switch (s.kind) {
    case DigiValue::kBool:
      *DigiMember<BOOL>(p, s.offset) = flag;
      break;
    case DigiValue::kReal:
      *DigiMember<REAL>(p, s.offset) = real;
      break;
    case DigiValue::kInt:
    case DigiValue::kUInt:
      *DigiMember<INT32>(p, s.offset) = number;
      break;
    case DigiValue::kString:
      SetHeapString(DigiMember<CHAR*>(p, s.offset), text);
      break;
    case DigiValue::kIgnoreBool:
    case DigiValue::kIgnoreString:
      break;
  }
}

// Skips a statement whose owner is absent: its key, then its value (a
// braced group included) and ";".
void SkipDigiStatement(trStruct* in) {
  CHAR word[kScanBufferSize];
  in->vtbl->ReadToken(in, word, sizeof word);
  in->vtbl->SkipValue(in);
}

// BePanelWidths { count, w1, ..., wn}; the old array is dropped first.
void ReadDigiWidths(trStruct* in, DigiPrefs* p) {
  in->vtbl->ExpectName(in, "BePanelWidths");
  p->SetBePanelWidths(nullptr, 0);
  in->vtbl->ExpectListBegin(in);
  INT32 count = 0;
  in->vtbl->ReadInt(in, &count, TRUE);
  // The widths are collected as they come, so a count beyond what the file
  // holds allocates nothing for the missing ones: the list's end is then
  // read as a number, a syntax error.
  std::vector<INT32> widths;
  for (INT32 i = 0; i < count; ++i) {
    INT32 w = 0;
    in->vtbl->ReadInt(in, &w, TRUE);
    if (exGetErrorCode() != exErrNone) return;  // a raise that came back: the frame holds it
    widths.push_back(w);
  }
  in->vtbl->ExpectListEnd(in);
  in->vtbl->ExpectStatementEnd(in);
  p->SetBePanelWidths(widths.data(), static_cast<INT32>(widths.size()));
}

// keyboard { count, command, flags, key, ...}: the entries become the
// window service's table only when all of them were read and valid. A
// negative count, fewer entries than the count, or a value beyond its
// field (command and key 16 bits, flags 8 bits) is a corrupt file (12)
// and installs nothing. Entries are kept only as they are read, so a huge
// count allocates nothing beyond what the file holds.
}  // namespace

void DigiPrefsReadKeyboard(trStruct* in, spInstance* host) {
  in->vtbl->ExpectName(in, "keyboard");
  in->vtbl->ExpectListBegin(in);
  INT32 count = 0;
  in->vtbl->ReadInt(in, &count, TRUE);
  if (count < 0) {
    in->vtbl->Fail(in, exErrFileCorrupt);
    return;
  }
  std::vector<ACCEL> table;
  CHAR token[kScanBufferSize];
  for (INT32 i = 0; i < count; ++i) {
    if (in->vtbl->PeekToken(in, token, sizeof token) && std::strcmp(token, "}") == 0) {
      in->vtbl->Fail(in, exErrFileCorrupt);
      return;
    }
    INT32 command = 0, flags = 0, key = 0;
    in->vtbl->ReadInt(in, &command, FALSE);
    in->vtbl->ReadInt(in, &flags, FALSE);
    in->vtbl->ReadInt(in, &key, FALSE);
    if (exGetErrorCode() != exErrNone) return;
    const UINT32 c = static_cast<UINT32>(command);
    const UINT32 f = static_cast<UINT32>(flags);
    const UINT32 k = static_cast<UINT32>(key);
    if (c > 0xFFFF || f > 0xFF || k > 0xFFFF) {
      in->vtbl->Fail(in, exErrFileCorrupt);
      return;
    }
    table.push_back(ACCEL{static_cast<UINT8>(f), static_cast<UINT16>(k), static_cast<UINT16>(c)});
  }
  in->vtbl->ExpectListEnd(in);
  in->vtbl->ExpectStatementEnd(in);
  if (exGetErrorCode() != exErrNone) return;
  if (g_keyboardAccess) g_keyboardAccess->Install(host, table.data(), static_cast<INT32>(table.size()));
}

namespace {

// The statements after the document, in any order, up to the first unknown
// key or the end of the file.
void ReadDigiStatements(trStruct* in, DigiPrefs* p) {
  CHAR key[kScanBufferSize];
  while (exGetErrorCode() == exErrNone && in->vtbl->PeekToken(in, key, sizeof key)) {
    const DigiStatement* known = nullptr;
    for (const DigiStatement& s : kDigiStatements)
      if (std::strcmp(key, s.key) == 0) known = &s;
    if (known) {
      ReadDigiStatement(in, p, *known);
    } else if (std::strcmp(key, "programs") == 0) {
      if (!g_programsAccess || !g_programsAccess->Read(p->host, in)) SkipDigiStatement(in);
    } else if (std::strncmp(key, kLayoutKeyPrefix, kLayoutKeyPrefixLength) == 0) {
      if (!g_layoutAccess || !g_layoutAccess->Read(p->host, in)) {
        // Without an application: the key, the block's name, its body and ";".
        CHAR word[kScanBufferSize];
        in->vtbl->ReadToken(in, word, sizeof word);
        in->vtbl->ReadToken(in, word, sizeof word);
        in->vtbl->SkipValue(in);
      }
    } else if (std::strcmp(key, "BePanelWidths") == 0) {
      ReadDigiWidths(in, p);
    } else if (std::strcmp(key, "keyboard") == 0) {
      if (g_keyboardAccess && g_keyboardAccess->Accepts(p->host))
        DigiPrefsReadKeyboard(in, p->host);
      else
        SkipDigiStatement(in);
    } else {
      break;  // an unknown key ends reading
    }
  }
}

void WriteDigiReal(trStruct* out, const CHAR* name, REAL value) {
  out->vtbl->WriteName(out, name);
  out->vtbl->WriteReal(out, value);
  out->vtbl->EndStatement(out);
}

// name { count, values...} ;
void WriteDigiList(trStruct* out, const CHAR* name, const UINT32* values, INT32 count) {
  out->vtbl->WriteName(out, name);
  out->vtbl->BeginList(out);
  out->vtbl->WriteUInt(out, static_cast<UINT32>(count));
  for (INT32 i = 0; i < count; ++i) out->vtbl->WriteUInt(out, values[i]);
  out->vtbl->EndList(out);
  out->vtbl->EndStatement(out);
}

void WriteDigiKeyboard(trStruct* out, spInstance* host) {
  if (!g_keyboardAccess) return;
  const INT32 count = g_keyboardAccess->Current(host, nullptr, 0);
  if (count < 0) return;
  std::vector<ACCEL> table(static_cast<size_t>(count));
  const INT32 got = count > 0 ? g_keyboardAccess->Current(host, table.data(), count) : 0;
  const INT32 n = got < count ? (got < 0 ? 0 : got) : count;
  std::vector<UINT32> values;
  for (INT32 i = 0; i < n; ++i) {
    values.push_back(table[static_cast<size_t>(i)].cmd);
    values.push_back(table[static_cast<size_t>(i)].fVirt);
    values.push_back(table[static_cast<size_t>(i)].key);
  }
  out->vtbl->WriteName(out, "keyboard");
  out->vtbl->BeginList(out);
  out->vtbl->WriteUInt(out, static_cast<UINT32>(n));
  for (UINT32 v : values) out->vtbl->WriteUInt(out, v);
  out->vtbl->EndList(out);
  out->vtbl->EndStatement(out);
}

}  // namespace

const DigiPrefsLayoutAccess* SetDigiPrefsLayoutAccess(const DigiPrefsLayoutAccess* access) {
  const DigiPrefsLayoutAccess* previous = g_layoutAccess;
  g_layoutAccess = access;
  return previous;
}

const DigiPrefsProgramsAccess* SetDigiPrefsProgramsAccess(const DigiPrefsProgramsAccess* access) {
  const DigiPrefsProgramsAccess* previous = g_programsAccess;
  g_programsAccess = access;
  return previous;
}

const DigiPrefsKeyboardAccess* SetDigiPrefsKeyboardAccess(const DigiPrefsKeyboardAccess* access) {
  const DigiPrefsKeyboardAccess* previous = g_keyboardAccess;
  g_keyboardAccess = access;
  return previous;
}

trStruct* DigiPrefsReadStream() { return g_digiReadStream; }
trStruct* DigiPrefsWriteStream() { return g_digiWriteStream; }

DigiPrefs::DigiPrefs(spInstance* owner)
    : host(owner),
      prefsPath(nullptr),
      document(nullptr),
      digitizer(FALSE),
      polhemus(FALSE),
      polhemusScale(6.0f),
      scoreIncrement(0.1f),
      curveConvertAll(FALSE),
      materialViewBy(0),
      bePanelWidths(nullptr),
      bePanelWidthCount(0),
      scoreControlRate(0.5f),
      scoreShiftRate(0.25f),
      brushSet(nullptr),
      brush(0),
      colorPalette(nullptr),
      colorModel(0),
      hirezMaterials(TRUE),
      undoLimit(5),
      exportAlpha(FALSE),
      savewinfo(TRUE),
      beMinSec(FALSE),
      beSnap(FALSE),
      jpegQuality(100),
      scoreAutoScroll(FALSE),
      autoCheckUpdate(TRUE),
      lastUpdateCheck(0),
      genGroundplane(TRUE) {
  exTRY {
    SetHeapString(&brushSet, "default");
    SetHeapString(&colorPalette, "");
    Read();
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
    SetBePanelWidths(nullptr, 0);
    SetHeapString(&document, "");
  }
  exEND
}

DigiPrefs* DigiPrefs::Of(spInstance* host) { return Authoring().DigiPrefsOf(host); }

BOOL HostAllowsHirezMaterials(spInstance* host) {
  DigiPrefs* prefs = DigiPrefs::Of(host);
  return prefs && prefs->hirezMaterials ? TRUE : FALSE;
}

DigiPrefs::~DigiPrefs() {
  Write();
  SetHeapString(&prefsPath, nullptr);
  SetHeapString(&document, nullptr);
  SetHeapString(&brushSet, nullptr);
  SetHeapString(&colorPalette, nullptr);
  SetBePanelWidths(nullptr, 0);
}

void DigiPrefs::GetDocument(CHAR* buffer, INT32 size) const { GetHeapString(document, buffer, size); }
void DigiPrefs::SetDocument(const CHAR* path) { SetHeapString(&document, path ? path : ""); }
void DigiPrefs::SetColorPalette(const CHAR* path) { SetHeapString(&colorPalette, path ? path : ""); }

void DigiPrefs::SetBePanelWidths(const INT32* values, INT32 count) {
  if (count <= 0 || !values) {
    delete[] bePanelWidths;
    bePanelWidths = nullptr;
    bePanelWidthCount = 0;
    return;
  }
  if (count != bePanelWidthCount || !bePanelWidths) {
    delete[] bePanelWidths;
    bePanelWidths = new INT32[static_cast<size_t>(count)];
    bePanelWidthCount = count;
  }
  std::memcpy(bePanelWidths, values, sizeof(INT32) * static_cast<size_t>(count));
}

INT32 DigiPrefs::GetBePanelWidths(INT32* out, INT32 capacity) const {
  INT32 n = 0;
  for (; n < capacity && n < bePanelWidthCount; ++n) out[n] = bePanelWidths[n];
  if (n == capacity) return n;
  for (INT32 i = n; i < capacity; ++i) out[i] = -1;
  return -1;
}

// Runs inside the constructor's error frame: a raise ends reading there.
void DigiPrefs::Read() {
  SetHeapString(&document, "");
  CHAR path[256];
  prefs::ProgramFolderPath(host, kDigiFileName, path);
  SetHeapString(&prefsPath, path);

  // An older installation's file stands in for a missing Revuriz.prf.
  CHAR from[256];
  std::strcpy(from, path);
  fiSys* fs = host ? host->GetFiSys() : nullptr;
  if (fs && path[0] && !fs->Ops()->PathExists(fs, path)) {
    CHAR old[256];
    prefs::ProgramFolderPath(host, kDigiOldFileName, old);
    if (old[0] && fs->Ops()->PathExists(fs, old)) std::strcpy(from, old);
  }

  trText in(host);
  DigiStreamSlot slot(&g_digiReadStream, &in);
  in.OpenRead(from);
  prefs::ReadHeader(&in, from, kDigiKind, kDigiLowestVersion, kDigiHighestVersion, TRUE, nullptr);
  prefs::ReadString(&in, "document", &document);
  ReadDigiStatements(&in, this);
}

namespace {

// The file's statements in their order; the stream is closed before the
// caller's frame is popped.
void WriteDigiStatements(DigiPrefs* p) {
  trText out(p->host);
  DigiStreamSlot slot(&g_digiWriteStream, &out);
  out.OpenWrite(p->prefsPath, FourCC(".prf"));
  trStruct::WriteFileHeader(&out, kDigiKind, kDigiHighestVersion);
  prefs::WriteString(&out, "document", p->document);
  if (g_programsAccess) g_programsAccess->Write(p->host, &out);
  prefs::WriteBool(&out, "digitizer", p->digitizer);
  WriteDigiReal(&out, "scoreIncrement", p->scoreIncrement);
  prefs::WriteBool(&out, "curveConvertAll", p->curveConvertAll);
  prefs::WriteBool(&out, "polhemus", p->polhemus);
  WriteDigiReal(&out, "polhemusScale", p->polhemusScale);
  prefs::WriteInt(&out, "materialViewBy", p->materialViewBy);
  if (g_layoutAccess) g_layoutAccess->Write(p->host, &out, p->savewinfo);
  prefs::WriteBool(&out, "savewinfo", p->savewinfo);
  if (p->bePanelWidths && p->bePanelWidthCount > 0) {
    std::vector<UINT32> widths(p->bePanelWidths, p->bePanelWidths + p->bePanelWidthCount);
    WriteDigiList(&out, "BePanelWidths", widths.data(), p->bePanelWidthCount);
  }
  WriteDigiReal(&out, "scoreControlRate", p->scoreControlRate);
  WriteDigiReal(&out, "scoreShiftRate", p->scoreShiftRate);
  prefs::WriteString(&out, "brushSet", p->brushSet);
  prefs::WriteInt(&out, "brush", p->brush);
  prefs::WriteString(&out, "colorPalette", p->colorPalette);
  prefs::WriteInt(&out, "colorModel", p->colorModel);
  prefs::WriteInt(&out, "undoLimit", p->undoLimit);
  prefs::WriteBool(&out, "exportAlpha", p->exportAlpha);
  WriteDigiKeyboard(&out, p->host);
  prefs::WriteBool(&out, "beMinSec", p->beMinSec);
  prefs::WriteBool(&out, "beSnap", p->beSnap);
  prefs::WriteBool(&out, "hirezMaterials", p->hirezMaterials);
  prefs::WriteBool(&out, "scoreAutoScroll", p->scoreAutoScroll);
  prefs::WriteBool(&out, "autoCheckUpdate", p->autoCheckUpdate);
  // Read as an unsigned integer, so written as one: a time past 2^31 - 1
  // written with a sign would make the reading stop there.
  prefs::WriteUInt(&out, "lastUpdateCheck", static_cast<UINT32>(p->lastUpdateCheck));
  prefs::WriteBool(&out, "genGroundplane", p->genGroundplane);
  prefs::WriteInt(&out, "jpegQuality", p->jpegQuality);
}

}  // namespace

// Only a host with an application writes; errors abandon the rest of the
// file without a message.
void DigiPrefs::Write() {
  if (!prefsPath || !*prefsPath || !Authoring().ApplicationOf(host)) return;
  exTRY {
    WriteDigiStatements(this);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
}
