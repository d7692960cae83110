// frObject's base behaviour: the tree over the virtual link accessors,
// names and files, the dirty flag, messages and update notices, copies and
// disposal, the undoable edits through the authoring row's edit recorder,
// and property descriptors through the type model.
#include "frame/frObject.h"

#include <chrono>
#include <cstring>

#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/piCom.h"
#include "core/kernel/spInstance.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/text/spString.h"
#include "core/text/trStruct.h"
#include "frame/frBuilderAccess.h"
#include "frame/frEditRecorder.h"
#include "frame/frTreeWalker.h"
#include "script/GetTypeModel.h"
#include "script/TypeModel.h"
#include "script/typed/trTyped.h"

namespace {

frUpdateSink g_frUpdateSink = nullptr;
UndoHistory* g_frEditHistory = nullptr;

// The part kind of the whole object (messages 1, 5 and 6).
constexpr INT32 kFrPartObject = 1;

// The subtree operations' walk: the object and its descendants.
constexpr UINT32 kFrSubtreeWalk = frWalkStart | frWalkChildren;

// Each object of the subtree under (and with) root, in pre-order.
template <class F>
void ForEachInFrSubtree(frObject* root, F&& visit) {
  frTreeWalker walk(root, kFrSubtreeWalk);
  while (frObject* o = walk.Next()) visit(o);
}

BOOL IsFrPathSeparator(CHAR c) { return c == '\\' || c == '/' || c == ':'; }

// The part of a path after its last '\\', '/' or ':'.
const CHAR* FrFilePart(const CHAR* path) {
  const CHAR* part = path;
  for (const CHAR* p = path; *p; ++p)
    if (IsFrPathSeparator(*p)) part = p + 1;
  return part;
}

// A folder name CollectFile takes: empty, or one component that names a
// folder below the target's parent (no separator, not "." or "..").
BOOL IsPlainFrFolder(const CHAR* folder) {
  if (!folder || !folder[0]) return TRUE;
  if (std::strcmp(folder, ".") == 0 || std::strcmp(folder, "..") == 0) return FALSE;
  for (const CHAR* p = folder; *p; ++p)
    if (IsFrPathSeparator(*p)) return FALSE;
  return TRUE;
}

fiSys* FrFilesOf(frObject* self) {
  spInstance* host = HostOfPool(PoolOf(self));
  return host ? host->GetFiSys() : nullptr;
}

// The project document that holds the object: a unit's through its
// builder item, a builder item's the root of its project tree.
blDoc* FrDocOf(frObject* self) {
  if (auObject::IsUnit(self)) return auObject::GetBlDoc(static_cast<auObject*>(self));
  frObject* root = self->Ops()->GetRoot(self);
  // A blDoc is an frObject (its first base), declared above the frame.
  return IsKindNamed(root->GetClass(), "blDoc") ? reinterpret_cast<blDoc*>(root) : nullptr;
}

// Closes a group of the edit history when the scope ends, raised or not.
struct FrEditGroup {
  UndoHistory* history;
  explicit FrEditGroup(UndoHistory* h) : history(h) { FrameEditRecorder().BeginGroup(history); }
  ~FrEditGroup() { FrameEditRecorder().EndGroup(history); }
  FrEditGroup(const FrEditGroup&) = delete;
  FrEditGroup& operator=(const FrEditGroup&) = delete;
};

}  // namespace

