// kdump on the files the player fetches: web packages ("KWC2", "KWN2") and
// stream files ("KWS2"). Prints the head, the block record and directory of
// a stream, the record list, and each compressed section inflated (the
// pool image listed); with --slices the slices of a stream: their times and
// each record's object id and length. Of a main web file (a content file)
// it names what the web save put into its header: the main URL, the
// stream's file and start command, its bit rate and duration.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/KepFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spInstance.h"
#include "kdump.h"
#include "support/CompressedSection.h"

using Bytes = std::vector<UINT8>;

namespace {

// The compressed section from `at` to at most `end`.
bool InflateSection(const Bytes& b, size_t at, size_t end, Bytes* out, size_t* used) {
  if (end > b.size() || end < at) return false;
  return ::InflateSection(b.data() + at, end - at, out, used);
}

// The record list at `at`: a length word, then tagged records.
bool PrintRecordList(const Bytes& b, size_t at, size_t* end) {
  if (b.size() < at + 4) return false;
  const UINT32 total = WordAt(b, at);
  std::printf("record list: %u bytes\n", total);
  if (b.size() - at - 4 < total) return false;
  size_t p = at + 4;
  *end = p + total;
  while (*end - p >= 8) {
    const UINT32 tag = WordAt(b, p), length = WordAt(b, p + 4);
    if (length > *end - p - 8) return false;
    const char* text = reinterpret_cast<const char*>(b.data() + p + 8);
    std::printf("  %s %u bytes \"%.*s\"\n", TagText(tag).c_str(), length,
                static_cast<int>(strnlen(text, length)), text);
    p += 8 + length;
  }
  return p == *end;
}

// Lists the pool image at the start of data; answers its length.
size_t ListPool(const Bytes& data) {
  if (data.size() < kPoolImageHeader) return data.size();
  const UINT32 total = WordAt(data, 4);
  const size_t n = total <= data.size() ? total : data.size();
  std::printf("pool image: %zu bytes\n", n);
  spInstance* host = NewDumpHost();
  if (host) {
    DumpPoolImage(host, Bytes(data.begin(), data.begin() + static_cast<long>(n)));
    host->vtbl->Release(host);
  }
  return n;
}

// The slices in `data` from `at`: time stamps, records, the end mark.
void PrintSlices(const Bytes& data, size_t at) {
  while (data.size() - at >= 4) {
    const INT32 time = static_cast<INT32>(WordAt(data, at));
    at += 4;
    if (time == -1) {
      std::printf("  end of stream\n");
      return;
    }
    std::printf("  slice %d ms:", time);
    while (data.size() - at >= 4) {
      const UINT32 id = WordAt(data, at);
      at += 4;
      if (id == 0) break;
      if (data.size() - at < 4) break;
      const UINT32 length = WordAt(data, at);
      at += 4;
      std::printf(" object %u %u bytes;", id, length);
      if (length > data.size() - at) {
        std::printf(" past the end\n");
        return;
      }
      at += length;
    }
    std::printf("\n");
  }
}

}  // namespace

// A main web file is a content file ('KENC') whose header strings name the
// main package and, for a seekable stream, the stream's file and start
// command; its header words give the stream's bit rate and duration.
void PrintMainWebFile(const Bytes& b) {
  if (b.size() < kKepHeaderSize || WordAt(b, 0) != kContentMagic) return;
  const UINT32 headerLength = WordAt(b, 8);
  const size_t end = headerLength < b.size() ? headerLength : b.size();
  const auto text = [&](int index) {
    const UINT32 at = WordAt(b, 88 + 4 * static_cast<size_t>(index));
    if (at < kKepHeaderSize || at >= end) return std::string("(outside the header)");
    const void* zero = std::memchr(b.data() + at, 0, end - at);
    if (!zero) return std::string("(unterminated)");
    std::string s = "\"";
    for (const UINT8* p = b.data() + at; p != zero; ++p) {
      if (*p >= 0x20 && *p < 0x7F && *p != '\\') {
        s += static_cast<char>(*p);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", *p);
        s += hex;
      }
    }
    return s + "\"";
  };
  std::printf("main web file:\n");
  std::printf("  main URL       %s\n", text(0).c_str());
  std::printf("  stream file    %s\n", text(2).c_str());
  std::printf("  stream command %s\n", text(3).c_str());
  std::printf("  bit rate       %u bits/s\n", WordAt(b, 116));
  std::printf("  duration       %u ms\n", WordAt(b, 120));
}

