// The archive's integer and string forms; see Archive.h.
#include "platform/mfc/Archive.h"

#include <cstring>

#include "platform/win/CodePages.h"

// Turns integers and strings into little-endian bytes and back, over a byte range when loading and
// onto the end of a vector when storing. The integer operators go through PutLittle and GetLittle
// to Write and Read, which check the mode and throw on a mismatch, and the string operators build
// on the integer ones. Loading moves one position forward and never past size, so values have to
// be read in the order they were written.
CArchive::CArchive(const uint8_t* bytes, size_t count) : mode(load), data(bytes), size(count) {}

// held is declared last in the class, so size is taken before the move empties whole; data can
// point into held only once the body runs.
CArchive::CArchive(std::vector<uint8_t>&& whole) : mode(load), size(whole.size()), held(std::move(whole)) {
  data = held.data();
}

CArchive::CArchive(std::vector<uint8_t>* target) : mode(store), out(target) {}

void CArchive::Read(void* buffer, size_t count) {
  if (mode != load) throw CArchiveException(CArchiveException::writeOnly);
  // Comparing with the bytes left, rather than adding count to position, cannot overflow on a huge
  // count.
  if (count > BytesLeft()) throw CArchiveException(CArchiveException::endOfFile);
  if (count) std::memcpy(buffer, data + position, count);
  position += count;
}

std::vector<uint8_t> CArchive::ReadRest() {
  if (mode != load) throw CArchiveException(CArchiveException::writeOnly);
  std::vector<uint8_t> rest;
  // The vector is handed over only when it is the archive's own and still unread; borrowed or
  // partly read bytes are copied from position on.
  if (position == 0 && !held.empty() && data == held.data()) {
    rest = std::move(held);
    held.clear();
  } else {
    rest.assign(data + position, data + size);
  }
  // BytesLeft is 0 from here on, so a later Read of even one byte throws endOfFile.
  data = nullptr;
  size = position = 0;
  return rest;
}

void CArchive::Write(const void* buffer, size_t count) {
  if (mode != store) throw CArchiveException(CArchiveException::readOnly);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  out->insert(out->end(), bytes, bytes + count);
}

namespace {

template <typename T>
void PutLittle(CArchive& ar, T value) {
  uint8_t bytes[sizeof(T)];
  // Lowest byte first, whatever the host's order: the uint16 0x1234 becomes 0x34, 0x12.
  for (size_t i = 0; i < sizeof(T); ++i)
    bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
  ar.Write(bytes, sizeof(T));
}

template <typename T>
T GetLittle(CArchive& ar) {
  uint8_t bytes[sizeof(T)];
  ar.Read(bytes, sizeof(T));
  uint64_t value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return static_cast<T>(value);
}

}  // namespace

CArchive& CArchive::operator<<(uint8_t value) { return PutLittle(*this, value), *this; }
CArchive& CArchive::operator<<(uint16_t value) { return PutLittle(*this, value), *this; }
CArchive& CArchive::operator<<(int32_t value) {
  return PutLittle(*this, static_cast<uint32_t>(value)), *this;
}
CArchive& CArchive::operator<<(uint32_t value) { return PutLittle(*this, value), *this; }
CArchive& CArchive::operator>>(uint8_t& value) { return value = GetLittle<uint8_t>(*this), *this; }
CArchive& CArchive::operator>>(uint16_t& value) { return value = GetLittle<uint16_t>(*this), *this; }
CArchive& CArchive::operator>>(int32_t& value) {
  return value = static_cast<int32_t>(GetLittle<uint32_t>(*this)), *this;
}
CArchive& CArchive::operator>>(uint32_t& value) { return value = GetLittle<uint32_t>(*this), *this; }

// Narrow strings only: a length of 0xFFFE or more takes the 32-bit form, so
// the word 0xFFFE after 0xFF always announces the wide form.
CArchive& CArchive::operator<<(const std::string& text) {
  const size_t length = text.size();
  // For example, 254 takes one byte, while 300 (0x012C) is written as 0xFF, 0x2C, 0x01.
  if (length < 0xFF) {
    *this << static_cast<uint8_t>(length);
  } else if (length < 0xFFFE) {
    *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(length);
  } else {
    *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFF) << static_cast<uint32_t>(length);
  }
  Write(text.data(), length);
  return *this;
}

size_t CArchive::LongLength(uint16_t word) {
  if (word != 0xFFFF) return word;
  uint32_t length;
  *this >> length;
  return length;
}

CArchive& CArchive::operator>>(std::string& text) {
  uint8_t first;
  *this >> first;
  size_t length = first;
  bool wide = false;
  if (first == 0xFF) {
    uint16_t word;
    *this >> word;
    // The marker is followed by a fresh length that starts over with its own first byte.
    if (word == 0xFFFE) {
      wide = true;
      *this >> first;
      length = first;
      if (first == 0xFF) {
        *this >> word;
        if (word == 0xFFFE) throw CArchiveException(CArchiveException::genericException);  // no second marker
        length = LongLength(word);
      }
    } else {
      length = LongLength(word);
    }
  }
  // The length is believed only when its characters are there.
  const size_t bytes = wide ? 2 * length : length;
  // Testing length by itself matters where size_t has 32 bits: 0x80000000 units would double to 0
  // and pass the second test.
  if (length > BytesLeft() || bytes > BytesLeft()) throw CArchiveException(CArchiveException::endOfFile);
  if (!wide) {
    text.assign(reinterpret_cast<const char*>(data + position), length);
    position += length;
    return *this;
  }
  std::u16string units(length, u'\0');
  for (char16_t& unit : units) unit = GetLittle<uint16_t>(*this);
  text.clear();
  // WideCharToMultiByte treats a count of 0 as an error, so an empty string stops at the clear.
  if (length) {
    const int32_t count = static_cast<int32_t>(length);
    // The first call only measures, since one UTF-16 unit may need more than one byte in the ANSI
    // code page.
    const int32_t needed = WideCharToMultiByte(CP_ACP, 0, units.data(), count, nullptr, 0, nullptr, nullptr);
    text.resize(static_cast<size_t>(needed));
    WideCharToMultiByte(CP_ACP, 0, units.data(), count, text.data(), needed, nullptr, nullptr);
  }
  return *this;
}
