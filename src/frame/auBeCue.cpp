// The cue track unit: its table, the cue keys with the source texts they
// own, their file form, and the compiling of the cues: each cue's source
// wrapped as a method "CueN" and parsed from a registered text in memory,
// the methods added to the engine track's class for the semantic pass and
// generated into one nameless image, then taken out of the class again.
#include "frame/auBeCue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/kernel/Bytecode.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeCue.h"
#include "core/text/Scanner.h"
#include "core/text/trStruct.h"
#include "frame/auUnitOps.h"
#include "frame/frBuilderAccess.h"
#include "script/ParseTree.h"
#include "script/ScriptParser.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"

namespace {

// Blocks of the unit's pool that hold cue texts.
constexpr UINT32 kCueTextTag = FourCC("cuet");
// The method that runs cue i: its head, the cue's source, then its end.
constexpr const CHAR* kCueMethodHead = "void Cue%d(Geometry *geom, INT32 index, pVOID data) { ";
constexpr const CHAR* kCueMethodEnd = "};";
// Room for the head and the end around a cue's source.
constexpr UINT32 kCueMethodRoom = 128;
// The word before a key's text block.
constexpr const CHAR* kCueSourceWord = "Source";
constexpr INT32 kCueSourceWordChars = 16;
constexpr const CHAR* kCueCompileFault = "Unexpected exception %d raised while compiling %s\n";

BeCue* cueTrackOf(auBeKey* self) { return static_cast<auBeCue*>(self)->GetMdBeCue(); }

mdCueKey cueKeyAt(const void* key) {
  mdCueKey k;
  std::memcpy(&k, key, sizeof k);
  return k;
}

// A key has source when its text is not empty.
BOOL cueHasSource(const mdCueKey& k) { return k.source && k.source.get()[0] ? TRUE : FALSE; }

// A copy of text in a block of the pool; null for an empty text.
CHAR* cueNewText(Pool* pool, const CHAR* text) {
  if (!pool || !text || !text[0]) return nullptr;
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<CHAR*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(n), kCueTextTag));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

void cueFreeText(CHAR* text) {
  if (!text) return;
  Pool* pool = PoolOf(text);
  pool->vtbl->ReleaseBlock(pool, text);
}

strHandle cueAddName(Pool* pool, const CHAR* name) {
  strHandle h = 0;
  if (name && name[0])
    if (StrTable* table = StrTableOfPool(pool)) table->Ops()->Add(table, name, &h);
  return h;
}

// The text block a key's source is read into, given back unless a key
// takes it (a read that raises leaves nothing behind).
class CueReadBuffer {
 public:
  explicit CueReadBuffer(Pool* pool)
      : pool_(pool), text_(static_cast<CHAR*>(pool->vtbl->Alloc(pool, auCueSourceChars, kCueTextTag))) {
    if (text_) text_[0] = 0;
  }
  ~CueReadBuffer() {
    if (text_) pool_->vtbl->ReleaseBlock(pool_, text_);
  }
  CueReadBuffer(const CueReadBuffer&) = delete;
  CueReadBuffer& operator=(const CueReadBuffer&) = delete;

  CHAR* get() const { return text_; }
  // The block cut to its text and terminator, for a key to own; null (the
  // block given back) for an empty text.
  CHAR* Take() {
    CHAR* text = text_;
    text_ = nullptr;
    if (!text || !text[0]) {
      if (text) pool_->vtbl->ReleaseBlock(pool_, text);
      return nullptr;
    }
    const UINT32 used = static_cast<UINT32>(std::strlen(text) + 1);
    auto* cut = static_cast<CHAR*>(pool_->vtbl->ResizeBlock(pool_, text, used));
    return cut ? cut : text;
  }

 private:
  Pool* pool_;
  CHAR* text_;
};

// What one compile of a track makes; everything left is given back on
// every path, a raise that passes on included: the package scope closed
// (kept only on success), the parser's tree, the reader and the model
// freed, the cue texts unregistered and released, the main package's chunk
// given back.
struct CueCompile {
  blPackage* lentPackage = nullptr;
  Pool* mainPool = nullptr;
  TypeModel* model = nullptr;
  SourceReader* reader = nullptr;
  ParseTree* tree = nullptr;
  BOOL packageOpen = FALSE;
  BOOL keep = FALSE;
  // The text each cue's method is built in, registered once: every cue is
  // read under the same "#" name, so a track of any number of cues takes
  // one of the reader's 256 file numbers. A cue's parse has closed its
  // source before the next one is built.
  CHAR* text = nullptr;
  UINT32 textSize = 0;
  UINT32 textId = 0;
  // Every parse starts from the parser's initial state.
  ScriptParser parser{ScriptParser::kCompileDepth};