const frObjectMethods* frObject::Methods() {
  static const frObjectMethods* table = [] {
    frObjectMethods t{};
    static_cast<spHandleMethods&>(t) = *spHandle::Methods();
    t.Init = Init;
    t.Dispose = Dispose;
    t.Copy = Copy;
    t.Mark = Mark;
    t.AllocModel = AllocModel;
    t.Read = Read;
    t.Write = Write;
    t.HWrite = HWrite;
    t.WriteFileHandle = WriteFileHandle;
    t.HandleMessage = HandleMessage;
    t.AttachChild = AttachChild;
    t.Bind = Bind;
    t.Unbind = Unbind;
    t.SetDirtyFlag = SetDirtyFlag;
    t.MakeViewer = MakeViewer;
    t.GetCRC = GetCRC;
    t.GetName = GetName;
    t.SetName = SetName;
    t.GetFilename = GetFilename;
    t.SetFilename = SetFilename;
    t.SetUpObj = t.SetDownObj = t.SetRightObj = t.SetLeftObj = SetLinkNone;
    t.GetUpObj = t.GetDownObj = t.GetRightObj = t.GetLeftObj = GetLinkNone;
    t.FilenameToName = FilenameToName;
    t.HWriteList = HWriteList;
    t.WriteTagBegin = WriteTagBegin;
    t.WriteTagEnd = WriteTagEnd;
    t.WriteFile = WriteFile;
    t.HDispose = HDispose;
    t.HCopy = HCopy;
    t.GetParentWithTag = GetParentWithTag;
    t.IsAncestorOf = IsAncestorOf;
    t.GetRoot = GetRoot;
    t.Detach = Detach;
    t.Attach = Attach;
    t.SendUpdate = SendUpdate;
    t.ForceUniqueName = ForceUniqueName;
    t.FindTypeByName = FindTypeByName;
    t.FindTypeByFile = FindTypeByFile;
    t.HForceUniqueName = HForceUniqueName;
    t.HSetDirtyFlag = HSetDirtyFlag;
    t.UISetName = UISetName;
    t.UIAttach = UIAttach;
    t.UIMove = UIMove;
    t.UIClearPart = UIClearPart;
    t.UIDuplicatePart = UIDuplicatePart;
    t.UICopyPart = UICopyPart;
    t.UISetFilename = UISetFilename;
    t.HBind = HBind;
    t.HUnbind = HUnbind;
    t.CollectFile = CollectFile;
    t.UISetProp = UISetProp;
    t.GetPropInfo = GetPropInfo;
    t.UISetPropByName = UISetPropByName;
    return MakeStaticTable(t);
  }();
  return table;
}

bool attachInfoGate(const void* record, const spGateContext& gate) {
  const auto* info = static_cast<const attachInfo*>(record);
  static constexpr spArgCheck kObject = spDefaultCheck<frObject*>(0);
  return gate.Passes(info->up.word(), kObject) && gate.Passes(info->right.word(), kObject);
}

// ---------------------------------------------------------------------------
// spHandle overrides

// Init and Dispose are chained by the class (PerformInit, PerformDispose):
// spHandle's own run without a call from here.
void frObject::Init(spHandle* self) { static_cast<frObject*>(self)->frameFlags = ffFileWrite; }

void frObject::Dispose(spHandle* self) {
  auto* o = static_cast<frObject*>(self);
  blDoc* doc = FrameEditRecorder().HostDocOf(o);
  if (doc && static_cast<void*>(doc) != static_cast<void*>(self)) {
    const frSelectInfo every{o, 0, -1};
    FrameBuilderAccess().DeselectEx(doc, &every, nullptr, FALSE);
  }
  o->Ops()->SendUpdate(o, frUpdDisposing, 0);
}

spHandle* frObject::Copy(spHandle* self, CopyArgs* args) {
  spHandle* copy = spHandle::Copy(self, args);
  if (copy) {
    static_cast<frObject*>(copy)->frameFlags = ffFileWrite;
    static_cast<frObject*>(copy)->modTime = 0;
  }
  return copy;
}

// Only a mark of everything (type 0) reaches the handle fields: the web and
// stream marks leave the authoring objects' references alone.
void frObject::Mark(spHandle* self, MarkArgs* args) {
  if (!args || args->type == mtMarkAll) spHandle::Mark(self, args);
}

// ---------------------------------------------------------------------------
// Accessors

frObject* frObject::FindByName(const CHAR* testName, frObject* hTestObj) {
  return Ops()->FindTypeByName(this, testName, nullptr, hTestObj);
}

// The packed form of fiSys::GetFileTime (seconds, minutes, hours, day,
// month - 1, year - 1980 in bits 0, 6, 12, 17, 22, 26), of the time now.
void frObject::SetModTimeNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{floor<seconds>(now - day)};
  const UINT32 year = static_cast<UINT32>(static_cast<INT32>(date.year()) - 1980) & 63;
  modTime = static_cast<UINT32>(time.seconds().count()) | static_cast<UINT32>(time.minutes().count()) << 6 |
            static_cast<UINT32>(time.hours().count()) << 12 |
            static_cast<UINT32>(unsigned(date.day())) << 17 |
            static_cast<UINT32>(unsigned(date.month()) - 1) << 22 | year << 26;
}

