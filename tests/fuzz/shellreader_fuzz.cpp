// libFuzzer target for what kemra-play and the shells read from outside:
// the first byte chooses the reader, the rest is its input.
//   0: a script of operations on the download reader against a model:
//      bytes arriving, reads of any size (pending, end, failure), copies,
//      aborts and releases; every read answers what the model says;
//   1: a command line (arguments split at zero bytes): a line taken has a
//      content, values within their ranges;
//   2: URL texts split at the first zero byte (page, URL): unescaping,
//      local paths and resolution never read or write out of bounds, and
//      unescaping stops at the first zero byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shell/ShellReader.h"
#include "shell/ShellUrl.h"
#include "shell/play/PlayOptions.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct ModelReader {
  IShellStream* reader;
  size_t position;
};

void RunReader(const uint8_t* data, size_t size) {
  auto source = std::make_shared<ShellReaderSource>();
  bool abortHeard = false;
  source->onAbort = [&] {
    Check(!abortHeard);
    abortHeard = true;
  };
  std::vector<ModelReader> readers;
  if (IShellStream* r = ShellReader_Create(source)) readers.push_back({r, 0});
  size_t consumed = 0;
  std::vector<uint8_t> buffer;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint8_t op = data[i] % 7, arg = data[i + 1];
    ModelReader* m = readers.empty() ? nullptr : &readers[arg % readers.size()];
    switch (op) {
      case 0:  // bytes arrive (not after the end)
        if (!source->complete)
          for (uint8_t k = 0; k < arg; ++k) source->bytes.push_back(static_cast<uint8_t>(k ^ i));
        break;
      case 1: {  // a read of up to arg bytes
        if (!m) break;
        buffer.assign(arg + 1u, 0xEE);
        INT32 count = -5;
        const INT32 r = m->reader->vtbl->Read(m->reader, buffer.data(), arg, &count);
        const size_t left = source->bytes.size() - m->position;
        if (source->failed || source->aborted) {
          Check(r == kShellReadFailed && count == 0);
        } else if (left == 0 && arg > 0 && !source->complete) {
          Check(r == kShellReadPending && count == 0);
        } else {
          const size_t n = left < arg ? left : arg;
          Check(r == 0 && count == static_cast<INT32>(n));
          Check(std::memcmp(buffer.data(), source->bytes.data() + m->position, n) == 0);
          Check(buffer[arg] == 0xEE);
          m->position += n;
          consumed += n;
        }
        Check(source->consumed == consumed);
        break;
      }
      case 2:  // a copy at the same position
        if (m && readers.size() < 16)
          if (IShellStream* c = m->reader->vtbl->Copy(m->reader)) readers.push_back({c, m->position});
        break;
      case 3:
        if (m) m->reader->vtbl->Abort(m->reader);
        break;
      case 4:
        source->complete = true;
        break;
      case 5:
        if (arg == 0) source->failed = true;
        break;
      case 6:  // a release
        if (m) {
          m->reader->vtbl->Release(m->reader);
          readers.erase(readers.begin() + static_cast<long>(arg % readers.size()));
        }
        break;
    }
    Check(source->Unread() == (consumed < source->bytes.size() ? source->bytes.size() - consumed : 0));
  }
  for (ModelReader& m : readers) Check(m.reader->vtbl->Release(m.reader) == 0);
  Check(ShellReader_Live() == 0);
}

std::vector<std::string> Split(const uint8_t* data, size_t size) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      parts.emplace_back();
    else
      parts.back() += static_cast<char>(data[i]);
  }
  return parts;
}

void RunCommandLine(const uint8_t* data, size_t size) {
  std::vector<std::string> args = Split(data, size);
  if (args.size() == 1 && args[0].empty()) args.clear();
  PlayOptions o;
  std::string error;
  if (!ParsePlayOptions(args, &o, &error)) {
    Check(!error.empty());
    return;
  }
  Check(!o.content.empty());
  Check(o.frames >= 1 && o.frames <= kPlayMostFrames);
  Check(o.fps >= 1 && o.fps <= 1000);
  Check(o.Hardware() >= 0 && o.Hardware() <= 2);
  Check((o.width == 0 && o.height == 0) || (o.width >= 1 && o.height >= 1 && o.width <= kPlayMostSide));
  for (const PlayTimedInput& c : o.clicks) Check(c.x >= 0 && c.y >= 0 && c.tick >= 0);
  for (const PlayTimedInput& c : o.commands) Check(!c.command.empty());
}

void RunUrls(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = Split(data, size);
  const std::string page = parts[0];
  const std::string url = parts.size() > 1 ? parts[1] : std::string();
  const std::string unescaped = UnescapeShellUrl(page.c_str());
  Check(unescaped.size() <= page.size());
  Check(unescaped.find('\\') == std::string::npos);
  std::string path;
  if (PathOfFileUrl(page, &path)) Check(path.size() >= 2 && path[1] == ':');
  const std::string resolved = ResolveShellUrl(page, url);
  Check(resolved.size() <= page.size() + url.size() + 8);
  (void)FileUrlOfPath(url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0:
      RunReader(data + 1, size - 1);
      break;
    case 1:
      RunCommandLine(data + 1, size - 1);
      break;
    case 2:
      RunUrls(data + 1, size - 1);
      break;
  }
  return 0;
}
