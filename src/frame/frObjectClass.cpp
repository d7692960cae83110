// The readers of frObject's class descriptor: records of authoring objects
// read from a text property stream into a pool, each made from its class,
// placed under its parent, initialised, named and read, its children after
// it. The class of a record comes from its tag and its "Class" statement,
// with the fallbacks and the renamings of old files.
#include "frame/frObjectClass.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/PoolIterator.h"
#include "core/scene/geometry/Geometry.h"
#include "core/text/Scanner.h"
#include "core/text/spString.h"
#include "core/text/trStruct.h"
#include "frame/frBuilderAccess.h"
#include "script/typed/trTyped.h"

namespace {

// The read in progress on this thread: every object its readers made, in
// the order they were made, and the flags it was entered with.
struct frReadSession {
  std::vector<frObject*> made;
  UINT32 flags = 0;
  UINT32 serial = 0;  // frReadSerial
};
thread_local frReadSession* t_frReadSession = nullptr;
std::atomic<UINT32> g_frReadSerials{0};  // the last serial given to a read
thread_local INT32 t_frReadNesting = 0;  // record levels open on this thread

// One record level while it lasts.
class frReadLevel {
 public:
  frReadLevel() { ++t_frReadNesting; }
  ~frReadLevel() { --t_frReadNesting; }
  frReadLevel(const frReadLevel&) = delete;
  frReadLevel& operator=(const frReadLevel&) = delete;
};

// Raises code with the message; the error's position is the line given and
// the stream's file name (its folder dropped by the error service).
void frRaiseAtLine(trStruct* in, INT32 line, INT32 code, const CHAR* message) {
  exSetErrorMessage(message);
  const exWhere where{line, in->fileName};
  exThrow(code, &where);
}

// Whether the records of a level end here: the next token closes a block,
// or the text ends.
bool frAtLevelEnd(trStruct* in) {
  ScanState start;
  in->vtbl->SaveState(in, &start);
  CHAR token[kScanBufferSize];
  const INT32 kind = in->vtbl->NextToken(in, token, nullptr);
  in->vtbl->RestoreState(in, start);
  return kind == tokEndOfFile || (kind == tokPunctuator && std::strcmp(token, "}") == 0);
}

// Skips the rest of a record whose tag and name were read: its block with
// every block nested in it, and the statement end.
void frSkipRecord(trStruct* in) {
  in->vtbl->SkipList(in);
  in->vtbl->ExpectStatementEnd(in);
}

spInstance* frReadHost(const ReadArgs* args) {
  spInstance* host = args->pool ? HostOfPool(args->pool) : nullptr;
  return host ? host : args->theFile->host.get();
}

spClass* frFindClass(spInstance* host, const CHAR* name) {
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
  return classes && name[0] ? classes->Ops()->FindClassByName(classes, name) : nullptr;
}

// A class whose objects can be read: a kind of frObject whose method table
// holds every operation of frObject's (a class row still waiting for its
// module shares spHandle's table, and calling beyond it would call anything).
bool frIsReadableClass(spClass* cls) {
  if (!cls || !IsKindNamed(cls, "frObject") || !spClass::HasBaseOperations(cls)) return false;
  UINT32 slots = 0;
  return MethodTableSlots(cls->MethodTable(), &slots) && slots >= sizeof(frObjectMethods) / 8;
}

// An engine class that objects can be made of.
bool frIsEngineClass(spClass* cls) { return cls && spClass::HasBaseOperations(cls); }

// The engine class an authoring class's units edit: its built-in base's, when
// that is an authoring-unit descriptor; else none.
spClass* frEngineClassOf(spClass* authoring) {
  spClass* builtin = authoring->vtbl->GetBuiltinBaseClass(authoring);
  if (!builtin || !IsKindNamed(builtin, kAuObjectName)) return nullptr;
  return static_cast<auClass*>(builtin)->engineClass;
}

// The classes one record is made of.
struct frRecordClasses {
  spClass* authoring;
  spClass* engine;  // null: the object has no engine object
};

// Steps 4 to 7 of a record: its "Class" statement, the fallbacks for
// classes that are not there, and the two renamings of old files.
frRecordClasses frReadClassStatement(trStruct* in, spInstance* host, spClass* tagClass) {
  CHAR authoringName[kIdentSize];
  CHAR engineName[kIdentSize] = "";
  in->vtbl->ExpectName(in, "Class");
  in->vtbl->ExpectListBegin(in);
  in->vtbl->ReadString(in, authoringName, sizeof authoringName);
  if (!frAtLevelEnd(in)) in->vtbl->ReadString(in, engineName, sizeof engineName);
  in->vtbl->ExpectListEnd(in);
  in->vtbl->ExpectStatementEnd(in);

  // The class named must be the tag's or derive from it (a script class
  // is tagged with its built-in base): another one is taken for missing.
  frRecordClasses c{frFindClass(host, authoringName), nullptr};
  if (!frIsReadableClass(c.authoring) || !c.authoring->vtbl->IsAEx(c.authoring, tagClass)) {
    OutputPrintf(host, kMissingClassMessage, authoringName);
    c.authoring = tagClass;
  }
  spClass* ownEngine = frEngineClassOf(c.authoring);
  c.engine = ownEngine;
  if (engineName[0]) {
    // Files of the first versions name the sprite class by its old name.
    if (std::strcmp(engineName, "Sprite") == 0) std::strcpy(engineName, "mdSprite");
    spClass* named = frFindClass(host, engineName);
    // A script class the file names may come with the project's scripts.
    if (!named && FrameBuilderAccess().LoadScriptClass) {
      named = FrameBuilderAccess().LoadScriptClass(host, engineName);
      // Its compile may have changed the declarations the read has learnt.
      trTypedPass::Forget();
    }
    if (!frIsEngineClass(named) || !ownEngine || !named->vtbl->IsAEx(named, ownEngine)) {
      OutputPrintf(host, kMissingModelClassMessage, engineName);
      named = ownEngine;
    }
    c.engine = named;
  }
  // A model whose engine object is no world is read as a group.
  if (c.engine && IsKindNamed(c.authoring, "auModel") && !IsKindNamed(c.engine, "World")) {
    spClass* group = frFindClass(host, "auGroup");
    if (frIsReadableClass(group)) {
      c.authoring = group;
      c.engine = frEngineClassOf(group);
    }
  }
  if (!frIsEngineClass(c.engine)) c.engine = nullptr;
  return c;
}

// Enters an engine object read without a parent into the pool's list of
// top-level objects; a content key never goes there.
void frEnterTopLevel(spHandle* engine) {
  if (!IsKindNamed(engine->GetClass(), "ContentKey")) auPoolAddTopLevel(engine);
}

// Takes every object a failed read made out of its tree and disposes it,
// the last made first, so that each one's children are gone before it;
// whatever else hangs under it goes with it.
void frDisposeRead(const std::vector<frObject*>& made, UINT32 flags) {
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    frObject* o = *it;
    if (o->Ops()->GetUpObj(o)) {
      if (!(flags & rfPropsOnly)) o->Ops()->Unbind(o);
      o->Ops()->Detach(o, nullptr);
    }
    if (frObject* down = o->Ops()->GetDownObj(o)) down->Ops()->HDispose(down);
    o->Ops()->Release(o);
  }
}