// ---------------------------------------------------------------------------
// Slots, in slot order

spHandle* frObject::AllocModel(frObject*, spClass*) { return nullptr; }

INT32 frObject::HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                              void* messageData) {
  switch (messageType) {
    case frMsgClear:
      self->Ops()->UIClearPart(self, subType, subPart);
      break;
    case frMsgCopy:
      self->Ops()->UICopyPart(self, subType, subPart, static_cast<WriteArgs*>(messageData));
      break;
    case frMsgDuplicate:
      self->Ops()->UIDuplicatePart(self, subType, subPart);
      break;
    case frMsgMakeViewer:
      self->Ops()->MakeViewer(self);
      break;
    case frMsgUpdate:
      self->Ops()->SendUpdate(self, static_cast<INT32>(LowWord(messageData)), 0);
      break;
    default:
      break;
  }
  return 0;
}

namespace {

// The reader's append hint (frSetAppendHint): the parent and its last child.
thread_local frObject* t_frHintParent = nullptr;
thread_local frObject* t_frHintLast = nullptr;

// The hinted last child of self, taken once: null when the hint is for
// another parent, is the child being attached, or no longer ends self's
// children.
frObject* frTakeAppendHint(frObject* self, frObject* child) {
  frObject* last = t_frHintParent == self ? t_frHintLast : nullptr;
  t_frHintParent = t_frHintLast = nullptr;
  if (!last || last == child || last->Ops()->GetUpObj(last) != self || last->Ops()->GetRightObj(last))
    return nullptr;
  return last;
}

}  // namespace

void frSetAppendHint(frObject* parent, frObject* last) {
  t_frHintParent = parent;
  t_frHintLast = last;
}

void frObject::AttachChild(frObject* self, frObject* child, frObject* right) {
  // Taken before the links change: the child's own links are set first.
  frObject* hinted = right ? nullptr : frTakeAppendHint(self, child);
  child->Ops()->SetUpObj(child, self);
  child->Ops()->SetRightObj(child, right);
  frObject* left = nullptr;
  if (right) {
    left = right->Ops()->GetLeftObj(right);
    right->Ops()->SetLeftObj(right, child);
  } else if (hinted) {
    left = hinted;
  } else {
    for (frObject* c = self->Ops()->GetDownObj(self); c; c = c->Ops()->GetRightObj(c))
      if (c != child) left = c;
  }
  child->Ops()->SetLeftObj(child, left);
  if (left)
    left->Ops()->SetRightObj(left, child);
  else
    self->Ops()->SetDownObj(self, child);
}

void frObject::Bind(frObject*) {}
void frObject::Unbind(frObject*) {}

void frObject::SetDirtyFlag(frObject* self, BOOL dirty) {
  const BOOL was = self->IsDirty();
  if (dirty) {
    self->frameFlags |= ffDirty;
    PoolOf(self)->flags |= poolfChanged;
  } else {
    self->frameFlags &= ~static_cast<UINT32>(ffDirty);
  }
  if (was != (dirty ? TRUE : FALSE)) self->Ops()->SendUpdate(self, frUpdDirtyChanged, 0);
}

void frObject::MakeViewer(frObject*) {}

UINT32 frObject::GetCRC(frObject* self) {
  CHAR path[256];
  self->Ops()->GetFilename(self, path);
  spInstance* host = HostOfPool(PoolOf(self));
  fiSys* files = host && path[0] ? host->GetFiSys() : nullptr;
  return files ? files->Ops()->GetFileTime(files, path) : 0;
}

void frObject::GetName(frObject*, CHAR* name) {
  if (name) name[0] = 0;
}

void frObject::SetName(frObject*, const CHAR*) {}

void frObject::GetFilename(frObject* self, CHAR* name) {
  if (!name) return;
  name[0] = 0;
  if (self->filename) PoolStringText(PoolOf(self), self->filename, name, 256);
}

