// Where the text scanner's text comes from and how it is given back: a file
// mapped read-only, the contents of a stream (read into a block, or a memory
// stream's memory scanned in place), or a caller's text in memory named
// "#id" through the registry of in-memory texts.
//
// The registry stands where a name once carried the text's address ("#" and
// the address in decimal or hexadecimal): such a name read whatever memory
// it pointed at, so a name from outside the process (a script include, a
// file name in content) became a raw memory read. Callers now register
// their texts and name them by id; no address is ever parsed.
#include <mutex>
#include <unordered_map>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/text/Scanner.h"
#include "core/text/spString.h"
#include "platform/win/FileMapping.h"
#include "platform/win/Files.h"

namespace {

constexpr INT32 kStreamPiece = 8192;  // a compressed stream is read in pieces of this size

struct TextRegistry {
  std::mutex lock;
  std::unordered_map<UINT32, const CHAR*> texts;
  UINT32 next = 1;  // 0 once every id was given
};

TextRegistry& Texts() {
  static TextRegistry r;
  return r;
}

// The id written after "#": decimal digits, or hexadecimal ones after "0x"
// or "0X", nothing else, at most 32 bits. 0 when the name is no such id.
UINT32 ParseTextId(const CHAR* digits) {
  UINT32 base = 10;
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits += 2;
  }
  if (!*digits) return 0;
  uint64_t id = 0;
  for (; *digits; ++digits) {
    CHAR c = *digits;
    UINT32 d = c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : 99;
    if (d >= base) return 0;
    id = id * base + d;
    if (id > 0xFFFFFFFFu) return 0;
  }
  return static_cast<UINT32>(id);
}

const CHAR* FindText(const CHAR* digits) {
  UINT32 id = ParseTextId(digits);
  if (!id) return nullptr;
  TextRegistry& r = Texts();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.texts.find(id);
  return it == r.texts.end() ? nullptr : it->second;
}

}  // namespace

UINT32 Scanner::RegisterText(const CHAR* text) {
  if (!text || !platform::IsLow(text)) return 0;
  TextRegistry& r = Texts();
  std::lock_guard<std::mutex> g(r.lock);
  if (!r.next) return 0;
  UINT32 id = r.next++;
  r.texts[id] = text;
  return id;
}

void Scanner::UnregisterText(UINT32 id) {
  TextRegistry& r = Texts();
  std::lock_guard<std::mutex> g(r.lock);
  r.texts.erase(id);
}

Scanner::Scanner()
    : host(nullptr),
      source(nullptr),
      releaseSource(FALSE),
      line(1),
      text(nullptr),
      length(0),
      position(0),
      borrowed(0),
      inPlace(FALSE),
      capture(nullptr),
      captureLine(0),
      file(INVALID_HANDLE_VALUE),
      mapping(0),
      fileName() {}

BOOL Scanner::Open(spInstance* owner, const CHAR* name) {
  if (!name) return FALSE;
  if (name[0] == '#') {
    const CHAR* found = FindText(name + 1);
    if (!found) return FALSE;
    host = owner;
    text = found;
    length = StrLength(found);
    inPlace = TRUE;
    fileName[0] = 0;
    Rewind();
    return TRUE;
  }

  HANDLE f =
      CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  if (f == INVALID_HANDLE_VALUE) return FALSE;
  INT32 high = 0;
  UINT32 size = SetFilePointer(f, 0, &high, FILE_END);
  HANDLE m = 0;
  const void* view = nullptr;
  // Positions are 32-bit: a file of 2 GiB or more is refused.
  if (size != INVALID_SET_FILE_POINTER && high == 0 && size <= 0x7FFFFFFFu) {
    m = CreateFileMappingA(f, nullptr, PAGE_READONLY, 0, 0, nullptr);  // fails for an empty file
    if (m) view = MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0);
  }
  if (!view) {
    if (m) CloseHandle(m);
    CloseHandle(f);
    return FALSE;
  }
  host = owner;
  file = f;
  mapping = m;
  text = static_cast<const CHAR*>(view);
  length = static_cast<INT32>(size);
  inPlace = FALSE;
  fiSys* fs = owner->GetFiSys();
  if (!fs || fs->Ops()->GetFullPath(fs, name, fileName) == 0) {  // no full path: the name as given
    fileName[0] = 0;
    StrCatFit(fileName, sizeof fileName, name);
  }
  Rewind();
  return TRUE;
}

BOOL Scanner::OpenStream(fiFile* stream) {
  if (!stream) return FALSE;
  Pool* pool = BlockHeader(stream)->pool;
  host = pool->manager->host;
  source = stream;
  releaseSource = FALSE;
  inPlace = FALSE;
  fileName[0] = 0;
  Rewind();
  ReadStreamText(stream);
  return TRUE;
}

// Fills text and length from the stream. The fields follow every step, so
// that Close gives back what an error left behind.
void Scanner::ReadStreamText(fiFile* stream) {
  if (stream->compressed) {  // the length is unknown until the end
    CHAR* block = nullptr;
    for (;;) {
      UINT32 size = static_cast<UINT32>(length) + kStreamPiece;
      block = block ? ResizeText(block, size) : NewText(size);
      if (!block) return;
      text = block;
      INT32 done = 0;
      stream->vtbl->Read(stream, block + length, kStreamPiece, &done);
      length += done;
      if (done < kStreamPiece) return;
    }
  }
  if (stream->vtbl->IsMemory(stream)) {  // scanned in place
    fiMemoryStream* memory = static_cast<fiMemoryStream*>(stream);
    mmLowHandle handle = memory->Ops()->GetHandle(memory);
    mmLow* low = host->GetMmLow();
    const CHAR* data = handle ? static_cast<const CHAR*>(low->vtbl->LockHandle(low, handle)) : nullptr;
    if (!data) return;
    borrowed = handle;
    text = data;
    length = stream->vtbl->GetLength(stream);
    return;
  }
  INT32 size = stream->vtbl->GetLength(stream);
  if (size <= 0) return;  // empty, or its end cannot be found
  CHAR* block = NewText(static_cast<UINT32>(size));
  if (!block) return;
  INT32 done = 0;
  if (!stream->vtbl->Read(stream, block, size, &done) || done != size) {
    // The scanner stays empty. The stream is the caller's and stays open
    // (releasing it here left the caller holding a released stream).
    FreeText(block);
    return;
  }
  text = block;
  length = size;
}

void Scanner::Close() {
  if (mapping || file != INVALID_HANDLE_VALUE) {
    if (text) UnmapViewOfFile(text);
    if (mapping) CloseHandle(mapping);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  } else if (borrowed) {
    mmLow* low = host->GetMmLow();
    low->vtbl->UnlockHandle(low, borrowed);
  } else if (text && !inPlace) {
    FreeText(text);
  }
  if (source && releaseSource) source->vtbl->Release(source);
  source = nullptr;
  releaseSource = FALSE;
  text = nullptr;
  length = 0;
  position = 0;
  borrowed = 0;
  inPlace = FALSE;
  file = INVALID_HANDLE_VALUE;
  mapping = 0;
}
