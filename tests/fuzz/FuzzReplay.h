// The fuzz targets a replay program holds (FuzzReplay.cpp). The normal build
// compiles several targets into one program, each target's input function
// renamed (KemraReplay_<target>, and KemraReplayInit_<target> for an
// initialiser), and generates the table of them (tests/fuzz/FuzzReplay.cmake).
#pragma once

#include <cstddef>
#include <cstdint>

struct FuzzReplayTarget {
  const char* name;
  int (*testOneInput)(const uint8_t* data, size_t size);
  int (*initialize)(int* argc, char*** argv);  // null for a target without one
};

extern const FuzzReplayTarget kFuzzReplayTargets[];
extern const size_t kFuzzReplayTargetCount;

// The program's composition root, made before any target's initialiser:
// the engine's configuration where the program's targets link the engine
// (FuzzReplayEngineRoot.cpp), else nothing (FuzzReplayPlainRoot.cpp).
void FuzzReplayRoot();
