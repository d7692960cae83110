// kdump on what the player shells read: a content file's header as the
// shells take it (217 as 219, the flags, the required core version dotted),
// a "shell.prf" profile, with --core a core library's string 10 (read as
// data: none of its code runs), and a core package with its signature.
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/kernel/exCodes.h"
#include "kdump.h"
#include "platform/Signature.h"
#include "platform/spScrambler.h"
#include "platform/win/Library.h"
#include "platform/win/Resources.h"
#include "shell/CorePackage.h"
#include "shell/ShellObject.h"

namespace {

// The package's bytes from an offset on, as the unpacking reads them.
struct ByteSource {
  const UINT8* at;
  size_t left;
};
// Hands out at most count bytes and moves the source on. With 10 bytes left, a request for 64
// returns 10 and the next one returns 0, which marks the end.
INT32 ReadBytes(void* source, void* buffer, INT32 count) {
  auto* s = static_cast<ByteSource*>(source);
  const size_t n = s->left < static_cast<size_t>(count) ? s->left : static_cast<size_t>(count);
  std::memcpy(buffer, s->at, n);
  s->at += n;
  s->left -= n;
  return static_cast<INT32>(n);
}

// The zlib stream of a plain package inflated (at most the unpacking's limit).
bool InflatePlain(const UINT8* bytes, size_t size, std::vector<UINT8>* out) {
  // Zeroing the stream leaves its allocator fields null, which makes zlib use its own allocator.
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = const_cast<UINT8*>(bytes);
  zs.avail_in = static_cast<uInt>(size);
  UINT8 piece[kCorePackageChunk];
  int r = Z_OK;
  // The limit is tested before each piece, so the output can pass it by up to one piece. Leaving
  // the loop on the limit keeps r at Z_OK, which the final test reports as failure.
  while (r == Z_OK && out->size() <= static_cast<size_t>(kCorePackageMaxUnpacked)) {
    zs.next_out = piece;
    zs.avail_out = sizeof piece;
    r = inflate(&zs, Z_NO_FLUSH);
    // Only the part of the piece that inflate filled is appended; avail_out holds what it left
    // unused.
    out->insert(out->end(), piece, piece + (sizeof piece - zs.avail_out));
    if (r == Z_BUF_ERROR && zs.avail_in == 0) break;
  }
  inflateEnd(&zs);
  // Only a stream that reached its own end counts; one cut short fails even though some output was
  // produced.
  return r == Z_STREAM_END;
}

// The signature is checked against the unpacked library, not the package file. The outcome is only
// printed: a missing or failing signature does not change the dump's return code.
void PrintSignature(const char* path, const UINT8* library, size_t size) {
  std::ifstream in(std::string(path) + ".sig", std::ios::binary);
  if (!in) {
    std::printf("  signature      none beside it (%s.sig)\n", path);
    return;
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<UINT8> sig((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::printf("  signature      %zu bytes, %s\n", sig.size(),
              platform::VerifyDownloadSignature(library, size, sig.data(), sig.size())
                  ? "verifies"
                  : "does not verify: the shells refuse this core");
}

}  // namespace

// The magic chooses between two layouts: the plain one, with a zlib stream after its head, and the
// scrambled one, which is assumed for every other magic. Both end in PrintSignature with the
// library's bytes.
int DumpCorePackage(const char* path, const std::vector<UINT8>& b) {
  const UINT32 magic = WordAt(b, 0);
  std::printf("core package as the shells read it: %zu bytes\n", b.size());
  std::printf("  magic          %s\n", TagText(magic).c_str());
  if (magic == kCorePackagePlainMagic) {
    if (b.size() < kCorePackagePlainHead) return Fail(exErrFileCorrupt, "shorter than its head");
    const INT32 length = static_cast<INT32>(WordAt(b, 8));
    std::printf("  word 4         %u\n", WordAt(b, 4));
    std::printf("  compressed     %d bytes\n", length);
    // The size test above guarantees that the subtraction cannot wrap. Bytes after the compressed
    // length are allowed and not read.
    if (length <= 0 || static_cast<size_t>(length) > b.size() - kCorePackagePlainHead)
      return Fail(exErrFileCorrupt, "the compressed length lies outside the file");
    std::vector<UINT8> library;
    if (!InflatePlain(b.data() + kCorePackagePlainHead, static_cast<size_t>(length), &library))
      return Fail(exErrFileCorrupt, "the body does not inflate");
    std::printf("  library        %zu bytes\n", library.size());
    PrintSignature(path, library.data(), library.size());
    return 0;
  }
  if (b.size() < kCorePackageScrambledHead) return Fail(exErrFileCorrupt, "shorter than its head");
  std::printf("  words          %u %u %u\n", WordAt(b, 4), WordAt(b, 8), WordAt(b, 12));
  const INT32 unpacked = static_cast<INT32>(WordAt(b, 16));
  std::printf("  unpacked size  %d\n", unpacked);
  std::printf("  record list    %u\n", WordAt(b, 20));
  CHAR key[kScramblerKeyMax + 1];
  ScramblerKey(key);
  ScramblerState header;
  // Only the word at 24 is decrypted here, in a copy and for display. The unpacking below gets the
  // file's own bytes, with that word still scrambled.
  ScramblerSeed(&header, ScramblerHash(key, ScramblerHeaderValue()));
  UINT8 seed[4];
  std::memcpy(seed, b.data() + 24, 4);
  ScramblerDecrypt(&header, seed, 4);
  std::printf("  body seed      0x%08X\n", ShellLoadWord(seed));
  // This must come before the buffer is made, because the stored size sets how much is allocated.
  if (unpacked <= 0 || unpacked > kCorePackageMaxUnpacked)
    return Fail(exErrFileCorrupt, "the unpacked size is out of range");
  std::vector<UINT8> body(static_cast<size_t>(unpacked));
  // The source starts at the record list word, so the unpacking also reads that word and the
  // scrambled seed after it.
  ByteSource source{b.data() + 20, b.size() - 20};
  INT32 inflated = 0;
  if (!InflateScrambled(&source, ReadBytes, body.data(), unpacked, &inflated))
    return Fail(exErrFileCorrupt, "the body does not inflate within its unpacked size");
  std::printf("  inflated       %d bytes\n", inflated);
  if (inflated < 4) return Fail(exErrFileCorrupt, "no library length");
  const INT32 length = static_cast<INT32>(ShellLoadWord(body.data()));
  std::printf("  library        %d bytes\n", length);
  // The sum is taken in 64 bits so that a length near the INT32 limit cannot overflow. With 1000
  // bytes inflated, a length of 996 fits and 997 does not. The mismatch is reported as a finding,
  // with return code 0.
  if (length <= 0 || static_cast<int64_t>(length) + 4 > inflated) {
    std::printf("  the library length lies outside the body: not a core package\n");
    return 0;
  }
  // What follows the length word and the library: 1000 bytes inflated with a library of 900 leave
  // 96, shown as a length word and 92 bytes after it.
  const INT32 rest = inflated - 4 - length;
  if (rest >= 4)
    std::printf("  trailer        length word %u, %d bytes after it (ignored)\n",
                ShellLoadWord(body.data() + 4 + length), rest - 4);
  else
    std::printf("  trailer        %s\n", rest == 0 ? "none" : "a few bytes (ignored)");
  PrintSignature(path, body.data() + 4, static_cast<size_t>(length));
  return 0;
}

void PrintShellHeader(const std::vector<UINT8>& b) {
  ShellSite site{};
  // The parser is given at most the first 132 bytes, and fewer when the file is shorter.
  if (!ParseContentHeader(&site, b.data(), static_cast<INT32>(b.size() < 132 ? b.size() : 132))) {
    std::printf("as the shells read it: refused (magic)\n");
    return;
  }
  CHAR required[32];
  RequiredVersionText(&site, nullptr, required);
  // The header's own length word; a file too short to hold it counts as length 0, so the fields
  // below are shown as absent.
  const UINT32 length = b.size() >= 12 ? WordAt(b, 8) : 0;
  std::printf("as the shells read it:\n");
  // The version is the one the parser settled on; the suffix tells that the file itself stores
  // 217.
  std::printf("  content version  %d%s\n", site.contentVersion,
              b.size() >= 8 && WordAt(b, 4) == 217 ? " (217)" : "");
  // A field is shown only when the header length passes its offset: 80 for the flags, 84 for the
  // required version. A length of 84 therefore gives flags but no required version.
  if (length > 80)
    std::printf("  flags            0x%08X\n", site.headerFlags);
  else
    std::printf("  flags            not in the header\n");
  std::printf("  required core    %s\n",
              required[0] ? required : (length > 84 ? "none" : "not in the header"));
}

// Two words are read, the size and the download mode. The size is printed as stored and not
// compared with the file, and bytes after the first 8 are ignored.
int DumpShellProfile(const std::vector<UINT8>& b) {
  std::printf("shell profile: %zu bytes\n", b.size());
  if (b.size() < 8) return Fail(exErrFileCorrupt, "a profile holds 8 bytes");
  const INT32 mode = static_cast<INT32>(WordAt(b, 4));
  std::printf("  size           %d\n", static_cast<INT32>(WordAt(b, 0)));
  std::printf("  download mode  %d (%s)\n", mode,
              mode == 0   ? "ask before a download"
              : mode == 1 ? "download without asking"
                          : "unknown");
  return 0;
}

int DumpCoreLibrary(const char* path) {
  HMODULE data = LoadLibraryExA(path, 0, LOAD_LIBRARY_AS_DATAFILE);
  if (!data) return Fail(exErrFileNotFound, path);
  // The zeroed buffer keeps the text empty when the library has no string 10. LoadStringA copies
  // into it, so the library can be freed before the text is used.
  CHAR text[261] = {};
  LoadStringA(data, 10, text, sizeof text);
  FreeLibrary(data);
  std::printf("core library: string 10 \"%s\"\n", text);
  CoreVersionLine line;
  // The raw string is printed before this test, so it can still be seen when it does not split
  // into a version line.
  if (!SplitCoreVersionLine(text, &line))
    return Fail(exErrFileCorrupt, "no version line: the shells skip this core");
  std::printf("  file version   %s\n", line.fileVersion);
  std::printf("  plays content  %d to %d\n", line.lowest, line.highest);
  return 0;
}