void frObject::SetFilename(frObject* self, const CHAR* name) {
  strHandle h = 0;
  if (name && name[0])
    if (StrTable* table = StrTableOfPool(PoolOf(self))) table->Ops()->Add(table, name, &h);
  self->filename = h;
  self->modTime = self->Ops()->GetCRC(self);
}

void frObject::SetLinkNone(frObject*, frObject*) {}
frObject* frObject::GetLinkNone(frObject*) { return nullptr; }

void frObject::FilenameToName(frObject*, const CHAR* filename, CHAR* name) {
  constexpr INT32 kNameChars = 63;
  if (!name) return;
  name[0] = 0;
  if (!filename) return;
  const CHAR* part = FrFilePart(filename);
  const CHAR* end = nullptr;  // the extension's dot
  for (const CHAR* p = part; *p; ++p)
    if (*p == '.') end = p;
  INT32 n = 0;
  for (const CHAR* p = part; *p && p != end && n < kNameChars; ++p) name[n++] = *p;
  name[n] = 0;
}

void frObject::HDispose(frObject* self) {
  for (frObject* o = self; o;) {
    frObject* next = o->Ops()->GetRightObj(o);
    if (frObject* down = o->Ops()->GetDownObj(o)) down->Ops()->HDispose(down);
    o->Ops()->Release(o);
    o = next;
  }
}

// The copy block carries the links of its original: they are cleared
// before the copy is put under its new parent.
frObject* frObject::HCopy(frObject* self, Pool* toPool, frObject* hAuParent, UINT32 options) {
  auto* copy = static_cast<frObject*>(self->Ops()->CopyObject(self, toPool, options | spCOPYOWNED));
  if (!copy) return nullptr;
  copy->Ops()->SetUpObj(copy, nullptr);
  copy->Ops()->SetDownObj(copy, nullptr);
  copy->Ops()->SetRightObj(copy, nullptr);
  copy->Ops()->SetLeftObj(copy, nullptr);
  if (hAuParent) hAuParent->Ops()->AttachChild(hAuParent, copy, nullptr);
  copy->Ops()->Bind(copy);
  for (frObject* c = self->Ops()->GetDownObj(self); c; c = c->Ops()->GetRightObj(c))
    c->Ops()->HCopy(c, toPool, copy, options);
  return copy;
}

frObject* frObject::GetParentWithTag(frObject* self, spClass* tag) {
  for (frObject* o = self->Ops()->GetUpObj(self); o; o = o->Ops()->GetUpObj(o))
    if (tag && o->IsAFast(tag)) return o;
  return nullptr;
}

BOOL frObject::IsAncestorOf(frObject* self, frObject* other) {
  for (frObject* o = other; o; o = o->Ops()->GetUpObj(o))
    if (o == self) return TRUE;
  return FALSE;
}

frObject* frObject::GetRoot(frObject* self) {
  frObject* o = self;
  while (frObject* up = o->Ops()->GetUpObj(o)) o = up;
  return o;
}

void frObject::Detach(frObject* self, attachInfo* info) {
  frObject* up = self->Ops()->GetUpObj(self);
  frObject* right = self->Ops()->GetRightObj(self);
  frObject* left = self->Ops()->GetLeftObj(self);
  if (info) {
    info->up = up;
    info->right = right;
  }
  if (up && up->Ops()->GetDownObj(up) == self) up->Ops()->SetDownObj(up, right);
  if (right) right->Ops()->SetLeftObj(right, left);
  if (left) left->Ops()->SetRightObj(left, right);
  self->Ops()->SetLeftObj(self, nullptr);
  self->Ops()->SetRightObj(self, nullptr);
  self->Ops()->SetUpObj(self, nullptr);
}

void frObject::Attach(frObject* self, attachInfo* info) {
  if (info && info->up) {
    frObject* up = info->up;
    up->Ops()->AttachChild(up, self, info->right);
    return;
  }
  self->Ops()->SetUpObj(self, nullptr);
  self->Ops()->SetRightObj(self, nullptr);
  self->Ops()->SetLeftObj(self, nullptr);
}