  CueCompile() = default;
  CueCompile(const CueCompile&) = delete;
  CueCompile& operator=(const CueCompile&) = delete;
  ~CueCompile() {
    if (packageOpen) model->EndPackage(keep);
    if (model && model->tree.get() == tree) model->tree = nullptr;
    if (tree) ParseTree::Delete(tree);
    if (reader) SourceReader::Delete(reader);  // closes every source
    if (model) model->Release();
    if (textId) Scanner::UnregisterText(textId);
    cueFreeText(text);
    if (lentPackage) FrameBuilderAccess().UnloadChunk(lentPackage);
  }

  // The text's block, of the longest source's length plus the method's
  // room, registered with the scanner.
  BOOL NewText(Pool* pool, UINT32 longest) {
    textSize = longest + kCueMethodRoom;
    text = static_cast<CHAR*>(pool->vtbl->Alloc(pool, textSize, kCueTextTag));
    if (!text) return FALSE;
    text[0] = 0;
    textId = Scanner::RegisterText(text);
    return textId ? TRUE : FALSE;
  }

  // Parses the method of cue i: TRUE when the parse took it whole, with
  // the method in *method.
  BOOL ParseCue(INT32 i, const CHAR* source, SymTok* method) {
    *method = 0;
    const INT32 head = std::snprintf(text, textSize, kCueMethodHead, i);
    if (head < 0) return FALSE;
    std::snprintf(text + head, textSize - static_cast<UINT32>(head), "%s%s", source, kCueMethodEnd);
    CHAR name[16];
    std::snprintf(name, sizeof name, "#%u", textId);
    reader->lastMethod = 0;
    if (!reader->OpenSource(name)) return FALSE;
    if (parser.ParseScript(reader) != 0 || reader->errorCount != 0) return FALSE;
    *method = reader->lastMethod;
    return *method ? TRUE : FALSE;
  }
};

// The type model the cues compile in: the unit's pool as the main
// package's scope when its package is the project's main one, else as a
// package's own scope over the main package, whose chunk is lent for the
// compile so that its script classes are known.
void cueOpenModel(auBeCue* self, CueCompile* c) {
  Pool* pool = PoolOf(self);
  BOOL isMain = FALSE;
  if (blDoc* doc = auObject::GetBlDoc(self)) {
    const frBuilderAccess& builder = FrameBuilderAccess();
    blPackage* main = builder.FindMainPackage(doc);
    isMain = main && main == auObject::GetBlPackage(self);
    if (main && !isMain) {
      c->lentPackage = main;
      c->mainPool = builder.LoadChunk(main);
    }
  }
  c->model = TypeModel::Create(pool, isMain ? scLocGlobal : scLocLocal, c->mainPool);
}

}  // namespace

// ---------------------------------------------------------------------------
// Table

const auBeCueMethods* auBeCue::CueOps() const { return auTableAtLeast(vtbl.get(), Methods()); }

const auBeCueMethods* auBeCue::Methods() {
  static const auBeCueMethods* table = [] {
    auBeCueMethods t{};
    static_cast<auBeKeyMethods&>(t) = *auBeKey::Methods();
    t.Read = Read;
    t.Copy = Copy;
    t.GetKeySize = GetKeySize;
    t.CopyKey = CopyKey;
    t.DisposeKey = DisposeKey;
    t.ReadKey = ReadKey;
    t.WriteKey = WriteKey;
    t.PasteKeys = PasteKeys;
    t.CompileKeys = CompileCues;
    t.UISetCue = UISetCue;
    return MakeStaticTable(t);
  }();
  return table;
}

BeCue* auBeCue::GetMdBeCue() const {
  spHandle* engine = itsMdObj;
  return engine && engine->IsAFast(BeCueClass()) ? static_cast<BeCue*>(engine) : nullptr;
}

BOOL auBeCue::CompileKeys(auBeCue* self) {
  auto op = GetAuUnitOps().CompileKeys;
  return op ? op(self) : FALSE;
}

BOOL auBeCue::IsCueUnit(const frObject* object) {
  return object ? IsKindNamed(object->GetClass(), "auBeCue") : FALSE;
}

// ---------------------------------------------------------------------------
// Replaced operations

INT32 auBeCue::Read(frObject* self, ReadArgs* args) {
  auBeKey::Read(self, args);
  auto* cue = static_cast<auBeCue*>(self);
  if (!cue->CueOps()->CompileKeys(cue)) exTHROW(exErrSyntax);
  return 0;
}

