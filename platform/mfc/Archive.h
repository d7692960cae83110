// The class library's archive: a document's bytes read or written in order,
// integers little-endian and strings in the archive string form (a length
// byte below 255; else 0xFF and a uint16 below 0xFFFE; else 0xFF, 0xFFFF
// and a uint32), the characters in the ANSI code page. Loading also takes
// the wide form (0xFF, 0xFFFE, then a length in the same scheme counting
// UTF-16 units, then the units), converted to the ANSI code page.
//
// A loading archive works on the file's bytes read whole, so a reader can
// bound every length and count by the bytes left before it believes them;
// reading past the end throws CArchiveException::endOfFile, as the class
// library's archive does, and the document reports its standard failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The archive's error, thrown by a read past the end or a malformed string.
class CArchiveException {
 public:
  enum {
    none = 0,
    genericException = 1,
    readOnly = 2,
    endOfFile = 3,
    writeOnly = 4,
    badIndex = 5,
    badClass = 6,
    badSchema = 7,
  };
  explicit CArchiveException(int cause) : m_cause(cause) {}
  int m_cause;
};

class CArchive {
 public:
  enum Mode { store = 0, load = 1 };

  // A loading archive over `size` bytes (kept by the caller while it reads).
  CArchive(const uint8_t* data, size_t size);
  // A loading archive over bytes it holds: a document's file read whole.
  explicit CArchive(std::vector<uint8_t>&& whole);
  // A storing archive appending to `out`.
  explicit CArchive(std::vector<uint8_t>* out);
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  bool IsLoading() const { return mode == load; }
  bool IsStoring() const { return mode == store; }
  // The bytes a loading archive has not read yet.
  size_t BytesLeft() const { return size - position; }

  // Raw bytes: Read throws endOfFile when fewer than `count` are left.
  void Read(void* buffer, size_t count);
  // Every byte not read yet, and the archive is at its end: an archive that
  // holds its bytes and has read none hands them over without a copy, so a
  // reader that keeps a large file whole keeps it once.
  std::vector<uint8_t> ReadRest();
  void Write(const void* buffer, size_t count);

  CArchive& operator<<(uint8_t value);
  CArchive& operator<<(uint16_t value);
  CArchive& operator<<(int32_t value);
  CArchive& operator<<(uint32_t value);
  CArchive& operator<<(const std::string& text);  // an archive string
  CArchive& operator>>(uint8_t& value);
  CArchive& operator>>(uint16_t& value);
  CArchive& operator>>(int32_t& value);
  CArchive& operator>>(uint32_t& value);
  // An archive string, narrow or wide; its length must fit in the bytes
  // left, else endOfFile before anything is allocated.
  CArchive& operator>>(std::string& text);

 private:
  // The length of a string in the shared scheme after its first byte was
  // read as 0xFF and the uint16 `word` followed (not 0xFFFE).
  size_t LongLength(uint16_t word);

  Mode mode;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  std::vector<uint8_t>* out = nullptr;
  std::vector<uint8_t> held;
};