void frObject::SendUpdate(frObject* self, INT32 reason, INT32 parm) {
  if (g_frUpdateSink) g_frUpdateSink(self, reason, parm);
}

void frObject::ForceUniqueName(frObject*) {}

frObject* frObject::FindTypeByName(frObject* self, const CHAR* testName, spClass* type, frObject* hTestObj) {
  frTreeWalker walk(self, kFrSubtreeWalk, type);
  while (frObject* o = walk.Next()) {
    if (o == hTestObj) continue;
    if (!testName) return o;
    CHAR name[64];
    o->Ops()->GetName(o, name);
    if (std::strcmp(name, testName) == 0) return o;
  }
  return nullptr;
}

frObject* frObject::FindTypeByFile(frObject* self, const CHAR* testFileName, spClass* type,
                                   frObject* hTestObj) {
  frTreeWalker walk(self, kFrSubtreeWalk, type);
  while (frObject* o = walk.Next()) {
    if (o == hTestObj) continue;
    if (!testFileName) return o;
    CHAR name[256];
    o->Ops()->GetFilename(o, name);
    if (CompareNoCase(name, testFileName) == 0) return o;
  }
  return nullptr;
}

void frObject::HForceUniqueName(frObject* self) {
  ForEachInFrSubtree(self, [](frObject* o) { o->Ops()->ForceUniqueName(o); });
}

void frObject::HSetDirtyFlag(frObject* self, BOOL dirty) {
  ForEachInFrSubtree(self, [dirty](frObject* o) { o->Ops()->SetDirtyFlag(o, dirty); });
}

void frObject::UISetName(frObject* self, const CHAR* theName) { FrameEditRecorder().SetName(self, theName); }

void frObject::UIAttach(frObject* self, attachInfo* info) {
  const attachInfo at = info ? *info : attachInfo{};
  FrameEditRecorder().Attach(self, &at);
}

void frObject::UIMove(frObject* self, attachInfo* info) {
  const attachInfo at = info ? *info : attachInfo{};
  FrameEditRecorder().Move(self, &at);
}

void frObject::UIClearPart(frObject* self, INT32 type, INT32) {
  if (type == kFrPartObject) FrameEditRecorder().Clear(self);
}

// The copy is put last under the original's parent by HCopy; the recorded
// command finds it there, binds it and sends update 11 again, and its undo
// takes the copy out (disposed with the command).
frObject* frObject::UIDuplicatePart(frObject* self, INT32 type, INT32) {
  if (type != kFrPartObject) return nullptr;
  FrEditGroup group(EditHistoryOf(self));
  frObject* parent = self->Ops()->GetUpObj(self);
  frObject* copy = self->Ops()->HCopy(self, PoolOf(self), parent, spCOPYMEMO | spCOPYTASK);
  if (!copy) return nullptr;
  copy->Ops()->SetFilename(copy, nullptr);
  copy->Ops()->HForceUniqueName(copy);
  copy->Ops()->SendUpdate(copy, frUpdAttached, 0);
  const attachInfo last{parent, nullptr};
  FrameEditRecorder().Attach(copy, &last);
  if (blDoc* doc = FrDocOf(self)) FrameBuilderAccess().AddSelect(doc, copy, kFrPartObject, -1, 0);
  return copy;
}

void frObject::UICopyPart(frObject* self, INT32 type, INT32, WriteArgs* wr) {
  if (type == kFrPartObject && wr) self->Ops()->HWrite(self, wr);
}

void frObject::UISetFilename(frObject* self, const CHAR* fname) {
  FrameEditRecorder().SetFilename(self, fname);
}

void frObject::HBind(frObject* self) {
  ForEachInFrSubtree(self, [](frObject* o) { o->Ops()->Bind(o); });
}

void frObject::HUnbind(frObject* self) {
  ForEachInFrSubtree(self, [](frObject* o) { o->Ops()->Unbind(o); });
}

