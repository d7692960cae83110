// Placeholder codec services: a service block from the host's pool with one
// reference; an exhausted memory manager raises 1 inside the host's frame.
#include "core/sound/CodecServices.h"

#include "core/kernel/spInstance.h"

namespace {
const spServiceMethods* PlaceholderMethods() {
  static const spServiceMethods* table = MakeStaticTable(spService::BaseMethods());
  return table;
}
}  // namespace

INT32 CreateAdpcmCodec(spInstance* host, void** out) {
  *out = NewService(host, sizeof(adpcmCodec), PlaceholderMethods());
  return 0;
}

INT32 CreateGsmCodec(spInstance* host, void** out) {
  *out = NewService(host, sizeof(gsmCodec), PlaceholderMethods());
  return 0;
}

INT32 CreateMp3Codec(spInstance* host, void** out) {
  *out = NewService(host, sizeof(mp3Codec), PlaceholderMethods());
  return 0;
}
