// layer_layouts LAYER IN OUT: the compiled layout records ('Info') of a
// program that carries the engine up to one layer (script, media or scene).
//
// IN holds the whole engine's records, one for each run-time class in the
// whole engine's registration order; a layer's configuration registers its
// own classes on top of the layers below it, in another order and without
// the classes above. OUT gets, for each run-time class in that layer's
// order, the very record IN holds for it. The program itself carries no
// records, so neither configuration loads any while the two are compared.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/scene/SceneConfiguration.h"
#include "core/sound/MediaConfiguration.h"
#include "engine/EngineConfiguration.h"
#include "generic/ProgramInfo.h"
#include "platform/LowThread.h"
#include "script/ScriptConfiguration.h"

namespace {

// The run-time classes of a host made under the installed configuration,
// in table order; empty when the host or its classes cannot be made.
std::vector<spClass*> RuntimeClasses() {
  std::vector<spClass*> out;
  spInstance* host = spInstance::Create();
  if (!host || !host->Init()) return out;
  exTRY {
    spClassTable* classes = host->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    for (INT32 i = 1; i < classes->count; ++i)
      if (spClass* c = classes->Entry(i); c && (c->flags & spfRuntime)) out.push_back(c);
    exPopTry(FALSE);
  }
  exCATCH {
    out.clear();
    exPopTry(FALSE);
  }
  exEND
  host->vtbl->Release(host);
  return out;
}

int Run(void (*install)(), const std::vector<UINT8>& whole, const char* outPath) {
  // Where each class's record lies in the whole engine's records.
  InstallEngineConfiguration();
  std::map<const spClass*, std::pair<UINT32, UINT32>> records;
  UINT32 at = 0;
  for (spClass* c : RuntimeClasses()) {
    spClassInfo header;
    if (whole.size() - at < sizeof(header)) break;
    std::memcpy(&header, whole.data() + at, sizeof(header));
    const UINT32 length = ClassInfoLength(header.numHandleOffsets, header.swapInfoLen);
    if (header.numHandleOffsets < 0 || header.swapInfoLen < 0 || length > whole.size() - at) break;
    records[c] = {at, length};
    at += length;
  }
  if (records.empty() || at != whole.size()) {
    std::fprintf(stderr, "layer_layouts: the records do not match the engine's run-time classes\n");
    return 1;
  }
  install();
  std::vector<UINT8> out;
  for (spClass* c : RuntimeClasses()) {
    const auto found = records.find(c);
    if (found == records.end()) {
      std::fprintf(stderr, "layer_layouts: %s is not among the engine's classes\n", c->className.get());
      return 1;
    }
    out.insert(out.end(), whole.begin() + found->second.first,
               whole.begin() + found->second.first + found->second.second);
  }
  std::ofstream file(outPath, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "layer_layouts: could not write %s\n", outPath);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: layer_layouts script|media|scene IN OUT\n       layer_layouts --help | -h | --version\n";
  if (AnswerProgramInfo(argc, argv, "layer_layouts", kUsage)) return 0;
  const struct {
    const char* name;
    void (*install)();
  } kLayers[] = {
      {"script", InstallScriptConfiguration},
      {"media", InstallMediaConfiguration},
      {"scene", InstallSceneConfiguration},
  };
  void (*install)() = nullptr;
  for (const auto& layer : kLayers)
    if (argc == 4 && std::strcmp(argv[1], layer.name) == 0) install = layer.install;
  if (!install) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<UINT8> whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || whole.empty()) {
    std::fprintf(stderr, "layer_layouts: could not read %s\n", argv[2]);
    return 1;
  }
  return platform::RunOnLowStack([&] { return Run(install, whole, argv[3]); });
}
