// The AVIFile stand-in: an AVI file's RIFF tree walked once at open, keeping
// the chosen stream's header, format and the places of its data chunks.
// Reads go to the file at those places. RIFF lists pad odd chunks to even
// sizes; sizes that run past their parent or the file are cut to it.
#include "platform/win/AviFile.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/Paths.h"

// The RIFF walk, named so that AviStream can hold its file.
namespace platform::avi {

// Packs the first character into the low byte, the order Le32 gives for the same bytes of a file,
// so the two compare directly: "RIFF" is 0x46464952.
constexpr uint32_t Tag(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// Bounds the recursion of Walk: a list at this depth is still shown to EnterList, but its contents
// are not walked.
constexpr int kMaxDepth = 8;
// Format records larger than this are refused.
constexpr uint32_t kMaxFormatBytes = 65536;

// The top byte is widened before its shift, since as an int a value of 0x80 or more would run into
// the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Receives what Walk finds. The offset is that of the chunk's header, so its data starts 8 bytes
// on, and the size is already cut to the parent; a list's size counts the 4 bytes of its type.
struct ChunkVisitor {
  virtual ~ChunkVisitor() = default;
  // Answers whether a list's contents are to be walked.
  virtual bool EnterList(int depth, uint32_t id, uint32_t type, uint64_t offset, uint32_t size) = 0;
  // Comes after the contents of a walked list; a list that EnterList turned down gets no call.
  virtual void LeaveList(uint32_t type) = 0;
  virtual void Chunk(int depth, uint32_t id, uint64_t offset, uint32_t size) = 0;
};

// No destructor closes the file, so whoever holds one calls Close, also after a failed Open: that
// may leave the file open when its size could not be told.
struct RiffFile {
  FILE* file = nullptr;
  uint64_t size = 0;

  // path: an engine path.
  bool Open(const char* path) {
    std::string host;
    if (!path || !platform::HostPath(path, &host) || host.empty()) return false;
    file = std::fopen(host.c_str(), "rb");
    if (!file) return false;
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(file);
    if (end < 0) return false;
    size = static_cast<uint64_t>(end);
    return true;
  }
  void Close() {
    if (file) std::fclose(file);
    file = nullptr;
  }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) {
    // Testing the offset first keeps the subtraction from wrapping, where offset + n could
    // overflow.
    if (offset > size || n > size - offset) return false;
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, n, file) == n;
  }

  // Walks the chunks in [start, end).
  void Walk(uint64_t start, uint64_t end, int depth, ChunkVisitor* v) {
    uint64_t p = start;
    while (p + 8 <= end) {
      uint8_t head[12];
      if (!ReadAt(p, head, 8)) return;
      const uint32_t id = Le32(head);
      const uint64_t dataStart = p + 8;
      // Added in 64 bits, so a declared size of 0xFFFFFFFF cannot wrap round; after the cut the
      // size still fits 32 bits.
      uint64_t dataEnd = dataStart + Le32(head + 4);
      if (dataEnd > end) dataEnd = end;
      const uint32_t size = static_cast<uint32_t>(dataEnd - dataStart);
      // A list too short to hold its type is reported as a plain chunk instead.
      if ((id == Tag("LIST") || id == Tag("RIFF")) && size >= 4 && ReadAt(dataStart, head + 8, 4)) {
        const uint32_t type = Le32(head + 8);
        if (v->EnterList(depth, id, type, p, size) && depth < kMaxDepth) {
          Walk(dataStart + 4, dataEnd, depth + 1, v);
          v->LeaveList(type);
        }
      } else {
        v->Chunk(depth, id, p, size);
      }
      // The pad byte follows the declared size: 5 bytes of data at 108 end at 113, and the next
      // header is read at 114.
      p = dataEnd + (Le32(head + 4) & 1);
    }
  }

  // The top level: the first RIFF 'AVI ' and the 'AVIX' RIFFs after it.
  bool WalkAvi(ChunkVisitor* v) {
    uint8_t head[12];
    if (!ReadAt(0, head, 12) || Le32(head) != Tag("RIFF") || Le32(head + 8) != Tag("AVI ")) return false;
    Walk(0, size, 0, v);
    return true;
  }
};

// Finds the index-th stream of a type and its data chunks.
struct StreamFinder : ChunkVisitor {
  uint32_t wantType;
  int wantIndex;
  int streamNumber = -1;  // of the strl list being walked
  int typeCount = 0;
  // The strl number of the stream found, -1 until its strh is met; once set, no later strh is
  // considered.
  int chosen = -1;
  bool inMovi = false;
  AVISTREAMINFOA info{};
  std::vector<uint8_t> format;
  std::vector<std::pair<uint64_t, uint32_t>> data;  // offset of the bytes, count
  uint64_t dataBytes = 0;
  RiffFile* riff;

  StreamFinder(RiffFile* r, uint32_t type, int index) : wantType(type), wantIndex(index), riff(r) {}

