// Saving a behaviour tree as a .bvr file: the save with its dialog, the
// write itself, and saving every changed behaviour of a model.
#include <cstring>

#include "core/files/fiFile.h"
#include "core/files/fiSafeWrite.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "core/text/spString.h"
#include "core/text/trText.h"
#include "frame/auBehavior.h"
#include "frame/auModel.h"

namespace {

constexpr INT32 kBeCursorNormal = 1;
constexpr INT32 kBeCursorWait = 4;

void beSetCursor(osSupSvc* support, INT32 shape) {
  if (support) support->Ops()->SetCursorShape(support, shape);
}

// Every top behaviour at or below unit.
template <class Visit>
void beEachTopBehavior(frObject* unit, Visit&& visit) {
  for (frObject* c = unit->Ops()->GetDownObj(unit); c; c = c->Ops()->GetRightObj(c)) {
    if (auBehavior::IsBehavior(c)) {
      visit(static_cast<auBehavior*>(c));
      continue;
    }
    beEachTopBehavior(c, visit);
  }
}

}  // namespace

// The tree goes into a temporary file beside the target, which replaces the
// target only once it is whole: a failed save leaves the old file as it was
// and the unit dirty, and the error goes on.
void auBehavior::SaveTo(auBehavior* self, const CHAR* file, BOOL collect, BOOL setFilename) {
  spInstance* host = HostOfPool(PoolOf(self));
  fiSys* fs = host ? host->GetFiSys() : nullptr;
  if (!fs || !file || !file[0]) return;
  CHAR target[256] = "";
  StrCatFit(target, sizeof target, file);
  WriteArgs args{nullptr, 0, 0};
  if (collect) args.flags |= wfCollectFiles;
  if (!setFilename) args.flags |= wfNoSetFilenames;
  if (setFilename) frObject::SetFilename(self, target);
  osSupSvc* support = host->GetOsSup();
  beSetCursor(support, kBeCursorWait);
  exTRY {
    fiSafeWrite(fs, target, [&](fiFile* stream) {
      trText out(host);
      out.OpenStream(stream, FALSE);
      // The header and the units name the file saved, not the temporary one.
      out.fileName[0] = 0;
      StrCatFit(out.fileName, sizeof out.fileName, target);
      WriteArgs written = args;
      written.theFile = &out;
      self->Ops()->WriteFileHandle(self, &written);
    });
    exPopTry(FALSE);
  }
  exCATCH {
    beSetCursor(support, kBeCursorNormal);
    self->Ops()->SetDirtyFlag(self, TRUE);
    exRethrow();
    return;
  }
  exEND
  beSetCursor(support, kBeCursorNormal);
  self->Ops()->SetDirtyFlag(self, FALSE);
}

BOOL auBehavior::SaveBehavior(auBehavior* self) {
  spInstance* host = HostOfPool(PoolOf(self));
  spStdFile* dialogs = host ? host->GetStdFile() : nullptr;
  fiSys* fs = host ? host->GetFiSys() : nullptr;
  if (!dialogs || !fs) return FALSE;
  CHAR initial[256] = "";
  self->Ops()->GetFilename(self, initial);
  if (!initial[0]) {
    self->Ops()->GetName(self, initial);
    fs->Ops()->SetExtension(fs, initial, ".bvr");
  }
  const UINT32 type = StdFileType(".bvr");
  spStdFileResult chosen{};
  if (!dialogs->Ops()->SaveFile(dialogs, 1, &type, "Save Behavior As", initial, "bvr", &chosen, nullptr))
    return FALSE;
  self->BeOps()->SaveTo(self, chosen.path, FALSE, TRUE);
  return TRUE;
}

// A behaviour with a file of its own is written there; one without asks.
void auBehavior::SaveAll(auModel* model) {
  if (!model) return;
  beEachTopBehavior(model, [](auBehavior* top) {
    const auBehaviorMethods* ops = top->BeOps();
    if (!ops->HIsChanged(top)) return;
    CHAR path[256] = "";
    top->Ops()->GetFilename(top, path);
    if (path[0])
      ops->SaveTo(top, path, FALSE, TRUE);
    else
      ops->SaveBehavior(top);
  });
}