// The engine copy's keys are the original's bytes: each source is copied
// for the copy to own, so that neither track gives back the other's text.
spHandle* auBeCue::Copy(spHandle* self, CopyArgs* args) {
  auto* unit = static_cast<auBeCue*>(self);
  spHandle* made = auBehavior::Copy(self, args);
  auto* copy = static_cast<auBeCue*>(made);
  BeCue* track = copy ? copy->GetMdBeCue() : nullptr;
  if (!track || track == unit->GetMdBeCue() || !track->hKeys) return made;
  uArray* keys = track->hKeys;
  if (keys->elemSize != static_cast<INT32>(sizeof(mdCueKey))) return made;
  for (INT32 i = 0; i < keys->numElems; ++i) {
    auto* k = static_cast<mdCueKey*>(uArray::GetElemPtr(keys, i));
    k->source = cueNewText(PoolOf(copy), k->source);
  }
  return made;
}

INT32 auBeCue::GetKeySize(auBeKey*) { return static_cast<INT32>(sizeof(mdCueKey)); }

// The destination's pool takes the copy's source and name.
void auBeCue::CopyKey(auBeKey* self, INT32 index, void* key, auBeKey* dst) {
  self->KeyOps()->GetKey(self, index, key);
  mdCueKey k = cueKeyAt(key);
  Pool* to = PoolOf(dst ? dst : self);
  BeCue* from = cueTrackOf(self);
  BeKey* target = dst ? dst->GetMdBeKey() : nullptr;
  if (k.name && from && target && PoolOf(target) != PoolOf(from))
    k.name = CopyStringToPool(k.name, PoolOf(from), PoolOf(target));
  k.source = cueNewText(to, k.source);
  std::memcpy(key, &k, sizeof k);
}

void auBeCue::DisposeKey(auBeKey*, void* key) {
  if (!key) return;
  mdCueKey k = cueKeyAt(key);
  cueFreeText(k.source);
  k.source = nullptr;
  std::memcpy(key, &k, sizeof k);
}

void auBeCue::ReadKey(auBeKey* self, ReadArgs* args, void* key) {
  trStruct* in = args->theFile;
  BeCue* track = cueTrackOf(self);
  mdCueKey k{};
  CueReadBuffer source(PoolOf(self));
  if (!source.get()) return;
  in->vtbl->ExpectListBegin(in);
  in->vtbl->ReadReal(in, &k.t);
  INT32 flags = 0;
  in->vtbl->ReadInt(in, &flags, FALSE);
  k.flags = static_cast<UINT32>(flags);
  CHAR name[auCueNameChars + 1];
  in->vtbl->ReadString(in, name, sizeof name);
  // The word after the name's ",": a text block follows it.
  CHAR word[kCueSourceWordChars];
  in->vtbl->ReadIdentifier(in, word, sizeof word);
  if (std::strcmp(word, kCueSourceWord) != 0) in->vtbl->SyntaxError(in, "Source expected", word);
  in->vtbl->ReadDirective(in, source.get(), auCueSourceChars);
  in->vtbl->ExpectListEnd(in);
  k.name = track ? cueAddName(PoolOf(track), name) : 0;
  k.methodIndex = -1;
  k.source = source.Take();
  std::memcpy(key, &k, sizeof k);
}

void auBeCue::WriteKey(auBeKey* self, WriteArgs* args, const void* key) {
  trStruct* out = args->theFile;
  BeCue* track = cueTrackOf(self);
  const mdCueKey k = cueKeyAt(key);
  CHAR name[auCueNameChars + 1] = "";
  if (k.name && track) PoolStringText(PoolOf(track), k.name, name, sizeof name);
  out->vtbl->BeginList(out);
  out->vtbl->WriteReal(out, k.t);
  out->vtbl->WriteInt(out, static_cast<INT32>(k.flags));
  out->vtbl->WriteString(out, name);
  out->vtbl->WriteToken(out, kCueSourceWord);
  out->vtbl->WriteDirective(out, k.source ? k.source.get() : "");
  out->vtbl->EndList(out);
}

void auBeCue::PasteKeys(auBeKey* self, ReadArgs* args, frSelect* selection, REAL delta, REAL copyBase) {
  auBeKey::PasteKeys(self, args, selection, delta, copyBase);
  auto* cue = static_cast<auBeCue*>(self);
  cue->CueOps()->CompileKeys(cue);
}

// ---------------------------------------------------------------------------
// Compiling the cues