  bool EnterList(int depth, uint32_t, uint32_t type, uint64_t, uint32_t) override {
    if (depth == 0) return type == Tag("AVI ") || type == Tag("AVIX");
    // Counts strl lists of whatever type, because data chunk ids carry this number and not the
    // index among streams of one type.
    if (type == Tag("strl")) ++streamNumber;
    if (type == Tag("movi")) inMovi = true;
    return type == Tag("hdrl") || type == Tag("strl") || type == Tag("movi") || type == Tag("rec ");
  }
  void LeaveList(uint32_t type) override {
    // Only the end of the movi list clears the flag; a 'rec ' list ending inside it must not, as
    // more data may follow.
    if (type == Tag("movi")) inMovi = false;
  }
  void Chunk(int, uint32_t id, uint64_t offset, uint32_t size) override {
    if (inMovi) {
      // Data met before the stream is chosen is passed over, so the headers have to precede it.
      // Two digits cannot name a stream above 99.
      if (chosen < 0 || chosen > 99) return;
      const char digits[2] = {char('0' + chosen / 10), char('0' + chosen % 10)};
      // Stream 12 takes ids beginning "12"; the last two characters, which tell the kind of data,
      // are not compared.
      if ((id & 0xFF) == uint8_t(digits[0]) && ((id >> 8) & 0xFF) == uint8_t(digits[1]) && size > 0) {
        data.emplace_back(offset + 8, size);
        dataBytes += size;
      }
      return;
    }
    if (id == Tag("strh") && streamNumber >= 0 && chosen < 0) {
      // Zeroed first, so fields beyond the end of a short strh read as 0.
      uint8_t h[56] = {};
      if (!riff->ReadAt(offset + 8, h, size < 56 ? size : 56)) return;
      const uint32_t type = Le32(h);
      if (wantType != 0 && type != wantType) return;
      // Only streams of the wanted type are counted: with vids, auds, auds and a wish for auds
      // index 1, the third strl matches and chosen becomes 2.
      if (typeCount++ != wantIndex) return;
      chosen = streamNumber;
      info = AVISTREAMINFOA{};
      info.fccType = type;
      // Copied field by field, since the file's order differs from the structure's: the initial
      // frames stand before the scale.
      info.fccHandler = Le32(h + 4);
      info.dwFlags = Le32(h + 8);
      info.wPriority = static_cast<uint16_t>(h[12] | h[13] << 8);
      info.wLanguage = static_cast<uint16_t>(h[14] | h[15] << 8);
      info.dwInitialFrames = Le32(h + 16);
      info.dwScale = Le32(h + 20);
      info.dwRate = Le32(h + 24);
      info.dwStart = Le32(h + 28);
      info.dwLength = Le32(h + 32);
      info.dwSuggestedBufferSize = Le32(h + 36);
      info.dwQuality = Le32(h + 40);
      info.dwSampleSize = Le32(h + 44);
      for (int i = 0; i < 4; ++i) info.rcFrame[i] = static_cast<int16_t>(h[48 + 2 * i] | h[49 + 2 * i] << 8);
    } else if (id == Tag("strf") && chosen >= 0 && chosen == streamNumber && format.empty()) {
      // A refused or unreadable format stays empty, which makes the open answer AVIERR_NODATA.
      if (size == 0 || size > kMaxFormatBytes) return;
      format.resize(size);
      if (!riff->ReadAt(offset + 8, format.data(), size)) format.clear();
    }
  }
};

}  // namespace platform::avi

using platform::avi::RiffFile;
using platform::avi::StreamFinder;

// The results of the walk, kept for the later calls together with the file, which stays open until
// AVIStreamRelease.
struct AviStream {
  RiffFile riff;
  AVISTREAMINFOA info;
  std::vector<uint8_t> format;
  std::vector<std::pair<uint64_t, uint32_t>> data;
  uint64_t dataBytes;
};

void AVIFileInit() {}

HRESULT_AVI AVIStreamOpenFromFileA(PAVISTREAM* out, const char* path, uint32_t type, int32_t index, uint32_t,
                                   const void*) {
  if (!out) return AVIERR_BADPARAM;
  *out = nullptr;
  if (!path || index < 0) return AVIERR_BADPARAM;
  auto* stream = new (std::nothrow) AviStream{};
  if (!stream) return AVIERR_NODATA;
  if (!stream->riff.Open(path)) {
    stream->riff.Close();
    delete stream;
    return AVIERR_FILEOPEN;
  }
  // The finder borrows the stream's file for the walk; its results are moved into the stream only
  // once both header and format were found.
  StreamFinder finder(&stream->riff, type, index);
  if (!stream->riff.WalkAvi(&finder)) {
    stream->riff.Close();
    delete stream;
    return AVIERR_BADFORMAT;
  }
  if (finder.chosen < 0 || finder.format.empty()) {
    stream->riff.Close();
    delete stream;
    return AVIERR_NODATA;
  }
  stream->info = finder.info;
  stream->format = std::move(finder.format);
  stream->data = std::move(finder.data);
  stream->dataBytes = finder.dataBytes;
  *out = stream;
  return AVIERR_OK;
}