// folder may not climb out of (or past) the written file's parent, nor
// local carry a folder of its own: a project file naming "..\\..\\x" would
// have its media copied anywhere.
BOOL frObject::CollectFile(frObject* self, trStruct* theFile, const CHAR* folder, const CHAR* local,
                           CHAR* filename) {
  if (!filename) return FALSE;
  filename[0] = 0;
  fiSys* files = FrFilesOf(self);
  if (!files || !theFile || !local || !IsPlainFrFolder(folder)) return FALSE;
  const CHAR* leaf = FrFilePart(local);
  if (!leaf[0]) return FALSE;
  CHAR written[256];
  trStruct::GetWriteFileName(theFile, written);
  CHAR holder[256];
  CHAR parent[256];
  files->Ops()->SplitPath(files, written, holder, nullptr);
  files->Ops()->SplitPath(files, holder, parent, nullptr);
  CHAR target[256];
  if (folder && folder[0]) {
    files->Ops()->JoinPath(files, target, parent, folder);
    if (theFile->mode == trModeWrite && target[0] && !files->Ops()->IsFolder(files, target))
      files->Ops()->CreateFolders(files, target);
  } else {
    StrCopy(target, parent);
  }
  files->Ops()->JoinPath(files, filename, target, leaf);
  return filename[0] != 0;
}

void frObject::UISetProp(frObject* self, moPropId* id, const void* data, INT32 update) {
  FrameEditRecorder().SetProp(self, id, data, update);
}

BOOL frObject::GetPropInfo(frObject* self, const CHAR* propname, BOOL model, moPropId* id) {
  *id = moPropId{};
  spHandle* object = self;
  if (model && auObject::IsUnit(self)) object = static_cast<auObject*>(self)->itsMdObj;
  if (!object || !propname) return FALSE;
  TypeModel* types = GetTypeModel(object);
  if (!types) return FALSE;
  BOOL found = FALSE;
  CHAR className[64] = {};
  spClass* cls = object->GetClass();
  cls->vtbl->GetName(cls, className);
  const SymTok type = types->FindTypeByName(className);
  const SymTok member = type && types->IsClass(type) ? types->FindField(type, propname) : 0;
  if (member) {
    const SymTok declared = types->GetDeclaredType(member);
    id->handle = object;
    id->offset = types->GetFieldOffset(member);
    id->size = types->GetSize(declared);
    const UINT32 base = types->GetBaseType(declared);
    if (IsObjRefType(types, declared))
      id->type = moptObjRef;
    else if (base == symSTRING)
      id->type = moptString;
    else if (base == symPOINTER)
      id->type = moptHandle;
    else
      id->type = moptSimple;
    found = TRUE;
  }
  types->Release();
  return found;
}

BOOL frObject::UISetPropByName(frObject* self, const CHAR* propname, BOOL model, const void* data,
                               INT32 update) {
  moPropId id;
  if (!self->Ops()->GetPropInfo(self, propname, model, &id)) return FALSE;
  self->Ops()->UISetProp(self, &id, data, update);
  return TRUE;
}

// ---------------------------------------------------------------------------
// The update sink, the edit history and the units' own UISetProp

void frObject::SetUpdateSink(frUpdateSink sink) { g_frUpdateSink = sink; }
frUpdateSink frObject::GetUpdateSink() { return g_frUpdateSink; }

UndoHistory* frObject::EditHistoryOf(frObject* self) {
  if (g_frEditHistory) return g_frEditHistory;
  return self ? FrameEditRecorder().HostHistoryOf(self) : nullptr;
}

UndoHistory* frObject::SetEditHistory(UndoHistory* history) {
  UndoHistory* was = g_frEditHistory;
  g_frEditHistory = history;
  return was;
}

// The command is an undo command of the authoring row above: this row only
// hands it on (its caller drops it when no recorder took it).
void frObject::ApplyEdit(frObject* self, std::unique_ptr<UndoCommand> command) {
  if (!command) {
    exThrow(exErrOutOfMemory, exNoWhere);
    return;
  }
  FrameEditRecorder().ApplyEdit(EditHistoryOf(self), command);
}

void frObject::RecordMemo(frObject* self, std::unique_ptr<UndoCommand> command) {
  if (!command) {
    exThrow(exErrOutOfMemory, exNoWhere);
    return;
  }
  FrameEditRecorder().RecordMemo(EditHistoryOf(self), command);
}
