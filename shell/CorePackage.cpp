// Unpacking a core package (CorePackage.h): the two layouts, zlib over the
// local heap, the stream scrambler's key text and header value as every
// component reads them, and the signature check before the library takes
// the core file's name.
#include "shell/CorePackage.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Signature.h"
#include "platform/spScrambler.h"
#include "platform/win/Files.h"
#include "platform/win/Folders.h"
#include "platform/win/LocalMemory.h"
#include "shell/ShellObject.h"
#include "shell/ShellReader.h"

namespace {

// zlib's memory from the local heap.
voidpf LocalZAlloc(voidpf, uInt items, uInt size) {
  const uint64_t bytes = static_cast<uint64_t>(items) * size;
  return bytes > UINT32_MAX ? Z_NULL : LocalAlloc(LMEM_FIXED, static_cast<size_t>(bytes));
}
void LocalZFree(voidpf, voidpf address) { LocalFree(address); }

// An inflate stream that ends itself.
struct Inflater {
  z_stream zs{};
  bool open = false;
  Inflater() {
    zs.zalloc = LocalZAlloc;
    zs.zfree = LocalZFree;
    open = inflateInit(&zs) == Z_OK;
  }
  ~Inflater() {
    if (open) inflateEnd(&zs);
  }
};

// Reads exactly `count` bytes; false when the source ends or fails first.
bool ReadExactly(void* source, CorePackageReadFn reader, void* buffer, INT32 count) {
  auto* p = static_cast<UINT8*>(buffer);
  while (count > 0) {
    INT32 n = reader(source, p, count);
    if (n <= 0 || n > count) return false;
    p += n;
    count -= n;
  }
  return true;
}

// The package file as a reader's source.
INT32 ReadPackageFile(void* source, void* buffer, INT32 count) {
  uint32_t done = 0;
  if (!ReadFile(static_cast<HANDLE>(reinterpret_cast<uintptr_t>(source)), buffer,
                static_cast<uint32_t>(count), &done, nullptr))
    return -1;
  return static_cast<INT32>(done);
}

bool WriteAll(HANDLE file, const void* bytes, size_t count) {
  const auto* p = static_cast<const UINT8*>(bytes);
  while (count > 0) {
    const uint32_t piece = count > (1u << 20) ? (1u << 20) : static_cast<uint32_t>(count);
    uint32_t done = 0;
    if (!WriteFile(file, p, piece, &done, nullptr) || done != piece) return false;
    p += piece;
    count -= piece;
  }
  return true;
}

// The temporary file beside the core file that a library is unpacked into
// before its check; it is made (empty) here. False when there is no room.
bool MakeTemporaryCoreFile(const CHAR* coreFile, CHAR* out) {
  std::string folder(coreFile);
  const size_t slash = folder.rfind('\\');
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  return !folder.empty() && GetTempFileNameA(folder.c_str(), "kcp", 0, out) != 0;
}

HANDLE OpenForWriting(const CHAR* path) {
  return CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
}

// The checked library takes the core file's name.
bool Commit(const CHAR* temporary, const CHAR* coreFile) {
  return MoveFileExA(temporary, coreFile, MOVEFILE_REPLACE_EXISTING) != 0;
}

// "KWN2": the library (the L bytes after the length word, L above 0 and
// within the bytes inflated), checked, written and renamed. Its length, or 0.
INT32 UnpackScrambled(ShellSite* site, void* source, CorePackageReadFn reader, const CHAR* temporary,
                      const UINT8* signature, INT32 signatureSize) {
  UINT8 head[16];
  if (!ReadExactly(source, reader, head, sizeof head)) return 0;
  const INT32 unpacked = static_cast<INT32>(ShellLoadWord(head + 12));
  if (unpacked <= 0 || unpacked > kCorePackageMaxUnpacked) return 0;
  auto* buffer = static_cast<UINT8*>(LocalAlloc(LPTR, static_cast<size_t>(unpacked)));
  if (!buffer) return 0;
  INT32 result = 0;
  INT32 inflated = 0;
  if (InflateScrambled(source, reader, buffer, unpacked, &inflated) && inflated >= 4) {
    const INT32 length = static_cast<INT32>(ShellLoadWord(buffer));
    if (length > 0 && static_cast<int64_t>(length) + 4 <= inflated &&
        platform::VerifyDownloadSignature(buffer + 4, static_cast<size_t>(length), signature,
                                          signatureSize > 0 ? static_cast<size_t>(signatureSize) : 0)) {
      HANDLE file = OpenForWriting(temporary);
      if (file != INVALID_HANDLE_VALUE) {
        const bool written = WriteAll(file, buffer + 4, static_cast<size_t>(length));
        CloseHandle(file);
        if (written && Commit(temporary, site->coreFile)) result = length;
      }
    }
  }
  LocalFree(buffer);
  return result;
}

// "KWN ": inflated into the temporary file, read back for the check, and
// renamed. 1, or 0. A package file shorter than its stated body is damaged,
// even when its zlib stream ends before the body's end (`fileSize` is -1
// when the package comes through a reader).
INT32 UnpackPlain(ShellSite* site, void* source, CorePackageReadFn reader, int64_t fileSize,
                  const CHAR* temporary, const UINT8* signature, INT32 signatureSize) {
  UINT8 head[8];
  if (!ReadExactly(source, reader, head, sizeof head)) return 0;
  const INT32 length = static_cast<INT32>(ShellLoadWord(head + 4));
  if (length <= 0) return 0;
  if (fileSize >= 0 && length > fileSize - kCorePackagePlainHead) return 0;
  HANDLE file = OpenForWriting(temporary);
  if (file == INVALID_HANDLE_VALUE) return 0;
  const BOOL inflated = InflateToFile(source, reader, file, length);
  CloseHandle(file);
  if (!inflated) return 0;
  std::vector<UINT8> library;
  if (!ReadShellFile(temporary, kCorePackageMaxUnpacked, &library)) return 0;
  if (!platform::VerifyDownloadSignature(library.data(), library.size(), signature,
                                         signatureSize > 0 ? static_cast<size_t>(signatureSize) : 0))
    return 0;
  return Commit(temporary, site->coreFile) ? 1 : 0;
}

}  // namespace