// Runs a reader. Entered from outside a read, it opens the read: an error
// disposes every object made since (unless the caller's undo group holds
// them, rfMakeMemos) and goes on to the caller.
template <class Read>
frObject* frRunRead(ReadArgs* args, Read read) {
  if (t_frReadSession) return read();
  frReadSession session;
  session.flags = args->flags;
  do session.serial = ++g_frReadSerials;
  while (session.serial == 0);
  // The records' properties are read with what was learnt of their classes'
  // declarations kept from one record to the next.
  trTypedPass typed;
  struct SessionEnd {
    ~SessionEnd() { t_frReadSession = nullptr; }
  } end;
  t_frReadSession = &session;
  frObject* first = nullptr;
  exTRY {
    first = read();
    exPopTry(FALSE);
  }
  exCATCH {
    t_frReadSession = nullptr;
    if (!(session.flags & rfMakeMemos)) frDisposeRead(session.made, session.flags);
    exRethrow();
    return nullptr;
  }
  exEND
  return first;
}

// Reads the children of a record under it and the record's "};".
void frReadChildren(frObjectClass* self, ReadArgs* args, frObject* record) {
  ReadArgs children = *args;
  children.parent = record;
  self->Ops()->ReadObjectTree(self, &children);
  trStruct* in = args->theFile;
  in->vtbl->ReadBlockEnd(in);
}

