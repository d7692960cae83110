// The group unit: its table and descriptor, the statements of a model
// record it passes over, and ungrouping through the edit recorder.
#include "frame/auGroup.h"

#include <cstring>

#include "core/kernel/auClass.h"
#include "core/kernel/spClass.h"
#include "core/objects/Object.h"
#include "core/text/trStruct.h"
#include "frame/frEditRecorder.h"

namespace group_unit {

const auGeometryMethods* Base() { return auGeometry::Methods(); }

// The model statements a group passes over whole.
bool IsSkippedModelStatement(const CHAR* word) {
  static const CHAR* const kSkipped[] = {"EditScale", "PosNudge", "AttNudge", "Layers"};
  for (const CHAR* skipped : kSkipped)
    if (std::strcmp(word, skipped) == 0) return true;
  return false;
}

// Passes over a statement's value, whatever it holds (words, numbers,
// strings, lists at any depth), and its ";".
void SkipStatementValue(trStruct* in) {
  CHAR token[kIdentSize];
  while (in->vtbl->PeekToken(in, token, sizeof token)) {
    if (std::strcmp(token, ";") == 0) {
      in->vtbl->ExpectStatementEnd(in);
      return;
    }
    if (std::strcmp(token, "{") == 0)
      in->vtbl->SkipList(in);
    else
      in->vtbl->ReadToken(in, token, sizeof token);
  }
}

// Closes the undo group an ungroup opened, also when a command raises.
struct UngroupEditGroup {
  UndoHistory* history;
  ~UngroupEditGroup() { FrameEditRecorder().EndGroup(history); }
};

}  // namespace group_unit

const auGeometryMethods* auGroup::Methods() {
  static const auGeometryMethods* table = [] {
    auGeometryMethods t = *auGeometry::Methods();
    t.Init = Init;
    t.Copy = Copy;
    t.Read = Read;
    t.HandleMessage = HandleMessage;
    t.OnAttach = OnAttach;
    return MakeStaticTable(t);
  }();
  return table;
}

// The class runs auGeometry's Init before this one.
void auGroup::Init(spHandle* self) {
  auto* group = static_cast<auGroup*>(self);
  group->GeoOps()->SetEditLevel(group, geoObjectEdit);
  group->SetObjFlags(group->GetObjFlags() | mdOBJ_SHOWVERTS);
}

spHandle* auGroup::Copy(spHandle* self, CopyArgs* args) {
  spHandle* made = group_unit::Base()->Copy(self, args);
  if (made) {
    auto* copy = static_cast<auGeometry*>(made);
    copy->GeoOps()->SetEditLevel(copy, geoObjectEdit);
  }
  return made;
}

INT32 auGroup::Read(frObject* self, ReadArgs* args) {
  const INT32 result = group_unit::Base()->Read(self, args);
  trStruct* in = args->theFile;
  CHAR word[kIdentSize];
  while (in->vtbl->PeekToken(in, word, sizeof word)) {
    if (group_unit::IsSkippedModelStatement(word)) {
      in->vtbl->ExpectName(in, word);
      group_unit::SkipStatementValue(in);
    } else if (std::strcmp(word, "CurLayer") == 0) {
      in->vtbl->ExpectName(in, "CurLayer");
      CHAR layerName[kIdentSize];
      in->vtbl->ReadString(in, layerName, sizeof layerName);
      in->vtbl->ExpectStatementEnd(in);
    } else {
      break;
    }
  }
  return result;
}

INT32 auGroup::HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                             void* messageData) {
  if (messageType != auMsgUngroup)
    return group_unit::Base()->HandleMessage(self, messageType, subType, subPart, messageData);
  Ungroup(static_cast<auGroup*>(self));
  return 0;
}

void auGroup::OnAttach(auObject* self) {
  auObject::Methods()->OnAttach(self);
  auto* group = static_cast<auGroup*>(self);
  if (auGeometry* partner = group->ikRef) partner->ikRef = group;
}

// A group without a parent keeps its members, as a geometry unit does:
// moving them under no parent would take them out of every tree.
void auGroup::Ungroup(auGroup* self) {
  frObject* up = self->Ops()->GetUpObj(self);
  if (self->editLevel == geoLocked || !up || !self->Ops()->GetDownObj(self)) return;
  const frEditRecorder& recorder = FrameEditRecorder();
  UndoHistory* history = frObject::EditHistoryOf(self);
  recorder.BeginGroup(history);
  group_unit::UngroupEditGroup closer{history};
  // The members come before the group's right neighbour one after another,
  // so they keep their order.
  const attachInfo place{up, self->Ops()->GetRightObj(self)};
  while (frObject* member = self->Ops()->GetDownObj(self)) {
    recorder.Move(member, &place);
    // A move that could not be made leaves the member: stop rather than
    // try it again and again.
    if (self->Ops()->GetDownObj(self) == member) return;
  }
  recorder.Clear(self);
}

spClass* auGroupClass() {
  static spClass* cls =
      auClass::Create(auGroup::Methods(), "auGroup", "auGeometry", "Geometry", sizeof(auGroup));
  return cls;
}
