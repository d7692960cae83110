// What the seed writers of the fuzz targets share: a file of bytes in the
// seed folder, a pool's whole image, and the program's entry (one folder
// argument; the writer runs on a low stack as engine code must).
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "platform/LowThread.h"
#include "support/ByteStream.h"

inline void SeedWriteFile(const std::string& folder, const std::string& name, const std::vector<UINT8>& bytes) {
  std::ofstream(folder + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every block of the pool, unmarked.
inline std::vector<UINT8> SeedPoolImage(Pool* pool) {
  ByteStream out;
  pool->vtbl->WriteToStream(pool, &out, nullptr);
  return out.bytes;
}

// main of a seed writer: run(folder) on a low stack; usage for anything
// but one argument.
template <class Run>
int SeedMain(int argc, char** argv, const char* program, Run&& run) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", program);
    return 2;
  }
  const std::string folder = argv[1];
  return platform::RunOnLowStack([&] { return run(folder); });
}