// The records of one level are appended one after another: each is
// attached after the one read before it without walking its siblings. The
// hint goes when the level ends, also when an error passes through, before
// a failed read disposes what it made.
class frLevelAppend {
 public:
  explicit frLevelAppend(frObject* parent) : parent_(parent) {}
  ~frLevelAppend() { frSetAppendHint(nullptr, nullptr); }
  frLevelAppend(const frLevelAppend&) = delete;
  frLevelAppend& operator=(const frLevelAppend&) = delete;
  // Before a record of the level is read: the last one read is the hint.
  void Offer() const { frSetAppendHint(parent_, last_); }
  void Read(frObject* o) {
    if (o) last_ = o;
  }

 private:
  frObject* parent_;
  frObject* last_ = nullptr;
};

// An error raised while the innermost frame already held one returns to
// its caller: a loop over records stops then instead of reading on.
bool frReadFailed() { return exGetErrorCode() != exErrNone; }

}  // namespace

UINT32 frReadSerial() { return t_frReadSession ? t_frReadSession->serial : 0; }

void frForgetRead(frObject* o) {
  if (!t_frReadSession) return;
  std::vector<frObject*>& made = t_frReadSession->made;
  made.erase(std::remove(made.begin(), made.end(), o), made.end());
}

frObject* frObjectClass::ReadObjectList(frObjectClass* self, ReadArgs* args) {
  return frRunRead(args, [&]() -> frObject* {
    trStruct* in = args->theFile;
    frObject* first = nullptr;
    frLevelAppend level(args->parent);
    while (!frAtLevelEnd(in)) {
      level.Offer();
      frObject* o = self->Ops()->ReadObjectMemo(self, args);
      if (frReadFailed()) break;
      level.Read(o);
      if (!first) first = o;
    }
    return first;
  });
}

frObject* frObjectClass::ReadObjectMemo(frObjectClass* self, ReadArgs* args) {
  return frRunRead(args, [&]() -> frObject* {
    frObject* o = self->Ops()->ReadObject(self, args);
    if (!o) return nullptr;
    if (args->flags & rfMakeMemos) {
      // Already in place: the recorded attach only binds and tells, and its
      // undo takes the object out again.
      attachInfo place{o->Ops()->GetUpObj(o), o->Ops()->GetRightObj(o)};
      o->Ops()->UIAttach(o, &place);
    }
    frReadChildren(self, args, o);
    return o;
  });
}

frObject* frObjectClass::ReadObjectTree(frObjectClass* self, ReadArgs* args) {
  return frRunRead(args, [&]() -> frObject* {
    trStruct* in = args->theFile;
    frReadLevel level;
    if (t_frReadNesting > kGeometryMaxDepth) {
      frRaiseAtLine(in, in->vtbl->GetLine(in), exErrFileCorrupt, "Records nested too deeply");
      return nullptr;
    }
    frObject* first = nullptr;
    frLevelAppend append(args->parent);
    while (!frAtLevelEnd(in)) {
      append.Offer();
      frObject* o = self->Ops()->ReadObject(self, args);
      if (frReadFailed()) break;
      if (!o) continue;  // skipped with its children
      append.Read(o);
      if (!first) first = o;
      frReadChildren(self, args, o);
      if (frReadFailed()) break;
    }
    return first;
  });
}

