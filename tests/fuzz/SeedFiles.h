// What the seed writers of the fuzz targets share: a file of bytes in the
// seed folder, a pool's whole image, a host to write in, and the program's entry (one folder
// argument; the writer runs on a low stack as engine code must).
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "SeedUsage.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "engine/EngineConfiguration.h"
#include "platform/LowThread.h"
#include "support/ByteStream.h"

inline void SeedWriteFile(const std::string& folder, const std::string& name,
                          const std::vector<UINT8>& bytes) {
  std::ofstream(folder + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every block of the pool, unmarked.
inline std::vector<UINT8> SeedPoolImage(Pool* pool) {
  ByteStream out;
  pool->vtbl->WriteToStream(pool, &out, nullptr);
  return out.bytes;
}

// Runs write(host) on a new host with every authoring class registered,
// under an error frame. Answers 0, the error code raised (also printed as
// "error N"), or 1 when the host does not start.
template <class Write>
int SeedWithHost(Write&& write) {
  spInstance* host = spInstance::Create();
  if (!host || !host->Init()) return 1;
  spClassTable* classes = host->GetSpClassTable();
  classes->Ops()->InitAuthoringClasses(classes);
  INT32 code = 0;
  exTRY {
    write(host);
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  host->vtbl->Release(host);
  if (code) std::fprintf(stderr, "error %d\n", code);
  return code;
}

// main of a seed writer: the engine's composition root, then run(folder)
// on a low stack; the usage for --help or anything but one argument.
template <class Run>
int SeedMain(int argc, char** argv, const char* program, Run&& run) {
  if (const int end = SeedArguments(argc, argv, program, "FOLDER", argc == 2); end >= 0) return end;
  InstallEngineConfiguration();
  const std::string folder = argv[1];
  return platform::RunOnLowStack([&] { return run(folder); });
}
