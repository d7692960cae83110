// No argument record goes unchecked. Every native slot a script reaches
// through the machine's call path is walked, and each structure an argument
// points at is looked up in the engine's compiled declarations: one that
// holds a pointer (or a callback handle) must be checked as an argument
// record (spArgDecls.h), since the operation follows what a script wrote
// there. The records of the types found first have hostile rows here.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spSlots.h"
#include "core/objects/Object.h"
#include "core/objects/uArray.h"
#include "core/render/rnPolyList.h"
#include "core/render/rnRender.h"
#include "core/scene/behaviors/BeState.h"
#include "core/sound/Phoneme.h"
#include "core/text/scKeywords.h"
#include "platform/LowMemory.h"
#include "script/LoadTypeSymbols.h"
#include "script/ScriptSvc.h"
#include "script/TypeModel.h"
#include "script/scMachine.h"
#include "support/RecordingRenderDevice.h"
#include "support/ScriptCallAs.h"
#include "support/ScriptTestClass.h"
#include "support/TestHost.h"

namespace argrecordlist_test {

// Structures with pointer fields that every operation taking them only
// writes (out records): nothing a script put there is followed. None so far.
const std::set<std::string> kOutRecords = {};

// Structures with pointer fields that every operation taking them proves
// itself, 0 included, so they are no argument records (which are never 0):
//   KeywordVal  read only through the keyword functions, which take a
//               record only as a live 'Str ' block of the host's heap with
//               every pair and text inside it (KvalOpen, else 17); a null
//               list finds nothing. BeState.SetCommand checks it first.
const std::set<std::string> kSelfChecked = {"KeywordVal"};

// Structures that a service a script calls (whose words the machine leaves
// to it) proves in each operation that takes one, with the record's own
// check: the physics service's rays, hit array handles and forces
// (phys::ScriptRecordPasses, else 17).
const std::set<std::string> kServiceChecked = {"RayHitRec", "ptr32<uArray>", "mdPhysicsParms"};

// The slots scInvokeMethod offers on the host and on a class descriptor.
constexpr UINT32 kHostSlots = 9;
constexpr UINT32 kClassInterfaceSlots = 12;

// What a declared structure holds that native code follows.
struct Holds {
  bool known = false;    // the declarations define the structure
  std::string pointers;  // its pointer fields and callback handles, by path; empty: none
};

class Declarations {
 public:
  explicit Declarations(TypeModel* model) : model_(model) {}

  // The structure of the name, as the declarations define it.
  Holds Of(const char* name) {
    Holds h;
    if (std::strncmp(name, "ptr32<", 6) == 0) {  // a word that holds a pointer
      h.known = true;
      h.pointers = "the pointer";
      return h;
    }
    const SymTok compound = Struct(name);
    if (!compound) return h;
    h.known = true;
    Fields(compound, "", &h.pointers, 0);
    return h;
  }
  // The Struct record of the name, when the declarations define one with fields.
  SymTok Struct(const char* name) {
    const SymTok type = model_->FindTypeByName(name);
    if (!type || model_->GetBaseType(type) != symSTRUCT) return 0;
    const SymTok compound = model_->GetCompoundSymbol(type);
    return compound && model_->GetFirstChild(compound) ? compound : 0;
  }

 private:
  void Add(std::string* out, const std::string& what) { *out += (out->empty() ? "" : ", ") + what; }
  void Fields(SymTok compound, const std::string& prefix, std::string* out, int depth) {
    if (depth > 8) return;
    for (SymTok f = model_->GetFirstChild(compound); f; f = model_->GetNextSibling(f)) {
      if (model_->GetTag(f) != scTagField) continue;
      Field(model_->GetDeclaredType(f), prefix + model_->NameText(model_->GetSymbol(f)->name), out, depth);
    }
  }
  void Field(SymTok type, const std::string& path, std::string* out, int depth) {
    // A callback handle is a word by type and a function to call by use.
    for (SymTok t = type; t && model_->GetTag(t) == scTagTypedef;
         t = model_->As<SymField>(t, scTagTypedef)->type) {
      if (std::strcmp(model_->NameText(model_->GetSymbol(t)->name), "spCallbackHandle") == 0) {
        Add(out, path + " (callback)");
        return;
      }
    }
    switch (model_->GetBaseType(type)) {
      case symPOINTER:
        Add(out, path);
        break;
      case symARRAY:
        Field(model_->GetElementType(type), path + "[]", out, depth + 1);
        break;
      case symSTRUCT:
        Fields(model_->GetCompoundSymbol(type), path + ".", out, depth + 1);
        break;
      default:
        break;
    }
  }

