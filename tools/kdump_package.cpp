// kdump on package files ('KEN2') and content files ('KENC'). Both begin
// with the same 132-byte header: the file's head (magic, version, two
// offsets or lengths) and the file record. A package is then opened by the
// engine's own package reader (FileTable), which checks the directory, the
// chunk table and every region against the file; its chunk table is listed,
// and the pool image of every chunk stored in the file is listed from the
// chunk's bytes by kdump.cpp. A content file's strings and dependency
// records are read here, every offset and length bounded by the file; its
// pool (compressed) is only located.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/FileTable.h"
#include "core/files/KepFileLocal.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "kdump.h"
#include "platform/Paths.h"

namespace {

typedef std::vector<UINT8> Bytes;

// A magic held as a 32-bit value whose most significant byte is the first
// letter ('KEN2' is stored "2NEK").
std::string MagicText(UINT32 magic) {
  std::string s = "'";
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(magic >> shift);
  return s + "'";
}

// Printable text of n bytes, quoted; other bytes as \xNN.
std::string Quoted(const UINT8* p, size_t n) {
  std::string s = "\"";
  for (size_t i = 0; i < n; ++i) {
    if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '"' && p[i] != '\\') {
      s += static_cast<char>(p[i]);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", p[i]);
      s += hex;
    }
  }
  return s + "\"";
}

const char* const kStateNames[4] = {"new", "committed", "written", "deleted"};

std::string FileFlagsText(UINT32 flags) {
  std::string s;
  if (flags & kfReadOnly) s += " read-only";
  if (flags & kfWebFiles) s += " web-files";
  if (flags & kfContent) s += " content";
  return s;
}

std::string PlayerFlagsText(UINT32 flags) {
  static const char* const kNames[] = {"hardware", "useNativeSound", "use32BitPlayer", "GlobalAAMedium",
                                       "GlobalAAHigh"};
  std::string s;
  for (int i = 0; i < 5; ++i)
    if (flags & (1u << i)) s += std::string(" ") + kNames[i];
  return s;
}

// The record's words (offsets 20 to 87); offset 52 is the chunk table's
// bind position in a package and reserved in a content file.
void PrintRecord(const Bytes& b, bool package) {
  const UINT32 flags = WordAt(b, 40), colour = WordAt(b, 76), version = WordAt(b, 84);
  std::printf("  record length  %u\n", WordAt(b, 20));
  std::printf("  directory id   %u\n", WordAt(b, 36));
  std::printf("  flags          0x%08X%s\n", flags, FileFlagsText(flags).c_str());
  if (package) std::printf("  chunk table    bind #%u\n", WordAt(b, 52));
  std::printf("  document       bind #%u\n", WordAt(b, 56));
  std::printf("  header size    %u\n", WordAt(b, 60));
  std::printf("  object ids     %u\n", WordAt(b, 64));
  std::printf("  bgColor        r %u g %u b %u a %u\n", colour & 0xFF, (colour >> 8) & 0xFF,
              (colour >> 16) & 0xFF, colour >> 24);
  std::printf("  player flags   0x%08X%s\n", WordAt(b, 80), PlayerFlagsText(WordAt(b, 80)).c_str());
  std::printf("  player version %u.%u.%u.%u\n", version >> 24, (version >> 16) & 0xFF, (version >> 8) & 0xFF,
              version & 0xFF);
}

// The seven header strings: each offset must lie inside [132, end) and its
// text end with a zero before end. Answers false after printing the string
// that does not.
bool PrintStrings(const Bytes& b, UINT32 end) {
  for (int i = 0; i < kKepStrings; ++i) {
    const UINT32 at = WordAt(b, 88 + 4 * static_cast<size_t>(i));
    const UINT8* zero = at >= kKepHeaderSize && at < end
                            ? static_cast<const UINT8*>(std::memchr(b.data() + at, 0, end - at))
                            : nullptr;
    if (!zero) {
      std::printf("  %d @%u outside the strings\n", i + 1, at);
      return false;
    }
    const size_t n = static_cast<size_t>(zero - (b.data() + at));
    std::printf("  %d @%-6u %s\n", i + 1, at, Quoted(b.data() + at, n).c_str());
  }
  return true;
}

// The chunk table as the engine read it: each entry with its region's file
// offset (regions follow the header in table order).
void PrintChunkTable(KepFile* kep) {
  std::printf("chunks: %d entries\n", kep->NumEntries());
  const bool web = (kep->flags & kfWebFiles) != 0;
  kepLocal::ForEachRegion(kep, [&](INT32, const ChunkEntry* e, uint64_t at) {
    if (e->Id() == 0)
      std::printf("  free     ");
    else
      std::printf("  id %-5u ", e->Id());
    if (!e->IsStored())
      std::printf("@-        ");
    else if (web && e->Id() != kep->directoryChunk)
      std::printf("web file  ");
    else
      std::printf("@%-8" PRIu64 " ", web ? kep->headerSize : at);
    std::printf("size %-8u flags 0x%02X %s", e->Size(), e->word0 & 0x1F, kStateNames[e->State()]);
    if (e->PoolSize()) std::printf(" pool size %u", e->PoolSize());
    std::printf("\n");
    return false;
  });
}

