// A stand-in for the internet stream until its reader exists: a real
// InetStream-shaped object (156 bytes, class "InetStream" under spHandle,
// the stream's full method table) whose Abort, Pause, Resume and
// GetStreamTime count their calls per stream; GetStreamTime answers the
// time set in the stream's record. The other operations answer as the
// authoring configuration does.
#pragma once

#include <map>

#include "core/kernel/spClass.h"
#include "core/net/InetStream.h"

struct TestInetStreamCalls {
  INT32 abort = 0;
  INT32 pause = 0;
  INT32 resume = 0;
  INT32 getStreamTime = 0;
  REAL streamTime = 0.0f;  // what GetStreamTime answers
};

// The calls made on each stream (cleared by TestInetStreamReset).
inline std::map<const InetStream*, TestInetStreamCalls>& TestInetStreamLog() {
  static std::map<const InetStream*, TestInetStreamCalls> log;
  return log;
}
inline TestInetStreamCalls& TestInetStreamCallsOf(const InetStream* s) { return TestInetStreamLog()[s]; }
inline void TestInetStreamReset() { TestInetStreamLog().clear(); }

inline const InetStreamMethods* TestInetStreamMethods() {
  static const InetStreamMethods* table = [] {
    InetStreamMethods t{};
    static_cast<spHandleMethods&>(t) = *spHandle::Methods();
    t.WriteReady = [](InetStream*) -> INT32 { return 10240; };
    t.OnPreloadData = [](InetStream*, INT32, IShellStream*, BOOL, BOOL) -> BOOL { return FALSE; };
    t.Request = [](InetStream* s, INT32) { s->stalled = TRUE; };
    t.ReadSlice = [](InetStream*) -> BOOL { return TRUE; };
    t.StreamFailed = [](InetStream*) -> BOOL { return FALSE; };
    t.DoCallback = [](InetStream*, BOOL) {};
    t.IsEmpty = [](InetStream*) -> BOOL { return TRUE; };
    t.GetStreamTime = [](InetStream* s) -> REAL {
      TestInetStreamCalls& c = TestInetStreamCallsOf(s);
      ++c.getStreamTime;
      return c.streamTime;
    };
    t.SetSound = [](InetStream* s, Sound* snd, REAL startTime) {
      if (snd) s->curSoundStart = startTime;
      s->curSound = snd;
    };
    t.Abort = [](InetStream* s) {
      ++TestInetStreamCallsOf(s).abort;
      s->abort = TRUE;
      s->stalled = TRUE;
    };
    t.SetURL = [](InetStream*, const CHAR*) {};
    t.Pause = [](InetStream* s) { ++TestInetStreamCallsOf(s).pause; };
    t.Resume = [](InetStream* s) { ++TestInetStreamCallsOf(s).resume; };
    t.OnSeek = [](InetStream*, INT32) {};
    t.IsLinearStream = [](InetStream*) -> BOOL { return FALSE; };
    return MakeStaticTable(t);
  }();
  return table;
}

// The test stream's class, built once; not registered in any class table.
inline spClass* TestInetStreamClass() {
  static spClass* cls = [] {
    spClass* c = spClass::Create(TestInetStreamMethods(), "InetStream", "spHandle", sizeof(InetStream),
                                 &CLSID_InetStream);
    c->superClass = spHandleClass();
    return c;
  }();
  return cls;
}

// A new stream in pool with one reference; pull as given.
inline InetStream* NewTestInetStream(Pool* pool, BOOL pull) {
  spClass* cls = TestInetStreamClass();
  auto* s = static_cast<InetStream*>(cls->vtbl->New(cls, pool));
  if (s) s->pull = pull;
  return s;
}