bool IsWebFileBytes(const Bytes& b) {
  if (b.size() < 20) return false;
  const UINT32 magic = WordAt(b, 0);
  return magic == FourCC("KWC2") || magic == FourCC("KWN2") || magic == FourCC("KWS2");
}

int DumpWebFile(const Bytes& b, bool slices) {
  const UINT32 magic = WordAt(b, 0), version = WordAt(b, 4), headerLength = WordAt(b, 8);
  const bool stream = magic == FourCC("KWS2");
  std::printf("%s file: %zu bytes\n",
              stream                    ? "stream"
              : magic == FourCC("KWN2") ? "component"
                                        : "web",
              b.size());
  std::printf("  magic          %s\n", TagText(magic).c_str());
  std::printf("  version        %u\n", version);
  std::printf("  header length  %u\n", headerLength);
  if (headerLength < 20 || headerLength > b.size())
    return Fail(exErrFileCorrupt, "header length outside the file");
  std::vector<UINT32> directory;
  if (stream) {
    if (headerLength < 32) return Fail(exErrFileCorrupt, "stream header shorter than its block record");
    std::printf("  bit rate       %u\n", WordAt(b, 12) & 0xFFFF);
    std::printf("  block length   %u ms\n", WordAt(b, 12) >> 16);
    std::printf("  duration       %u ms\n", WordAt(b, 16));
    const UINT32 record = WordAt(b, 20), table = WordAt(b, 24), blocks = WordAt(b, 28);
    std::printf("  block record   %u bytes, directory @%u, %u blocks\n", record, table, blocks);
    if (table != 0) {
      if (table < 32 || (static_cast<uint64_t>(blocks) + 1) * 4 > headerLength - uint64_t{table})
        return Fail(exErrFileCorrupt, "directory outside the header");
      std::printf("directory:");
      for (UINT32 i = 0; i <= blocks; ++i) {
        directory.push_back(WordAt(b, table + 4 * i));
        std::printf(" %u", directory.back());
      }
      std::printf("\n");
    }
  } else {
    std::printf("  word 16        %u\n", WordAt(b, 16));
  }
  size_t body = headerLength;
  if (version >= 224 && !PrintRecordList(b, headerLength, &body))
    return Fail(exErrFileCorrupt, "record list past the end");
  const size_t firstEnd = directory.empty() ? b.size() : directory[0];
  Bytes data;
  size_t used = 0;
  if (!InflateSection(b, body, firstEnd, &data, &used))
    return Fail(exErrFileCorrupt, "the body does not inflate");
  std::printf("section @%zu: %zu bytes, %zu inflated\n", body, used, data.size());
  if (magic == FourCC("KWN2")) {
    std::printf("raw data: %zu bytes\n", data.size());
    return 0;
  }
  const size_t pool = ListPool(data);
  if (!stream || !slices) return 0;
  std::printf("slices:\n");
  if (directory.empty()) {
    PrintSlices(data, pool);
    return 0;
  }
  for (size_t i = 0; i + 1 < directory.size(); ++i) {
    if (!InflateSection(b, directory[i], directory[i + 1], &data, &used))
      return Fail(exErrFileCorrupt, "a block does not inflate");
    std::printf(" block %zu @%u: %zu bytes, %zu inflated\n", i, directory[i], used, data.size());
    PrintSlices(data, 0);
  }
  return 0;
}