  TypeModel* model_;
};

// The method table of a record: its first word.
const void* TableOf(const void* record) {
  return FromLowWord<const void>(*static_cast<const UINT32*>(record));
}

// A method table a script reaches, the slots it reaches of it, and whether
// the gate checks the words (a service a script sees proves them itself).
struct Table {
  std::string what;
  const void* table;
  UINT32 slots;
  bool gated;
};

// What the walk found of one structure type.
struct Finding {
  std::string problem;
  std::set<std::string> places;  // "table.slot"
};

TEST(ArgRecordList, EveryStructureWithPointersIsAnArgumentRecord) {
  ScriptMachineHost h;
  spInstance* host = h.host();
  ASSERT_TRUE(LoadTypeSymbols(host->pool));
  TypeModel* model = TypeModel::Create(host->pool, scLocSystem, nullptr);
  ASSERT_NE(model, nullptr);
  Declarations declarations(model);

  // The host, the classes' descriptors and objects, and the services a
  // script can call: those whose block carries their slot count as its tag
  // (the script modules, physics). Other services are plain blocks to the
  // machine, which refuses them as targets.
  std::vector<Table> tables = {{"spInstance", TableOf(host), kHostSlots, true}};
  for (INT32 i = 0; i < spSvcMAX; ++i) {
    void* svc = host->GetService(i);
    if (!svc || !InHeapSegments(svc) || !(BlockHeader(svc)->flags & mmfTagReplaced)) continue;
    tables.push_back({"service " + std::to_string(i), TableOf(svc), BlockHeader(svc)->tag, false});
  }
  spClassTable* classes = h.classes();
  for (INT32 i = 1; i < classes->count; ++i) {
    spClass* cls = classes->elems.get()[i].get();
    if (!cls) continue;
    const std::string name = cls->className.get();
    tables.push_back({name + " (descriptor)", cls->vtbl.get(), kClassInterfaceSlots, true});
    if (cls->MethodTable())
      tables.push_back({name, cls->MethodTable(), static_cast<UINT32>(cls->numMethods), true});
  }

  std::map<std::string, Finding> findings;
  UINT32 structures = 0;
  std::set<std::string> records;
  for (const Table& t : tables) {
    UINT32 count = 0;
    const spSlotInfo* infos = MethodTableInfos(t.table, &count);
    for (UINT32 slot = 0; slot < count && slot < t.slots; ++slot) {
      const spSlotInfo& info = infos[slot];
      if (!info.adapter || !info.plan) continue;
      const std::string place = t.what + "." + (info.name ? info.name : std::to_string(slot));
      for (UINT32 k = 0; k < info.plan->count; ++k) {
        const spArgCheck& c = info.plan->checks[k];
        if (!c.name) continue;
        const bool structure = c.kind == sakWrite || c.kind == sakRead || c.kind == sakArgRecord;
        // A structure the slot's header left incomplete is checked as an
        // engine record with a method table, which no such structure is.
        if (c.kind == sakNamed && declarations.Struct(c.name)) {
          Finding& f = findings[c.name];
          f.problem = "is incomplete where the slot list is made: checked as an engine record, not as itself";
          f.places.insert(place);
          continue;
        }
        if (!structure) continue;
        ++structures;
        if (info.plan->gate) continue;  // the slot's own check proves its words
        if (c.kind == sakArgRecord && t.gated) {
          records.insert(c.name);
          continue;
        }
        const Holds holds = declarations.Of(c.name);
        std::string problem;
        if (!holds.known)
          problem = "is a structure the declarations do not define";
        else if (holds.pointers.empty() || kOutRecords.count(c.name) || kSelfChecked.count(c.name))
          continue;
        else if (!t.gated && kServiceChecked.count(c.name))
          continue;
        else if (!t.gated)
          problem = "holds " + holds.pointers +
                    ", and the service's slots are not gated: its operations must prove it";
        else
          problem = "holds " + holds.pointers + " and is not checked as an argument record";
        Finding& f = findings[c.name];
        f.problem = problem;
        f.places.insert(place);
      }
    }
  }
  for (const auto& [type, f] : findings) {
    std::string where;
    size_t shown = 0;
    for (const std::string& p : f.places) {
      if (shown++ == 6) {
        where += " and " + std::to_string(f.places.size() - 6) + " more";
        break;
      }
      where += (shown > 1 ? ", " : "") + p;
    }
    ADD_FAILURE() << type << " " << f.problem << " (" << where << ")";
  }
  EXPECT_GT(structures, 100u);
  EXPECT_TRUE(records.count("CopyArgs") && records.count("ReadStreamArgs"));
  model->Release();
}

// --- The records of the types the walk found first --------------------------

constexpr UINT32 kForged = 0x41414140u;

struct Outcome {
  scStatus status;  // scFailed: the gate refused (the machine stops the script with 17)
  INT32 raised;     // an error the operation raised
  UINT32 value;
};

struct RecordHost : ScriptMachineHost {
  spHandle* Make(const char* className) {
    spClassTable* t = classes();
    spHandle* object = New(t->Ops()->FindClassByName(t, className));
    EXPECT_NE(object, nullptr) << className;
    return object;
  }
  UINT8* Block(UINT32 size) {
    auto* b = static_cast<UINT8*>(pool()->vtbl->Alloc(pool(), size, FourCC("Mem ")));
    std::memset(b, 0, size);
    return b;
  }
  // The slot of object's table by name, called as a running script calls it.
  Outcome Call(void* object, const char* name, std::vector<UINT32> args) {
    UINT32 count = 0;
    const spSlotInfo* infos = MethodTableInfos(TableOf(object), &count);
    UINT32 slot = 0;
    while (slot < count && !(infos[slot].name && std::strcmp(infos[slot].name, name) == 0)) ++slot;
    if (slot == count) {
      ADD_FAILURE() << "no slot " << name;
      return {scFailed, 0, 0};
    }
    args.resize(infos[slot].argWords + 1u, 0u);
    scCallRecord record{};
    record.argCount = infos[slot].argWords;
    record.kind = infos[slot].resultKind;
    Outcome out{scDone, 0, 0};
    const ScriptCallOutcome call =
        CallAsScript(host(), LowWord(object), args.data(), record.argCount, &record, slot);
    out.status = call.status;
    out.raised = call.raised;
    out.value = record.value;
    return out;
  }
};

// A stream delivery the readers parse (Sound's hands data and count to the
// sound service, which reads them; the stream it follows): forged or missing
// bytes, a negative count or a stream that is none are refused; bytes a
// script may read, a seek, and the engine's own delivery (a record and
// window in low memory outside any block, the record lent as an override
// receives it) pass.
TEST(ArgRecordList, ReadStreamArgsRefusesHostileDeliveries) {
  RecordHost h;
  spHandle* sound = h.Make("Sound");
  spHandle* array = h.Make("uArray");
  UINT8* bytes = h.Block(64);
  ASSERT_TRUE(sound && array && bytes);
  struct Row {
    const char* what;
    UINT32 data;
    INT32 count;
    UINT32 stream;
    BOOL seek;
    bool passes;
  };
  const Row rows[] = {
      {"forged bytes", kForged, 64, 0, FALSE, false},
      {"no bytes but a count", 0, 64, 0, FALSE, false},
      {"a negative count", LowWord(bytes), -1, 0, FALSE, false},
      {"a forged stream", LowWord(bytes), 16, kForged, FALSE, false},
      {"an array for the stream", LowWord(bytes), 16, LowWord(array), FALSE, false},
      {"bytes of a block", LowWord(bytes), 16, 0, FALSE, true},
      {"a seek", 0, 0, 0, TRUE, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto* args = reinterpret_cast<ReadStreamArgs*>(h.Block(sizeof(ReadStreamArgs)));
    args->size = sizeof(ReadStreamArgs);
    args->data = FromLowWord<const UINT8>(row.data);
    args->count = row.count;
    args->stream = FromLowWord<InetStream>(row.stream);
    args->first = TRUE;
    args->seek = row.seek;
    const Outcome r = h.Call(sound, "ReadStream", {LowWord(args)});
    EXPECT_EQ(r.status, row.passes ? scDone : scFailed);
    EXPECT_EQ(r.raised, exErrNone);
  }
  // The engine's own delivery, as a script override hands it on.
  auto* window = static_cast<UINT8*>(platform::LowAlloc(256));
  auto* own = static_cast<ReadStreamArgs*>(platform::LowAlloc(sizeof(ReadStreamArgs)));
  own->size = sizeof(ReadStreamArgs);
  own->data = window;
  own->count = 256;
  own->first = TRUE;
  {
    platform::ScriptLoan lent(own, sizeof(ReadStreamArgs));
    const Outcome r = h.Call(h.Make("Object"), "ReadStream", {LowWord(own)});
    EXPECT_EQ(r.status, scDone);
    EXPECT_EQ(r.value, 256u);  // Object's: the whole span taken
  }
  platform::LowFree(own);
  platform::LowFree(window);
}

// A stream block's file is an engine stream: none, forged, a plain block or
// an object of another class is refused; a memory stream passes.
TEST(ArgRecordList, WriteStreamArgsNamesAStream) {
  RecordHost h;
  spHandle* sound = h.Make("Sound");
  spHandle* array = h.Make("uArray");
  fiSys* fi = h.host()->GetFiSys();
  fiFile* stream = fi->Ops()->OpenMemoryStream(fi, 0, 0, fiModeReadWrite);
  ASSERT_TRUE(sound && array && stream);
  const std::pair<const char*, UINT32> files[] = {{"none", 0},
                                                  {"forged", kForged},
                                                  {"a plain block", LowWord(h.Block(64))},
                                                  {"an array", LowWord(array)},
                                                  {"a memory stream", LowWord(stream)}};
  for (const auto& [what, file] : files) {
    SCOPED_TRACE(what);
    auto* args = reinterpret_cast<WriteStreamArgs*>(h.Block(sizeof(WriteStreamArgs)));
    args->size = sizeof(WriteStreamArgs);
    args->duration = 1.0f;
    args->file = FromLowWord<fiFile>(file);
    EXPECT_EQ(h.Call(sound, "WriteStream", {LowWord(args)}).status,
              file == LowWord(stream) ? scDone : scFailed);
  }
  stream->vtbl->Release(stream);
}

// A preload request: PreloadEx copies it whole and reads its URL; the
// player reads the second caller's word as post data and calls the third as
// a routine. Words the loader fills, forged texts and a routine are refused;
// the engine's own request (LoadChunk's: all none but the mode) passes.
TEST(ArgRecordList, PreloadRequestHoldsNoLoaderWords) {
  RecordHost h;
  spHandle* package = h.Make("Package");
  UINT8* text = h.Block(16);
  std::memcpy(text, "a.kep", 6);
  ASSERT_TRUE(package && text);
  struct Row {
    const char* what;
    void (*fill)(oftPreloadRec* r, UINT32 word);
    UINT32 word;
    bool passes;
  };
  const Row rows[] = {
      {"a forged URL", [](oftPreloadRec* r, UINT32 w) { r->url = FromLowWord<CHAR>(w); }, kForged, false},
      {"forged post data", [](oftPreloadRec* r, UINT32 w) { r->reserved[1] = w; }, kForged, false},
      {"a completion routine", [](oftPreloadRec* r, UINT32 w) { r->reserved[2] = w; }, 1, false},
      {"a buffer", [](oftPreloadRec* r, UINT32 w) { r->buffer = FromLowWord<void>(w); }, LowWord(text),
       false},
      {"a stream", [](oftPreloadRec* r, UINT32 w) { r->stream = FromLowWord<fiFile>(w); }, LowWord(text),
       false},
      {"a queue link", [](oftPreloadRec* r, UINT32 w) { r->next = FromLowWord<fiRequest>(w); }, LowWord(text),
       false},
      {"a pool", [](oftPreloadRec* r, UINT32 w) { r->pool = FromLowWord<Pool>(w); }, LowWord(text), false},
      {"the package's own chunk", [](oftPreloadRec*, UINT32) {}, 0, true},
      {"a URL", [](oftPreloadRec* r, UINT32 w) { r->url = FromLowWord<CHAR>(w); }, LowWord(text), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto* r = reinterpret_cast<oftPreloadRec*>(h.Block(sizeof(oftPreloadRec)));
    r->mode = kPreloadAtOnce;
    row.fill(r, row.word);
    EXPECT_EQ(h.Call(package, "PreloadEx", {LowWord(r)}).status, row.passes ? scDone : scFailed);
  }
}

// Distance compares the parameters' name with each entry's: a forged name
// or one that does not end is refused; the name Find wrote passes.
TEST(ArgRecordList, PhonemeParmsNameIsAText) {
  RecordHost h;
  auto* phoneme = reinterpret_cast<Phoneme*>(h.Make("Phoneme"));
  ASSERT_TRUE(phoneme && phoneme->phonemes);
  PhonemeData entry{};
  std::memcpy(entry.name, "aa", 3);
  phoneme->phonemes = phoneme->phonemes->Ops()->AddElems(phoneme->phonemes, &entry, 1, nullptr);
  UINT8* unended = h.Block(16);
  std::memset(unended, 'a', 16);
  auto* parms = reinterpret_cast<PhonemeParms*>(h.Block(sizeof(PhonemeParms)));
  parms->size = sizeof(PhonemeParms);
  for (const UINT32 name : {kForged, LowWord(unended)}) {
    parms->name = FromLowWord<const CHAR>(name);
    EXPECT_EQ(h.Call(phoneme, "Distance", {LowWord(parms)}).status, scFailed) << name;
  }
  parms->name = nullptr;
  const Outcome found = h.Call(phoneme, "Find", {LowWord(parms)});
  EXPECT_EQ(found.status, scDone);
  EXPECT_EQ(found.value, 1u);
  ASSERT_NE(parms->name.get(), nullptr);
  const Outcome distance = h.Call(phoneme, "Distance", {LowWord(parms)});
  EXPECT_EQ(distance.status, scDone);
  EXPECT_EQ(distance.value, 1u);
}

// A state's command list is reached through its block's header: a word
// inside a block (no keyword record) raises 17 and leaves the state without
// a list; a parsed record is kept with a reference of the state's.
TEST(ArgRecordList, StateCommandIsAKeywordRecord) {
  RecordHost h;
  auto* state = reinterpret_cast<BeState*>(h.Make("BeState"));
  UINT8* block = h.Block(64);
  ASSERT_TRUE(state && block);
  const Outcome inside = h.Call(state, "SetCommand", {LowWord(block + 16)});
  EXPECT_EQ(inside.raised, exErrBadAddress);
  EXPECT_EQ(state->commandParms.get(), nullptr);
  EXPECT_EQ(BlockHeader(block)->refCount, 1u);
  KeywordVal* list = KvalParse(h.pool(), "play speed=2");
  ASSERT_NE(list, nullptr);
  const Outcome parsed = h.Call(state, "SetCommand", {LowWord(list)});
  EXPECT_EQ(parsed.status, scDone);
  EXPECT_EQ(parsed.raised, exErrNone);
  EXPECT_EQ(state->commandParms.get(), list);
  EXPECT_EQ(BlockHeader(list)->refCount, 2u);
}

// A material hands its poly list to the device, which reads and writes its
// size bytes and follows its arrays and maps: forged or foreign arrays and
// maps, device words already set, or a size the list's memory does not hold
// are refused before the device sees the list; a list the device handed
// out, and a script's own list that holds its size, reach it.
TEST(ArgRecordList, PolyListHoldsWhatTheDeviceFollows) {
  RecordHost h;
  RecordingRenderDevice rec(h.host());
  spHandle* material = h.Make("Material");
  spHandle* array = h.Make("uArray");
  spHandle* object = h.Make("Object");
  ASSERT_TRUE(material && array && object);
  struct Row {
    const char* what;
    void (*fill)(rnPolyList* list, UINT32 word);
    UINT32 word;
    bool passes;
  };
  const UINT32 plain = LowWord(h.Block(64));
  const Row rows[] = {
      {"forged triangles", [](rnPolyList* l, UINT32 w) { l->triangles = FromLowWord<uArray>(w); }, kForged,
       false},
      {"a block for the triangles", [](rnPolyList* l, UINT32 w) { l->triangles = FromLowWord<uArray>(w); },
       plain, false},
      {"an object for the light map", [](rnPolyList* l, UINT32 w) { l->map1 = FromLowWord<rnTexMap>(w); },
       LowWord(object), false},
      {"positions already placed", [](rnPolyList* l, UINT32 w) { l->positionPtr = FromLowWord<REAL>(w); },
       plain, false},
      {"a size past its block", [](rnPolyList* l, UINT32 w) { l->size = w; }, 0x100000u, false},
      {"a size below the header", [](rnPolyList* l, UINT32 w) { l->size = w; }, 8, false},
      {"its own list", [](rnPolyList* l, UINT32 w) { l->triangles = FromLowWord<uArray>(w); }, LowWord(array),
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    rec.ClearLog();
    auto* list = reinterpret_cast<rnPolyList*>(h.Block(256));
    list->size = 256;
    row.fill(list, row.word);
    const Outcome r = h.Call(material, "RenderPolyList", {0, LowWord(list), LowWord(rec.device())});
    EXPECT_EQ(r.status, row.passes ? scDone : scFailed);
    EXPECT_EQ(rec.Texts("RenderPolyList").size(), row.passes ? 1u : 0u);
  }
  // A list the device handed out, as a script override of RenderPolyList
  // hands it on.
  rec.ClearLog();
  const UINT32 offset = rec.ops()->AllocPolylist(rec.device(), 1, 3, 0);
  auto* own = reinterpret_cast<rnPolyList*>(rec.ops()->GetObjPtr(rec.device(), offset));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(h.Call(material, "RenderPolyList", {0, LowWord(own), LowWord(rec.device())}).status, scDone);
  EXPECT_EQ(rec.Texts("RenderPolyList").size(), 1u);
}

}  // namespace argrecordlist_test
