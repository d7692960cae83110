// libFuzzer target for breakpoint conditions: the input's text (up to its
// first zero byte) is read with SetText, every expression's parts are
// asked for, it is read again with Parse, and the condition is evaluated
// against a frame of the words that follow the zero. The symbol tables are
// the probe script's (tests/support/ProbeScript.h), compiled once; the
// context is one of its scopes or a word of the input, and the frame's
// object is either an input word or a Probe object whose fields are
// overwritten by input words for the evaluation (and restored after it).
// Every read of the frame and what it points at is probed: nothing may
// fault. Parse keeps exactly the expressions SetText read without error,
// and every error is one of the seven texts.
//
// Engine code runs on a low stack: one platform::LowThread runs every input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/LowMemory.h"
#include "rarir/ConditionEvaluator.h"
#include "rarir/ConditionParser.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/ProbeScript.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define CONDITION_FUZZ_LSAN 1
#endif
#endif

namespace {

constexpr UINT32 kFrameWords = 64;

void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "condition_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

struct ConditionFuzzWorld {
  ProbeScript probe;
  spHandle* object = nullptr;
  UINT32 objectBytes = 0;
  std::vector<SymTok> contexts;
  UINT32* frame = nullptr;
};

ConditionFuzzWorld& World() {
  static ConditionFuzzWorld* w = [] {
    auto* made = new ConditionFuzzWorld;
    if (!made->probe.ok()) {
      std::fprintf(stderr, "condition_fuzz: the probe did not compile: %s\n", made->probe.Messages().c_str());
      std::abort();
    }
    made->object = made->probe.NewObject("Probe");
    Check(made->object != nullptr);
    made->objectBytes = made->probe.Code("Probe")->instanceSize;
    const SymTok cls = made->probe.Class("Probe");
    const SymTok run = made->probe.Method(cls, "Run");
    const auto* method = static_cast<SymMethod*>(made->probe.Record(run));
    made->contexts = {made->probe.InnerBlock("Probe"), method->locals, method->args, run, cls};
    made->frame = static_cast<UINT32*>(platform::LowAlloc(kFrameWords * 4));
    Check(made->frame != nullptr);
#ifdef CONDITION_FUZZ_LSAN
    // The probe's classes, which live for the run, keep native records (the
    // facts of their proved code) that only engine memory points at: the
    // leak checker scans the low heap region for pointers, as it scans
    // globals.
    __lsan_register_root_region(reinterpret_cast<void*>(platform::lowmap::heapBase.load()),
                                platform::kHeapRegionBytes);
#endif
    return made;
  }();
  return *w;
}

bool IsErrorText(const std::string& e) {
  for (const CHAR* text :
       {kConditionWrongColon, kConditionNoLetter, kConditionNoVariable, kConditionNoBracket,
        kConditionBadOperator, kConditionNoStringEnd, kConditionNoStringStart})
    if (e == text) return true;
  return false;
}

void RunOne(const uint8_t* data, size_t size) {
  ConditionFuzzWorld& w = World();
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const std::string text(reinterpret_cast<const char*>(data), zero ? zero - data : size);
  const uint8_t* words = zero ? zero + 1 : data + size;
  const size_t wordBytes = data + size - words;

  // Every expression with its parts; Parse keeps the error-free ones.
  ConditionParser parser;
  parser.SetText(text.c_str());
  size_t clean = 0;
  for (ConditionExpression* e = parser.First(); e; e = parser.Next(e)) {
    const std::string error = parser.GetError();
    Check(error == "<No Error>" || IsErrorText(error));
    clean += e->error.empty() && e->valid;
    parser.GetInstance();
    parser.GetVariable();
    for (size_t n = 0; !parser.GetNextMember().empty(); ++n) Check(n < e->path.size());
    parser.GetOperator();
    parser.GetValue();
    parser.GetIndex();
    parser.CompareInt(0);
    parser.CompareFloat(0.5f);
    parser.CompareString("a");
  }
  ConditionParser kept;
  kept.Parse(text.c_str());
  Check(kept.Count() == clean);
  for (ConditionExpression* e = kept.First(); e; e = kept.Next(e)) Check(e->error.empty() && e->valid);

  // The frame: the input's words after the zero, the rest 0.
  std::memset(w.frame, 0, kFrameWords * 4);
  std::memcpy(w.frame, words, wordBytes < kFrameWords * 4 ? wordBytes : kFrameWords * 4);
  const UINT32 choice = wordBytes ? words[0] : 0;
  const SymTok context = choice < w.contexts.size() * 2 ? w.contexts[choice % w.contexts.size()] : w.frame[1];

  // Half the inputs run on the Probe object with their words over its fields.
  std::vector<UINT8> saved;
  UINT8* fields = reinterpret_cast<UINT8*>(w.object) + 4;
  const UINT32 fieldBytes = w.objectBytes - 4;
  if (choice & 1) {
    saved.assign(fields, fields + fieldBytes);
    for (UINT32 i = 0; i < fieldBytes; ++i) fields[i] = wordBytes ? words[i % wordBytes] : 0;
    w.frame[0] = static_cast<UINT32>(reinterpret_cast<uintptr_t>(w.object));
  }
  const ConditionEvaluator evaluator(w.probe.System(), nullptr, w.probe.Local(), context, w.frame);
  const bool holds = evaluator.Evaluate(text.c_str());
  if (kept.Count() == 0) Check(!holds);
  if (!saved.empty()) std::memcpy(fields, saved.data(), fieldBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Runner().Run([&] {
    const INT32 code = RaisedCode([&] { RunOne(data, size); });
    if (code != exErrNone) {
      std::fprintf(stderr, "condition_fuzz: error %d raised\n", code);
      std::abort();
    }
  });
  return 0;
}
