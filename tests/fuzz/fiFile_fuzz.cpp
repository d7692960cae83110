// libFuzzer target for the compressed and scrambled stream format: the fuzz
// bytes are either a file image read back through a compressed file stream
// and fiSys::Inflate, or a payload written through a compressed stream
// whose image is then damaged at chosen bytes before it is read back. Either
// way nothing may read or write outside its buffers, an undamaged image must
// give the payload back, and no zlib or scrambler memory may be left.
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/files/fiFile.h"
#include "core/files/fiFileLocal.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "platform/LowThread.h"
#include "platform/Paths.h"
#include "tests/support/TestHost.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kMaxOutput = 1 << 20;  // inflated bytes read per input

struct Engine {
  spInstance* host = nullptr;
  fiSys* fi = nullptr;
  std::filesystem::path file;
  std::string enginePath;
  ~Engine() {
    std::error_code ignored;
    if (!file.empty()) std::filesystem::remove(file, ignored);
  }
};

Engine& TheEngine() {
  static Engine e = [] {
    Engine e;
    e.host = spInstance::Create();
    e.host->Init(MemoryFactoryTable());
    void* svc = nullptr;
    if (CreateFiSys(e.host, &svc) != 0) std::abort();
    e.fi = static_cast<fiSys*>(svc);
    // A memory file system when there is one: truncating a file on disk
    // costs more than the whole input.
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::is_directory("/dev/shm", ec)
                                       ? std::filesystem::path("/dev/shm")
                                       : std::filesystem::temp_directory_path();
    e.file = folder / ("fifile-fuzz-" + std::to_string(std::random_device{}()));
    e.enginePath = platform::EnginePath(e.file.c_str());
    return e;
  }();
  return e;
}

INT32 LiveBlocks(Engine& e, UINT32 tag) {
  INT32 n = 0;
  mmBlockWalker walk(e.host->GetMmSys()->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount && h->tag == tag) ++n;
  return n;
}

void Store(const Engine& e, const Bytes& image) {
  std::ofstream(e.file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

Bytes Load(const Engine& e) {
  std::ifstream in(e.file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Reads the stored image through a compressed stream in pieces of `piece`
// bytes until a read comes back short.
Bytes ReadBack(Engine& e, INT32 piece) {
  Bytes out;
  fiFile* f = e.fi->Ops()->OpenFile(e.fi, e.enginePath.c_str(), fiModeRead, 0);
  if (!f) std::abort();
  f->compressed = TRUE;
  Bytes chunk(static_cast<size_t>(piece));  // exactly sized
  while (out.size() < kMaxOutput) {
    INT32 done = -1;
    BOOL ok = f->vtbl->Read(f, chunk.data(), piece, &done);
    if (done < 0 || done > piece || (ok && done != piece)) std::abort();
    out.insert(out.end(), chunk.begin(), chunk.begin() + done);
    if (!ok) break;
  }
  f->vtbl->Release(f);
  return out;
}

void Inflate(Engine& e, const Bytes& image, const Bytes* expected) {
  Bytes source = image;  // exactly sized; unscrambled in place
  Bytes dest(expected ? expected->size() : std::min<size_t>(image.size() * 4 + 16, kMaxOutput));
  BOOL ok = e.fi->Ops()->Inflate(e.fi, source.data(), static_cast<UINT32>(source.size()), dest.data(),
                                 static_cast<UINT32>(dest.size()));
  if (expected && (!ok || dest != *expected)) std::abort();
}

void Run(const uint8_t* data, size_t size) {
  Engine& e = TheEngine();
  if (size == 0) return;
  const uint8_t control = data[0];
  static const INT32 kPieces[] = {1, 7, 100, 4096, 8192, 8193, 65536, 3};
  const INT32 piece = kPieces[(control >> 1) & 7];
  ++data;
  --size;
  exTRY {
    if (!(control & 1)) {
      Bytes image(data, data + size);
      Store(e, image);
      ReadBack(e, piece);
      Inflate(e, image, nullptr);
    } else {
      // Flips: a count, then (position low, position high, mask) each.
      size_t flips = size ? data[0] & 7 : 0;
      size_t header = 1 + 3 * flips;
      if (size < header) flips = 0, header = size;
      Bytes payload(data + header, data + size);
      fiFile* f = e.fi->Ops()->OpenFile(e.fi, e.enginePath.c_str(), fiModeWrite, 0);
      if (!f) std::abort();
      f->compressed = TRUE;
      size_t at = 0;
      do {  // an empty payload is one write of 0 bytes
        INT32 n = static_cast<INT32>(std::min(payload.size() - at, static_cast<size_t>(piece)));
        if (!f->vtbl->Write(f, payload.data() + at, n, nullptr)) std::abort();
        at += static_cast<size_t>(n);
      } while (at < payload.size());
      f->vtbl->Release(f);
      Bytes image = Load(e);
      bool damaged = false;
      for (size_t i = 0; i < flips && !image.empty(); ++i) {
        const uint8_t* flip = data + 1 + 3 * i;
        size_t at = (flip[0] | flip[1] << 8) % image.size();
        image[at] ^= flip[2];
        damaged |= flip[2] != 0;
      }
      Store(e, image);
      Bytes back = ReadBack(e, piece);
      if (!damaged && back != payload) std::abort();
      Inflate(e, image, damaged ? nullptr : &payload);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  if (fiStream::LiveTransferBlocks() != 0) std::abort();  // zlib states, buffers, scramblers
  for (UINT32 tag : {kCmpbTag, kFileStreamTag, kZStateTag, kZBufferTag})
    if (LiveBlocks(e, tag)) std::abort();
}

// Engine code runs on one worker thread with a low stack, which takes each
// input in turn (a thread per input would cost more than the input).
class LowWorker {
 public:
  LowWorker() {
    if (!thread_.Start([this] { Loop(); }, size_t(1) << 20)) std::abort();
  }
  void RunOne(const uint8_t* data, size_t size) {
    std::unique_lock<std::mutex> lock(m_);
    data_ = data;
    size_ = size;
    pending_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return !pending_; });
  }

 private:
  void Loop() {
    for (;;) {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [this] { return pending_; });
      lock.unlock();
      Run(data_, size_);
      lock.lock();
      pending_ = false;
      cv_.notify_all();
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool pending_ = false;
  platform::LowThread thread_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static LowWorker* worker = new LowWorker;  // runs until the process ends
  worker->RunOne(data, size);
  return 0;
}