BOOL auBeCue::CompileCues(auBeCue* self) {
  BeCue* track = self->GetMdBeCue();
  uArray* keys = track ? track->hKeys.get() : nullptr;
  if (!keys || keys->numElems == 0) return TRUE;
  if (keys->elemSize != static_cast<INT32>(sizeof(mdCueKey))) return FALSE;
  Pool* pool = PoolOf(self);
  spInstance* host = HostOfPool(pool);
  CHAR unitName[kIdentSize] = "";
  self->Ops()->GetName(self, unitName);

  CueCompile c;
  cueOpenModel(self, &c);
  if (!c.model) return FALSE;
  c.model->BeginPackage(unitName);
  c.packageOpen = TRUE;
  c.reader = SourceReader::New(pool);
  if (!c.reader) return FALSE;
  c.tree = ParseTree::New(c.model, c.reader);
  if (!c.tree) return FALSE;
  c.reader->model = c.model;
  c.reader->tree = c.tree;
  c.model->tree = c.tree;

  // Each cue with source parsed in key order; the first that does not
  // parse ends the compile.
  UINT32 longest = 0;
  for (INT32 i = 0; i < keys->numElems; ++i) {
    const mdCueKey k = cueKeyAt(uArray::GetElemPtr(keys, i));
    if (cueHasSource(k)) longest = std::max(longest, static_cast<UINT32>(std::strlen(k.source)));
  }
  if (!c.NewText(pool, longest)) return FALSE;
  SymTok methods = 0;
  UINT32 count = 0;
  for (INT32 i = 0; i < keys->numElems; ++i) {
    const mdCueKey k = cueKeyAt(uArray::GetElemPtr(keys, i));
    if (!cueHasSource(k)) continue;
    SymTok method = 0;
    if (!c.ParseCue(i, k.source, &method)) {
      Bytecode* old = track->code;
      track->code = nullptr;
      if (old) old->vtbl->Release(reinterpret_cast<spHandle*>(old));
      return FALSE;
    }
    methods = c.model->AppendSymbols(methods, method);
    ++count;
  }

  // The methods join the engine track's class for the semantic pass and
  // leave it again, its counts as they were.
  Bytecode* code = nullptr;
  UINT32 value = 0;
  const spClass* engineClass = track->GetClass();
  SymTok cls = 0;
  if (engineClass && c.model->ClassifyIdentifier(engineClass->className, &value) == tkTypeName)
    cls = c.model->SetCurrentClass(value);
  if (cls && methods) {
    const UINT32 slots = c.model->GetSlotCount(cls);
    const UINT32 methodCount = c.model->GetMethodCount(cls);
    INT32 raised = 0;
    exTRY {
      c.model->AddMembers(cls, methods);
      c.model->CheckMethodBodies(methods);
      if (c.tree->errorCount == 0 && c.reader->errorCount == 0) {
        c.model->SetSlotCount(cls, count);
        code = c.model->GenerateClass(cls, methods);
      }
      exPopTry(FALSE);
    }
    exCATCH {
      raised = exGetErrorCode();
      exPopTry(FALSE);
    }
    exEND
    if (raised) {
      OutputPrintf(host, kCueCompileFault, raised, unitName);
      if (code) code->vtbl->Release(reinterpret_cast<spHandle*>(code));
      code = nullptr;
    }
    c.model->RemoveMembers(cls, methods);
    c.model->SetSlotCount(cls, slots);
    c.model->SetMethodCount(cls, methodCount);
    c.model->SetCurrentClass(0);
  }

  Bytecode* old = track->code;
  track->code = code;
  if (old) old->vtbl->Release(reinterpret_cast<spHandle*>(old));
  if (!code) return FALSE;
  for (INT32 i = 0; i < keys->numElems; ++i) {
    auto* k = static_cast<mdCueKey*>(uArray::GetElemPtr(keys, i));
    k->methodIndex = cueHasSource(*k) ? i : -1;
  }
  c.keep = TRUE;
  return TRUE;
}

BOOL auBeCue::UISetCue(auBeCue* self, INT32 index, const CHAR* name, const CHAR* source, UINT32 flags) {
  auto* k = static_cast<mdCueKey*>(self->KeyOps()->GetKeyPtr(self, index));
  BeCue* track = self->GetMdBeCue();
  if (!k || !track || track->hKeys->elemSize != static_cast<INT32>(sizeof(mdCueKey))) return FALSE;
  CHAR* former = k->source;
  k->source = cueNewText(PoolOf(self), source);
  const BOOL compiled = self->CueOps()->CompileKeys(self);
  k = static_cast<mdCueKey*>(self->KeyOps()->GetKeyPtr(self, index));
  if (!k) return FALSE;
  if (!compiled) {
    cueFreeText(k->source);
    k->source = former;
    return FALSE;
  }
  cueFreeText(former);
  k->flags = flags;
  k->name = cueAddName(PoolOf(track), name);
  return TRUE;
}

spClass* auBeCueClass() {
  static spClass* cls = auClass::Create(auBeCue::Methods(), "auBeCue", "auBeKey", "BeCue", sizeof(auBeCue));
  return cls;
}
