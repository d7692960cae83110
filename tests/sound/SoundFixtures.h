// The sound file fixtures of tests/data/sound and what independent readers
// and decoders make of them (soundfile_reference.inc, written by
// soundfile_reference.py).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "generic/Types.h"

struct SoundFileReference {
  const char* name;
  INT32 channels, bits, rate, frames, bytes;
  UINT32 crc;
  UINT8 first[8];
};
#include "soundfile_reference.inc"

inline std::filesystem::path SoundFixturePath(const std::string& name) {
  return std::filesystem::path(__FILE__).parent_path() / "../data/sound" / name;
}

// A fixture's bytes in a vector of the given kind (empty when missing).
template <class V = std::vector<UINT8>>
V SoundFixtureBytes(const std::string& name) {
  std::ifstream in(SoundFixturePath(name), std::ios::binary);
  return V(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