// The pool image of every chunk stored in the file (only the directory's
// when the other chunks are web files of their own); answers the first
// error code.
int PrintChunkPools(spInstance* host, KepFile* kep, const Bytes& b) {
  int first = 0;
  const bool web = (kep->flags & kfWebFiles) != 0;
  kepLocal::ForEachRegion(kep, [&](INT32, const ChunkEntry* e, uint64_t running) {
    if (!e->IsStored() || e->Id() == 0 || (web && e->Id() != kep->directoryChunk)) return false;
    const uint64_t at = web ? kep->headerSize : running;
    std::printf("chunk %u:\n", e->Id());
    int code;
    if (at + e->Size() > b.size()) {
      code = Fail(exErrFileCorrupt, "the region runs past the end of the file");
    } else {
      const Bytes image(b.begin() + static_cast<std::ptrdiff_t>(at),
                        b.begin() + static_cast<std::ptrdiff_t>(at + e->Size()));
      code = DumpPoolImage(host, image);
    }
    if (first == 0) first = code;
    return false;
  });
  return first;
}

// Opens the package through the engine (read-only); answers the context or
// null after printing the error line in *code.
KepFile* OpenPackage(spInstance* host, const char* path, int* code) {
  FileTable* oft = host->GetFiletbl();
  const std::string enginePath = platform::EnginePath(path);
  KepFile* kep = nullptr;
  *code = 0;
  exTRY {
    kep = oft->Ops()->ReadPackageHeader(oft, enginePath.c_str(), nullptr, 0, TRUE);
    exPopTry(FALSE);
  }
  exCATCH {
    *code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  if (*code == exErrNone && !kep) *code = exErrFileCorrupt;
  if (*code) {
    CHAR message[512];
    exGetErrorMessage(message, sizeof message);
    Fail(*code, message);
    return nullptr;
  }
  return kep;
}

}  // namespace

int DumpPackage(const char* path, const Bytes& b) {
  std::printf("package file: %zu bytes\n", b.size());
  if (b.size() < kKepHeaderSize) return Fail(exErrFileCorrupt, "short header");
  std::printf("  magic          %s\n", MagicText(WordAt(b, 0)).c_str());
  std::printf("  version        %u\n", WordAt(b, 4));
  std::printf("  directory      @%u size %u\n", WordAt(b, 8), WordAt(b, 16));
  PrintRecord(b, true);
  bool strings = false;
  for (int i = 0; i < kKepStrings; ++i) strings |= WordAt(b, 88 + 4 * static_cast<size_t>(i)) != 0;
  if (strings) {
    std::printf("strings:\n");
    if (!PrintStrings(b, static_cast<UINT32>(b.size())))
      return Fail(exErrFileCorrupt, "header string outside the file");
  }

  spInstance* host = NewDumpHost();
  if (!host) return Fail(exErrOutOfMemory);
  int code = 0;
  if (KepFile* kep = OpenPackage(host, path, &code)) {
    PrintChunkTable(kep);
    code = PrintChunkPools(host, kep, b);
    kep->vtbl->Close(kep);
  }
  host->vtbl->Release(host);
  return code;
}

int DumpContent(const Bytes& b) {
  std::printf("content file: %zu bytes\n", b.size());
  if (b.size() < kKepHeaderSize) return Fail(exErrFileCorrupt, "short header");
  const UINT32 version = WordAt(b, 4), headerLength = WordAt(b, 8), window = WordAt(b, 12);
  std::printf("  magic          %s\n", MagicText(WordAt(b, 0)).c_str());
  std::printf("  version        %u\n", version);
  std::printf("  header length  %u\n", headerLength);
  std::printf("  window         %u x %u\n", window & 0xFFFF, window >> 16);
  std::printf("  pool size      %u\n", WordAt(b, 16));
  PrintRecord(b, false);
  std::printf("  bandwidth      %u\n", WordAt(b, 116));
  std::printf("  duration       %u\n", WordAt(b, 120));
  if (headerLength < kKepHeaderSize || headerLength > b.size())
    return Fail(exErrFileCorrupt, "header length outside the file");
  std::printf("strings:\n");
  if (!PrintStrings(b, headerLength)) return Fail(exErrFileCorrupt, "header string outside the header");

  // The dependency block: a total length N, then records of a tag, a data
  // length and the data, filling N exactly.
  uint64_t pool = headerLength;
  if (version >= kContentDependencyVersion) {
    if (b.size() - headerLength < 4)
      return Fail(exErrFileCorrupt, "dependency block past the end of the file");
    const UINT32 total = WordAt(b, headerLength);
    std::printf("dependencies: %u bytes\n", total);
    if (b.size() - headerLength - 4 < total)
      return Fail(exErrFileCorrupt, "dependency block past the end of the file");
    size_t at = headerLength + 4;
    const size_t end = at + total;
    while (end - at >= 8) {
      const UINT32 tag = WordAt(b, at), length = WordAt(b, at + 4);
      if (length > end - at - 8) return Fail(exErrFileCorrupt, "dependency record past the end of its block");
      const UINT8* data = b.data() + at + 8;
      const UINT8* zero = static_cast<const UINT8*>(std::memchr(data, 0, length));
      std::printf("  %s %u bytes %s\n", TagText(tag).c_str(), length,
                  Quoted(data, zero ? static_cast<size_t>(zero - data) : length).c_str());
      at += 8 + static_cast<size_t>(length);
    }
    if (at != end) return Fail(exErrFileCorrupt, "dependency block does not end with a record");
    pool = end;
  }
  std::printf("pool: compressed, @%" PRIu64 " %" PRIu64 " bytes\n", pool, b.size() - pool);
  return 0;
}