frObject* frObjectClass::ReadObject(frObjectClass*, ReadArgs* args) {
  return frRunRead(args, [&]() -> frObject* {
    trStruct* in = args->theFile;
    CHAR tag[kIdentSize];
    CHAR name[kIdentSize];
    in->vtbl->ReadIdentifier(in, tag, sizeof tag);
    const INT32 tagLine = in->vtbl->GetLine(in);
    in->vtbl->ReadString(in, name, sizeof name);
    if (frReadFailed()) return nullptr;
    const bool scriptRecord = std::strcmp(tag, "blPackage") == 0 || std::strcmp(tag, "blScript") == 0;
    if (std::strcmp(tag, "blPalette") == 0 || ((args->flags & rfScriptsOnly) && !scriptRecord)) {
      frSkipRecord(in);
      return nullptr;
    }
    in->vtbl->ExpectListBegin(in);
    spInstance* host = frReadHost(args);
    spClass* tagClass = frFindClass(host, tag);
    if (!frIsReadableClass(tagClass)) {
      frRaiseAtLine(in, tagLine, exErrClassMissing, tag);
      return nullptr;
    }
    const frRecordClasses classes = frReadClassStatement(in, host, tagClass);
    if (frReadFailed()) return nullptr;
    // A unit keeps its tree links in its engine object, the other objects in
    // their own fields: a record of the one kind under an object of the
    // other would make links that neither can take apart again, so such a
    // file is a damaged one.
    if (args->parent && IsKindNamed(args->parent->GetClass(), kAuObjectName) !=
                            IsKindNamed(classes.authoring, kAuObjectName)) {
      frRaiseAtLine(in, tagLine, exErrFileCorrupt, tag);
      return nullptr;
    }

    Pool* pool = args->pool;
    auto* o = static_cast<frObject*>(classes.authoring->vtbl->Alloc(classes.authoring, pool));
    if (!o) return nullptr;
    t_frReadSession->made.push_back(o);
    spHandle* engine = nullptr;
    if (classes.engine && o->Ops()->AllocModel) engine = o->Ops()->AllocModel(o, classes.engine);
    if (frReadFailed()) return nullptr;

    frObject* parent = args->parent;
    if (parent) {
      attachInfo place{parent, nullptr};
      o->Ops()->Attach(o, &place);
    } else if (engine && !(args->flags & rfPropsOnly)) {
      frEnterTopLevel(engine);
    }
    if (engine) classes.engine->vtbl->PerformInit(classes.engine, engine, nullptr);
    classes.authoring->vtbl->PerformInit(classes.authoring, o, nullptr);
    o->Ops()->SetName(o, name);
    o->Ops()->Read(o, args);
    if (frReadFailed()) return nullptr;
    if (parent && !(args->flags & rfPropsOnly)) {
      o->Ops()->Bind(o);
      o->Ops()->SendUpdate(o, frUpdAttached, 0);
    }
    return o;
  });
}

BOOL frObjectClass::ReadFileStart(frObjectClass*, trStruct* stream, const CHAR* name, UINT32 minVersion,
                                  UINT32 maxVersion) {
  if (!trStruct::CheckFileHeader(stream, name, minVersion, maxVersion)) return FALSE;
  CHAR token[kIdentSize];
  if (stream->vtbl->PeekToken(stream, token, sizeof token) && std::strcmp(token, "wifo") == 0) {
    CHAR layoutName[kIdentSize];
    stream->vtbl->ReadIdentifier(stream, token, sizeof token);
    stream->vtbl->ReadString(stream, layoutName, sizeof layoutName);
    frSkipRecord(stream);
  }
  return TRUE;
}

const frObjectClassMethods* frObjectClass::Methods() {
  static const frObjectClassMethods* table = [] {
    frObjectClassMethods t{};
    static_cast<spClassMethods&>(t) = *spClass::Methods();
    t.ReadObjectList = ReadObjectList;
    t.ReadObjectMemo = ReadObjectMemo;
    t.ReadObjectTree = ReadObjectTree;
    t.ReadObject = ReadObject;
    t.ReadFileStart = ReadFileStart;
    return MakeStaticTable(t);
  }();
  return table;
}

frObjectClass* frObjectClassDesc() {
  static frObjectClass* cls = [] {
    auto* self = static_cast<frObjectClass*>(platform::StaticAlloc(sizeof(frObjectClass), 4));
    spClass::ConstructVariable(self, frObjectClass::Methods(), NewMethodVariable(frObject::Methods()),
                               "frObject", "spHandle", sizeof(frObject), nullptr);
    // ConstructVariable is the construction that takes a descriptor table of
    // its own; frObject's instances have their fixed size.
    self->flags = 0;
    return self;
  }();
  return cls;
}

spClass* frObjectClassAsClass() { return frObjectClassDesc(); }
