// The file browser list's drag start rule, drag payload and row tips.
#include "revuriz/project/FileDrag.h"

#include <cstring>
#include <new>

#include "builder/blFile.h"
#include "builder/blMaterial.h"
#include "builder/blScript.h"
#include "core/files/fiSys.h"
#include "core/kernel/PtrList.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/objects/StrTable.h"
#include "framework/frImageTip.h"
#include "framework/frTip.h"
#include "platform/LowMemory.h"
#include "revuriz/project/FileScan.h"
#include "script/SourceReader.h"

namespace FileDrag {

BOOL ShouldStart(INT32 pressX, INT32 pressY, REAL pressTime, INT32 x, INT32 y, REAL now, INT32 rowHeight) {
  // Differences in 64 bits: the points are the window system's, any int.
  const int64_t dx = static_cast<int64_t>(x) - pressX;
  const int64_t dy = static_cast<int64_t>(y) - pressY;
  if ((dx < 0 ? -dx : dx) > kSlopX) return TRUE;
  // More than one and a half rows: 2 * dy > 3 * rowHeight, without rounding.
  if (2 * (dy < 0 ? -dy : dy) > 3 * static_cast<int64_t>(rowHeight)) return TRUE;
  return now - pressTime > kDelay;
}

void ReleasePayload(PtrList* payload) {
  if (!payload) return;
  for (PtrListNode* n = payload->head.get(); n; n = n->next.get()) {
    auto* record = static_cast<spHandle*>(n->item.get());
    if (record) record->vtbl->Release(record);
  }
  payload->Clear();
  platform::LowDelete(payload);
}

PtrList* MakePayload(Pool* pool, const CHAR* const* paths, INT32 count) {
  if (!pool || !paths || count <= 0) return nullptr;
  // The list goes between windows in a 32-bit event word: low memory, as
  // frWindow::FreeList expects of a payload.
  auto* payload = platform::LowNew<PtrList>();
  if (!payload) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  exTRY {
    spClass* cls = blFileClass();
    for (INT32 i = 0; i < count; ++i) {
      const CHAR* path = paths[i];
      // The drop reads a record's name back into a path buffer: a longer
      // path would come back cut and name another file.
      if (!path || !*path || std::strlen(path) > static_cast<size_t>(fiMaxPath)) continue;
      if (!FileTypeClass(path)) continue;
      auto* record = static_cast<blFile*>(cls->vtbl->New(cls, pool));
      if (!record) continue;
      payload->Append(record);
      strHandle name = 0;
      if (StrTable* strings = StrTableOfPool(pool)) strings->Ops()->Add(strings, path, &name);
      record->filename = name;
    }
    exPopTry(FALSE);
  }
  exCATCH {
    ReleasePayload(payload);
    payload = nullptr;
    exRethrow();
  }
  exEND
  if (payload && !payload->head) {
    ReleasePayload(payload);
    payload = nullptr;
  }
  return payload;
}

namespace {

// The comment before the first class header of a script source, read in
// documentation mode; empty when it has none or cannot be opened or read.
std::string ScriptClassCommentOf(const CHAR* path, Pool* pool) {
  std::string comment;
  // A name beginning with '#' would name a text registered in memory, not
  // a file.
  if (!pool || !path || !*path || path[0] == '#') return comment;
  SourceReader* reader = nullptr;
  exTRY {
    reader = SourceReader::New(pool);
    if (reader) {
      reader->SetDocMode(TRUE);
      if (reader->OpenSource(path)) {
        if (const CHAR* text = reader->GetClassComment(nullptr)) comment = text;
      }
    }
    exPopTry(FALSE);
  }
  exCATCH {
    // A source that cannot be read shows no comment.
    comment.clear();
    exPopTry(FALSE);
  }
  exEND
  SourceReader::Delete(reader);
  return comment;
}

}  // namespace

TipContent TipFor(const CHAR* path, Pool* pool) {
  TipContent tip;
  tip.text = path ? path : "";
  spClass* cls = path ? FileTypeClass(path) : nullptr;
  if (!cls) return tip;
  if (cls == blMaterialClass()) {
    tip.kind = TipKind::kImage;
  } else if (cls == blScriptClass()) {
    const std::string comment = ScriptClassCommentOf(path, pool);
    if (!comment.empty()) tip.text += "\n" + comment;
  }
  return tip;
}

frTip* ShowTip(frWidget* owner, const CHAR* path, const frPoint& at, Pool* pool) {
  const TipContent tip = TipFor(path, pool);
  if (tip.kind == TipKind::kImage) return new frImageTip(owner, tip.text.c_str(), at);
  return new frTip(owner, tip.text.c_str(), at, TRUE);
}

}  // namespace FileDrag
