// Big-endian values written to an engine stream, with sizes patched in
// after the data they measure: the LightWave object and the applet scene
// writers share it. The first failed write is remembered and every later
// write is skipped, so a writer checks once at its end.
#pragma once

#include <cstring>

#include "core/files/fiFile.h"

class BigEndianFile {
 public:
  explicit BigEndianFile(fiFile* file) : file_(file) {}

  bool ok() const { return ok_; }
  void Fail() { ok_ = false; }
  fiFile* file() const { return file_; }

  void Bytes(const void* data, INT32 count) {
    if (ok_ && count > 0 && !file_->vtbl->Write(file_, data, count, nullptr)) ok_ = false;
  }
  void U8(UINT32 v) {
    const UINT8 b = static_cast<UINT8>(v);
    Bytes(&b, 1);
  }
  void U16(UINT32 v) {
    const UINT8 b[2] = {static_cast<UINT8>(v >> 8), static_cast<UINT8>(v)};
    Bytes(b, 2);
  }
  void U32(UINT32 v) {
    const UINT8 b[4] = {static_cast<UINT8>(v >> 24), static_cast<UINT8>(v >> 16), static_cast<UINT8>(v >> 8),
                        static_cast<UINT8>(v)};
    Bytes(b, 4);
  }
  // A real as its IEEE 32-bit pattern.
  void Real(REAL r) {
    UINT32 u;
    std::memcpy(&u, &r, 4);
    U32(u);
  }
  // Four ASCII bytes without a length.
  void Tag(const CHAR* tag) { Bytes(tag, 4); }

  // The stream position; -1 once a write has failed.
  INT32 Tell() {
    if (!ok_) return -1;
    const INT32 at = file_->vtbl->Tell(file_);
    if (at < 0) ok_ = false;
    return at;
  }
  bool Seek(INT32 position) {
    if (ok_ && !file_->vtbl->Seek(file_, position)) ok_ = false;
    return ok_;
  }
  // Writes the value of `bytes` (2 or 4) bytes at position, then returns to
  // where the stream stood.
  void PatchAt(INT32 position, UINT32 value, INT32 bytes) {
    const INT32 end = Tell();
    if (!ok_ || position < 0) {
      ok_ = false;
      return;
    }
    Seek(position);
    bytes == 2 ? U16(value) : U32(value);
    Seek(end);
  }

 private:
  fiFile* file_;
  bool ok_ = true;
};
