// The download reader (ShellReader.h).
#include "shell/ShellReader.h"

#include <cstring>
#include <new>

#include "platform/LowMemory.h"

namespace {

// Gives the core a counted cursor over a download that may still be growing. Each reader keeps its
// own position but shares the source, so the bytes stay alive while any reader holds them. Reads
// advance both the position and the source's consumed total, while a failure or an abort ends
// reading for every reader of that source. The counts are plain integers, so calls must stay on
// one thread.
struct ShellReader : IShellStream {
  INT32 refCount = 1;
  UINT32 position = 0;
  std::shared_ptr<ShellReaderSource> source;
};

INT32 gLiveReaders = 0;

ShellReader* ReaderOf(IShellStream* s) { return static_cast<ShellReader*>(s); }

HRESULT Reader_QueryInterface(IShellStream* s, const GUID* iid, void** out) {
  if (!out) return E_NOINTERFACE;
  *out = nullptr;
  if (!iid || !(*iid == IID_IUnknown)) return E_NOINTERFACE;
  ++ReaderOf(s)->refCount;
  *out = s;
  return S_OK;
}

UINT32 Reader_AddRef(IShellStream* s) { return static_cast<UINT32>(++ReaderOf(s)->refCount); }

UINT32 Reader_Release(IShellStream* s) {
  ShellReader* r = ReaderOf(s);
  const INT32 left = --r->refCount;
  if (left == 0) {
    platform::LowDelete(r);
    --gLiveReaders;
  }
  return static_cast<UINT32>(left < 0 ? 0 : left);
}

INT32 Reader_Query(IShellStream*) { return 1; }

IShellStream* Reader_Copy(IShellStream* s) {
  ShellReader* r = ReaderOf(s);
  IShellStream* copy = ShellReader_Create(r->source);
  if (copy) ReaderOf(copy)->position = r->position;
  return copy;
}

void Reader_Abort(IShellStream* s) {
  ShellReaderSource* source = ReaderOf(s)->source.get();
  // The flag is set before the hook runs, so a hook that leads back here returns at once.
  if (source->aborted) return;
  source->aborted = true;
  if (source->onAbort) source->onAbort();
}

INT32 Reader_Read(IShellStream* s, void* buffer, INT32 maximum, INT32* count) {
  ShellReader* r = ReaderOf(s);
  ShellReaderSource* source = r->source.get();
  if (count) *count = 0;
  if (source->failed || source->aborted) return kShellReadFailed;
  if (maximum < 0 || (maximum > 0 && !buffer)) return kShellReadFailed;
  const UINT32 size = static_cast<UINT32>(source->bytes.size());
  const UINT32 left = r->position < size ? size - r->position : 0;
  const UINT32 n = left < static_cast<UINT32>(maximum) ? left : static_cast<UINT32>(maximum);
  // With 100 bytes arrived, position 90 and a maximum of 32, this call gives 10. The next answers
  // pending, or success with a count of 0 once the download is complete, which marks the end.
  if (n == 0 && maximum > 0 && !source->complete) return kShellReadPending;
  if (n) std::memcpy(buffer, source->bytes.data() + r->position, n);
  r->position += n;
  source->consumed += n;
  if (count) *count = static_cast<INT32>(n);
  return S_OK;
}

// The table lives in the static low region: readers name it by a 32-bit word.
const IShellStreamMethods* ReaderMethods() {
  static const IShellStreamMethods* table = [] {
    void* p = platform::StaticAlloc(sizeof(IShellStreamMethods), 8);
    return new (p) IShellStreamMethods{Reader_QueryInterface, Reader_AddRef, Reader_Release, Reader_Query,
                                       Reader_Copy,           Reader_Abort,  Reader_Read};
  }();
  return table;
}

}  // namespace

UINT32 ShellReaderSource::Unread() const {
  const UINT32 size = static_cast<UINT32>(bytes.size());
  // Copies add to the same total: two readers taking 100 bytes each of 150 make it 200, so the
  // subtraction must not wrap.
  return consumed < size ? size - consumed : 0;
}

IShellStream* ShellReader_Create(std::shared_ptr<ShellReaderSource> source) {
  // Read and Abort use the source without a null check.
  if (!source) return nullptr;
  void* p = platform::LowAlloc(sizeof(ShellReader));
  if (!p) return nullptr;
  auto* r = new (p) ShellReader;
  r->vtbl = ReaderMethods();
  r->source = std::move(source);
  ++gLiveReaders;
  return r;
}

INT32 ShellReader_Live() { return gLiveReaders; }
