// The start block a benchmark starts the core with: a page at
// http://example.test/page/index.html whose content "main.kwc" is a file of
// the run, shown in a view of the given size. The block's texts are copies
// in low memory, as a host's are; they last for the process.
#pragma once

#include <cstring>
#include <string>

#include "platform/LowMemory.h"
#include "player/CoreBlocks.h"

inline const CHAR* CoreBenchText(const std::string& text) {
  auto* p = static_cast<CHAR*>(platform::LowAlloc(text.size() + 1));
  std::memcpy(p, text.c_str(), text.size() + 1);
  return p;
}

inline CoreStartBlock CoreBenchStartBlock(const std::string& contentFile, INT32 width, INT32 height) {
  CoreStartBlock b{};
  b.size = 80;
  b.right = width;
  b.bottom = height;
  b.pageUrl = CoreBenchText("http://example.test/page/index.html");
  b.contentUrl = CoreBenchText("main.kwc");
  b.contentFile = CoreBenchText(contentFile);
  return b;
}