BOOL ReadShellFile(const CHAR* path, size_t most, std::vector<UINT8>* out) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  out->clear();
  UINT8 piece[kCorePackageChunk];
  BOOL ok = TRUE;
  for (;;) {
    uint32_t done = 0;
    if (!ReadFile(h, piece, sizeof piece, &done, nullptr)) {
      ok = FALSE;
      break;
    }
    if (done == 0) break;
    if (out->size() + done > most) {
      ok = FALSE;
      break;
    }
    out->insert(out->end(), piece, piece + done);
  }
  CloseHandle(h);
  return ok;
}

BOOL InflateToFile(void* source, CorePackageReadFn reader, HANDLE file, INT32 length) {
  Inflater z;
  if (!z.open || length <= 0) return FALSE;
  UINT8 in[kCorePackageChunk];
  UINT8 out[kCorePackageChunk];
  INT32 left = length;
  int64_t written = 0;
  for (;;) {
    if (z.zs.avail_in == 0) {
      if (left == 0) return FALSE;  // the stream goes on past its length
      const INT32 n = reader(source, in, left < kCorePackageChunk ? left : kCorePackageChunk);
      if (n <= 0) return FALSE;
      left -= n;
      z.zs.next_in = in;
      z.zs.avail_in = static_cast<uInt>(n);
    }
    z.zs.next_out = out;
    z.zs.avail_out = sizeof out;
    const int r = inflate(&z.zs, Z_NO_FLUSH);
    if (r != Z_OK && r != Z_STREAM_END) return FALSE;
    const uInt produced = static_cast<uInt>(sizeof out) - z.zs.avail_out;
    written += produced;
    if (written > kCorePackageMaxUnpacked) return FALSE;
    if (produced && !WriteAll(file, out, produced)) return FALSE;
    if (r == Z_STREAM_END) return TRUE;
  }
}