HRESULT_AVI AVIStreamInfoA(PAVISTREAM stream, AVISTREAMINFOA* info, int32_t size) {
  if (!stream || !info || size < 0) return AVIERR_BADPARAM;
  // A caller with a smaller size gets just the leading fields.
  std::memcpy(info, &stream->info, size < int32_t(sizeof *info) ? size_t(size) : sizeof *info);
  return AVIERR_OK;
}

// The position is not looked at: one format holds for the whole stream.
HRESULT_AVI AVIStreamReadFormat(PAVISTREAM stream, int32_t, void* format, int32_t* size) {
  if (!stream || !size) return AVIERR_BADPARAM;
  const int32_t have = static_cast<int32_t>(stream->format.size());
  if (!format) {
    *size = have;
    return AVIERR_OK;
  }
  if (*size < 0) return AVIERR_BADPARAM;
  const int32_t n = *size < have ? *size : have;
  std::memcpy(format, stream->format.data(), size_t(n));
  *size = n;
  return AVIERR_OK;
}

HRESULT_AVI AVIStreamRead(PAVISTREAM stream, int32_t start, int32_t samples, void* buffer,
                          int32_t bufferBytes, int32_t* bytesRead, int32_t* samplesRead) {
  if (bytesRead) *bytesRead = 0;
  if (samplesRead) *samplesRead = 0;
  if (!stream || start < 0 || samples < 0 || bufferBytes < 0) return AVIERR_BADPARAM;
  const uint64_t sampleSize = stream->info.dwSampleSize;
  if (sampleSize == 0) return AVIERR_BADFORMAT;
  // The factors are below 2^31 and 2^32, so the products fit 64 bits.
  uint64_t skip = uint64_t(start) * sampleSize;
  uint64_t want = uint64_t(samples) * sampleSize;
  // Without a buffer nothing is read, but the counts are still worked out as for a real read.
  if (buffer) {
    if (want > uint64_t(bufferBytes)) return AVIERR_BUFFERTOOSMALL;
  }
  // Counts are answered in 32 bits: a read stops at the last whole sample below 2 GiB.
  if (want > 0x7FFFFFFF) want = 0x7FFFFFFF;
  if (skip >= stream->dataBytes)
    want = 0;
  else if (want > stream->dataBytes - skip)
    want = stream->dataBytes - skip;
  // Drops a partial sample at the end: with 10 data bytes, 4-byte samples, start 1 and 5 samples,
  // 20 wanted bytes become 6 and then 4.
  want -= want % sampleSize;
  uint64_t done = 0;
  // A sample may straddle chunks. In that example, with chunks of 6 and 4 bytes, the first gives
  // its last 2 bytes and the second its first 2.
  for (const auto& [offset, count] : stream->data) {
    if (done == want) break;
    if (skip >= count) {
      skip -= count;
      continue;
    }
    uint64_t n = count - skip;
    if (n > want - done) n = want - done;
    if (buffer && !stream->riff.ReadAt(offset + skip, static_cast<uint8_t*>(buffer) + done, size_t(n)))
      return AVIERR_NODATA;
    done += n;
    skip = 0;
  }
  // Set only here, so a read that fails midway leaves both counts 0 though part of the buffer may
  // be written.
  if (bytesRead) *bytesRead = static_cast<int32_t>(done);
  if (samplesRead) *samplesRead = static_cast<int32_t>(done / sampleSize);
  return AVIERR_OK;
}

uint32_t AVIStreamRelease(PAVISTREAM stream) {
  if (!stream) return 0;
  // Deleting the stream would not close its file.
  stream->riff.Close();
  delete stream;
  return 0;
}

namespace platform {

namespace {

using avi::ChunkVisitor;
using avi::Le32;
using avi::Tag;

// Passes lists and chunks alike to a plain callback and asks for each list to be walked, leaving
// the depth limit to Walk.
struct ToolVisitor : ChunkVisitor {
  void (*visit)(void*, int, uint32_t, uint32_t, uint64_t, uint32_t);
  void* user;
  bool EnterList(int depth, uint32_t id, uint32_t type, uint64_t offset, uint32_t size) override {
    visit(user, depth, id, type, offset, size);
    return true;
  }
  void LeaveList(uint32_t) override {}
  void Chunk(int depth, uint32_t id, uint64_t offset, uint32_t size) override {
    visit(user, depth, id, 0, offset, size);
  }
};

}  // namespace

bool WalkAviChunks(const char* path,
                   void (*visit)(void* user, int depth, uint32_t id, uint32_t listType, uint64_t offset,
                                 uint32_t size),
                   void* user) {
  RiffFile riff;
  if (!riff.Open(path)) {
    riff.Close();
    return false;
  }
  uint8_t head[4];
  // Any RIFF form is accepted here, while WalkAvi insists on 'AVI '.
  if (!riff.ReadAt(0, head, 4) || Le32(head) != Tag("RIFF")) {
    riff.Close();
    return false;
  }
  ToolVisitor v;
  v.visit = visit;
  v.user = user;
  riff.Walk(0, riff.size, 0, &v);
  riff.Close();
  return true;
}

}  // namespace platform
