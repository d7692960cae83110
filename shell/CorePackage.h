// The core package (".kwn"): a downloaded core library, compressed, in one
// of two layouts that its first four bytes tell apart.
//
// "KWN " (plain): 0 magic; 4 a word the reader does not use; 8 the length of
// the compressed body (above 0); 12 a zlib stream that inflates to the
// library file itself.
//
// "KWN2" (scrambled; a version-224 web package with an empty record list):
// 0 magic; 4 three words the reader does not use; 16 the unpacked size; 20
// the record list's length word (0); 24 the body seed, itself scrambled; 28
// the body, a zlib stream scrambled with the stream scrambler. Inflated, the
// body is a word L, the L bytes of the library, and optionally a trailer
// (a length word and as many bytes) that the reader ignores.
//
// A library becomes the core file only when its detached Ed25519 signature
// (the 64 bytes of the package's URL + ".sig") verifies against the
// downloads' public key: it is unpacked into a temporary file beside the
// core file, checked, and only then renamed onto the core file's name.
#pragma once

#include "generic/Types.h"
#include "platform/win/Handles.h"

struct ShellSite;

constexpr UINT32 kCorePackagePlainMagic = FourCC("KWN ");
constexpr UINT32 kCorePackageScrambledMagic = FourCC("KWN2");
constexpr INT32 kCorePackagePlainHead = 12;      // magic, unused word, compressed length
constexpr INT32 kCorePackageScrambledHead = 28;  // the body starts here
constexpr INT32 kCorePackageChunk = 4096;        // pieces read and inflated at a time
// The most a package may unpack to: the downloads' size limit. The unpacked
// size comes from the download and sizes a buffer.
constexpr INT32 kCorePackageMaxUnpacked = 32 << 20;

// Reads up to `count` bytes of the package into `buffer`: the count read,
// 0 at its end, below 0 on failure.
typedef INT32 (*CorePackageReadFn)(void* source, void* buffer, INT32 count);

// Inflates `length` compressed bytes from the reader into the open file,
// reading chunks of at most 4096 bytes and never past `length`, writing the
// inflated pieces as they come. True when the zlib stream ended; false on a
// failing read or write, an inflation error, a stream cut short, or more
// than kCorePackageMaxUnpacked bytes.
BOOL InflateToFile(void* source, CorePackageReadFn reader, HANDLE file, INT32 length);

// Reads the record list's word and the body seed, unscrambles the seed with
// the scrambler of the key text and the fixed header value, and inflates the
// body (unscrambled with the scrambler of the key text and the seed, read
// in chunks of at most 4096 bytes) into `buffer` (`size` bytes). True when
// the zlib stream ended within the room; `*inflated` then holds the bytes
// written. A body larger than the room, an inflation error or a body cut
// short fails.
BOOL InflateScrambled(void* source, CorePackageReadFn reader, UINT8* buffer, INT32 size, INT32* inflated);

// Reads a core package from the file `path` (when not null) or through the
// reader and source, and makes the core library the site's core file when
// `signature` (`signatureSize` bytes) verifies it. Nothing is done when the
// site has no core file or no content version. Nonzero on success: the
// library's length for "KWN2", 1 for "KWN ". On failure nothing is left
// under the core file's name or in the temporary file.
INT32 UnpackCorePackage(ShellSite* site, const CHAR* path, CorePackageReadFn reader, void* source,
                        const UINT8* signature, INT32 signatureSize);
