// The key clip of a behaviour tree: every key track's keys written into one
// text held in memory (each track a block of its class and geometry name
// with its engine class, time base and group of keys), handed to the
// application's clipboard as clip format 5.
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/text/trText.h"
#include "frame/auBeKey.h"
#include "frame/auToolAccess.h"

namespace {

template <class Visit>
void beEachKeyTrackIn(frObject* unit, Visit&& visit) {
  if (auBeKey::IsKeyUnit(unit)) visit(static_cast<auBeKey*>(unit));
  for (frObject* c = unit->Ops()->GetDownObj(unit); c; c = c->Ops()->GetRightObj(c))
    beEachKeyTrackIn(c, visit);
}

}  // namespace

// The streams go on every path; an error goes on after them and nothing
// reaches the clipboard.
void auBehavior::CopyKeys(auBehavior* self) {
  spInstance* host = HostOfPool(PoolOf(self));
  fiSys* fs = host ? host->GetFiSys() : nullptr;
  if (!fs) return;
  fiFile* memory = fs->Ops()->OpenMemoryStream(fs, 0, 0, fiModeWriteText);
  if (!memory) return;
  exTRY {
    trText out(host);
    out.OpenStream(memory, FALSE);
    WriteArgs wr{&out, 0, 0};
    CopyKeyRec rec{&wr, nullptr, 0};
    beEachKeyTrackIn(self->BeOps()->GetTopBehave(self),
                     [&](auBeKey* k) { k->KeyOps()->UICopyKeys(k, &rec); });
    if (rec.theBehave) {
      out.vtbl->EndList(&out);
      out.vtbl->EndBlock(&out);
    }
    out.vtbl->NewLine(&out);
    auto* stream = static_cast<fiMemoryStream*>(memory);
    if (auto clip = ToolAccess().SetClip) clip(auKeyClipFormat, stream->data.get(), stream->length);
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  memory->vtbl->Release(memory);
  exPopTry(FALSE);
}