BOOL InflateScrambled(void* source, CorePackageReadFn reader, UINT8* buffer, INT32 size, INT32* inflated) {
  *inflated = 0;
  UINT8 words[8];
  if (!ReadExactly(source, reader, words, sizeof words)) return FALSE;
  CHAR key[kScramblerKeyMax + 1];
  ScramblerKey(key);
  // The body seed is scrambled with the fixed header value's scrambler,
  // which is dropped again; the body's scrambler starts from the seed.
  ScramblerState scrambler;
  ScramblerSeed(&scrambler, ScramblerHash(key, ScramblerHeaderValue()));
  ScramblerDecrypt(&scrambler, words + 4, 4);
  ScramblerSeed(&scrambler, ScramblerHash(key, ShellLoadWord(words + 4)));

  // Inflated straight into the buffer. Once it is full, one spare byte
  // shows whether the body goes on past it (which fails) or ends there.
  Inflater z;
  if (!z.open) return FALSE;
  UINT8 in[kCorePackageChunk];
  UINT8 spare = 0;
  bool full = false;
  z.zs.next_out = buffer;
  z.zs.avail_out = static_cast<uInt>(size);
  for (;;) {
    if (z.zs.avail_in == 0) {
      const INT32 n = reader(source, in, kCorePackageChunk);
      if (n <= 0) return FALSE;
      ScramblerDecrypt(&scrambler, in, n);
      z.zs.next_in = in;
      z.zs.avail_in = static_cast<uInt>(n);
    }
    const int r = inflate(&z.zs, Z_NO_FLUSH);
    if (r != Z_OK && r != Z_STREAM_END && !(r == Z_BUF_ERROR && z.zs.avail_in == 0)) return FALSE;
    if (full && z.zs.avail_out == 0) return FALSE;  // a byte past the room
    if (r == Z_STREAM_END) {
      *inflated = full ? size : size - static_cast<INT32>(z.zs.avail_out);
      return TRUE;
    }
    if (!full && z.zs.avail_out == 0) {
      full = true;
      z.zs.next_out = &spare;
      z.zs.avail_out = 1;
    }
  }
}

INT32 UnpackCorePackage(ShellSite* site, const CHAR* path, CorePackageReadFn reader, void* source,
                        const UINT8* signature, INT32 signatureSize) {
  if (!site->coreFile[0] || site->contentVersion == 0) return 0;
  // The shared folder and its "core" folder; failures show later.
  std::string shared(site->sharedFolder);
  if (!shared.empty() && shared.back() == '\\') shared.pop_back();
  CreateDirectoryA(shared.c_str(), nullptr);
  CreateDirectoryA((shared + "\\core").c_str(), nullptr);

  HANDLE file = INVALID_HANDLE_VALUE;
  int64_t fileSize = -1;
  if (path) {
    platform::FileStamp stamp;
    if (!platform::GetFileStamp(path, &stamp)) return 0;
    fileSize = stamp.size;
    file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    if (file == INVALID_HANDLE_VALUE) return 0;
    reader = ReadPackageFile;
    source = reinterpret_cast<void*>(static_cast<uintptr_t>(file));
  }
  INT32 result = 0;
  UINT8 magic[4];
  CHAR temporary[MAX_PATH] = {};
  if (reader && ReadExactly(source, reader, magic, sizeof magic) &&
      (ShellLoadWord(magic) == kCorePackageScrambledMagic ||
       ShellLoadWord(magic) == kCorePackagePlainMagic) &&
      MakeTemporaryCoreFile(site->coreFile, temporary)) {
    result = ShellLoadWord(magic) == kCorePackageScrambledMagic
                 ? UnpackScrambled(site, source, reader, temporary, signature, signatureSize)
                 : UnpackPlain(site, source, reader, fileSize, temporary, signature, signatureSize);
    if (!result) DeleteFileA(temporary);
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return result;
}
