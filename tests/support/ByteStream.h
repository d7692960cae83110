// A stream double for tests and fuzz targets: an fiFile over a byte vector
// that answers Read, Write and RaiseError (the only operations a chunk
// reader or writer needs; the other slots are empty). Writes can be made to
// fail past a limit. Its method table lies in the low static region, as the
// stream's first word must refer to it with 32 bits.
#pragma once

#include <cstring>
#include <vector>

#include "core/files/fiFile.h"
#include "core/kernel/exSys.h"

struct ByteStream : fiFile {
  std::vector<UINT8> bytes;
  size_t position = 0;
  size_t writeLimit = ~size_t(0);  // a write that would pass this many bytes fails

  ByteStream() {
    vtbl = Methods();
    sys = nullptr;
    compressed = FALSE;
    scrambler = nullptr;
  }
  explicit ByteStream(std::vector<UINT8> content) : ByteStream() { bytes = std::move(content); }

  static BOOL Read(fiFile* self, void* buffer, INT32 count, INT32* done) {
    auto* s = static_cast<ByteStream*>(self);
    size_t left = s->bytes.size() - s->position;
    size_t n = count < 0 ? 0 : static_cast<size_t>(count) < left ? static_cast<size_t>(count) : left;
    if (n) std::memcpy(buffer, s->bytes.data() + s->position, n);
    s->position += n;
    if (done) *done = static_cast<INT32>(n);
    return n == static_cast<size_t>(count) ? TRUE : FALSE;
  }
  static BOOL Write(fiFile* self, const void* buffer, INT32 count, INT32* done) {
    auto* s = static_cast<ByteStream*>(self);
    if (count < 0 || s->bytes.size() + static_cast<size_t>(count) > s->writeLimit) {
      if (done) *done = 0;
      return FALSE;
    }
    const UINT8* p = static_cast<const UINT8*>(buffer);
    s->bytes.insert(s->bytes.end(), p, p + count);
    if (done) *done = count;
    return TRUE;
  }
  static void RaiseError(fiFile*, INT32 code) {
    exSetErrorMessage("ByteStream");
    exThrow(code, exNoWhere);
  }
  static const fiFileMethods* Methods() {
    static const fiFileMethods* table = [] {
      fiFileMethods t{};
      t.Read = Read;
      t.Write = Write;
      t.RaiseError = RaiseError;
      return MakeStaticTable(t);
    }();
    return table;
  }
};
