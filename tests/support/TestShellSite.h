// Test doubles of the shell side of the core's host conventions: a recording
// IShellSite (every slot recorded; version and kind settable; folders in a
// temporary folder; the optional IHostErrorSink, IHostMenu, the clock
// IShellTime, the allocator IShellAllocator and the request IShellRequest
// answered when a test turns them on) and a byte-source IShellStream. Both live in low
// memory, as a host's objects do. Until the shell object exists, these are
// the host site the core tests run against.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "player/CoreBlocks.h"
#include "shell/HostInterfaces.h"
#include "shell/ShellSite.h"
#include "shell/ShellStream.h"

struct TestShellSite;
struct TestSinkFace : IHostErrorSink {
  TestShellSite* owner = nullptr;
};
struct TestMenuFace : IHostMenu {
  TestShellSite* owner = nullptr;
};

struct TestClockFace : IShellTime {
  TestShellSite* owner = nullptr;
};
struct TestAllocatorFace : IShellAllocator {
  TestShellSite* owner = nullptr;
};
struct TestRequestFace : IShellRequest {
  TestShellSite* owner = nullptr;
};

// One record IShellRequest received: "Request" or "Post", with its words
// and texts copied.
struct TestShellRecord {
  std::string kind;
  INT32 size = 0;
  INT32 flags = 0;
  std::string url;
  std::string body;  // Post only
  INT32 bodyLength = 0;
  UINT32 stream = 0;  // the request object's word
};

struct TestShellSite : IShellSite {
  TestSinkFace sinkFace;            // answered only when answerErrorSink is set
  TestMenuFace menuFace;            // answered only when answerMenu is set
  TestClockFace clockFace;          // answered only when answerClock is set
  TestAllocatorFace allocatorFace;  // answered only when answerAllocator is set
  TestRequestFace requestFace;      // answered only when answerRequest is set
  bool answerRequest = false;
  INT32 requestCaps = 3;                 // the capability flags IShellRequest answers
  INT32 recordAnswer = 1;                // what its Request and Post answer
  std::vector<TestShellRecord> records;  // what it received
  bool answerClock = false;
  bool answerAllocator = false;
  UINT32 clockMs = 0;          // what the clock answers
  bool allocateHigh = false;   // the allocator's next block lies above 2 GiB
  std::set<void*> liveBlocks;  // the allocator's blocks not yet freed
  INT32 allocations = 0;
  INT32 highBlocks = 0;  // blocks handed out above 2 GiB
  INT32 refCount = 1;
  INT32 version = 4;
  INT32 kind = 1;
  bool answerErrorSink = false;
  bool answerMenu = false;
  std::string sharedFolder;  // with its trailing separator, as the shells give it
  std::string userFolder;
  std::vector<std::string> calls;   // every slot called, by name
  std::vector<std::string> events;  // FireEvent texts
  std::vector<std::string> errors;  // "code text" from the error sink
  std::vector<std::string> menu;    // "Begin", "Item n text", "Show"
  std::vector<std::string> status;
  std::vector<std::string> navigations;  // "url|target"
  INT32 frameRate = 0;                   // GetFrameRate's answer
  BOOL setFrameRateAnswer = TRUE;        // SetFrameRate's answer
  std::vector<INT32> frameRates;         // SetFrameRate's rates, in order
  std::vector<UINT32> requested;         // the request object (stream) word of each RequestUrl
  INT32 requestAnswer = 1;               // what RequestUrl answers
  BOOL grantDownload = FALSE;            // AskDownloadPermission's answer
  std::string downloadBase;              // GetDownloadBase's text; empty: none

  // A copy of text (or bytes) in low memory, as a host's block words need;
  // freed with the site.
  const CHAR* Text(const char* text);
  const UINT8* Bytes(const void* bytes, size_t size);
  // A whole (80-byte) start block on this site: the page
  // "http://example.test/page/index.html", the content file and its URL, a
  // frame of right x bottom pixels; every other word 0.
  CoreStartBlock StartBlock(const char* contentFile, const char* contentUrl = "main.kwc", INT32 right = 320,
                            INT32 bottom = 240) {
    CoreStartBlock b{};
    b.size = 80;
    b.site = this;
    b.right = right;
    b.bottom = bottom;
    b.pageUrl = Text("http://example.test/page/index.html");
    b.contentFile = Text(contentFile);
    b.contentUrl = Text(contentUrl);
    return b;
  }
  std::vector<void*> lowCopies;

  // A site in low memory with its folders in a new temporary folder.
  static TestShellSite* Create();
  static void Destroy(TestShellSite* site);
  std::filesystem::path root;
};

// A reader over fixed bytes: Read hands out up to the asked count; Copy
// makes a second reader over the same bytes at the same position; Abort is
// recorded.
struct TestShellStream : IShellStream {
  INT32 refCount = 1;
  std::vector<UINT8> bytes;
  size_t position = 0;
  INT32 aborts = 0;
  INT32 copies = 0;
  INT32 copyAborts = 0;               // aborts of this reader's copies
  TestShellStream* origin = nullptr;  // of a copy: the reader copied (a reference held)

  static TestShellStream* Create(std::vector<UINT8> bytes);
};
