// What the plug-in tests' stand-in core records (NpStandInCore.cpp), read
// by the test through the library's export NpStandInRecordOf.
#pragma once

#include <string>
#include <vector>

#include "generic/Types.h"

struct IShellSite;

struct NpStandInBlock {
  UINT32 stream = 0;
  std::string url;
  INT32 length = 0;
  INT32 first = 0, last = 0, failed = 0;
  INT32 bufferTime = 0;
  UINT32 total = 0;
  std::string bytes;  // read from the block's reader
};

struct NpStandInRecord {
  IShellSite* site = nullptr;  // from the last start block
  INT32 creates = 0;
  INT32 starts = 0;
  INT32 idles = 0;
  INT32 startResult = 0;  // what Start answers
  INT32 idleResult = 0;   // what Idle answers
  std::vector<UINT32> startWords;
  std::string pageUrl, contentUrl, name;
  std::vector<UINT8> contentBytes;
  std::vector<std::string> calls;
  std::vector<NpStandInBlock> blocks;

  void Clear() { *this = NpStandInRecord{}; }
};

typedef NpStandInRecord* (*NpStandInRecordFn)();
