// The reader a shell hands the core with each stream-data block: an
// IShellStream over the bytes of one download as they arrive. The download
// keeps its bytes and its consumed count in a source that the download and
// every reader share; Read takes bytes from the reader's position, adds the
// count to the consumed bytes, and answers 0, or -1 while the download has
// no more bytes yet (E_PENDING), or 1 once it failed or was aborted. Copy
// makes a second reader at the same position; Abort aborts the download
// (its owner hears of it through the source's abort hook). kemra-play, the
// control and the plug-in all feed the core through it.
//
// Readers live in low memory (the block carries them as a 32-bit word);
// the source lives on the ordinary heap. Everything runs on the shell's
// thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "generic/Types.h"
#include "shell/ShellStream.h"

struct ShellReaderSource {
  std::vector<UINT8> bytes;  // what arrived so far
  UINT32 consumed = 0;       // bytes the core read through the readers
  bool complete = false;     // every byte arrived
  bool failed = false;       // the download failed
  bool aborted = false;      // a reader aborted it
  // Told once when a reader aborts the download (may be empty).
  std::function<void()> onAbort;

  // Bytes available and not yet consumed.
  UINT32 Unread() const;
};

constexpr HRESULT kShellReadPending = -1;  // E_PENDING as the core reads it
constexpr HRESULT kShellReadFailed = 1;

// A new reader at position 0 of the source, its count 1; null when low
// memory is exhausted.
IShellStream* ShellReader_Create(std::shared_ptr<ShellReaderSource> source);
// A local file read whole (its bytes into out); FALSE when it cannot be
// read or is longer than `most` bytes.
BOOL ReadShellFile(const CHAR* path, size_t most, std::vector<UINT8>* out);

// How many readers are alive (for the tests: none may be left).
INT32 ShellReader_Live();
