// The project window's commands: for each menu command it answers, the
// enable rule of its menu item (with the check or the text the query sets)
// and its action on the project document, in one table. While the host
// builds the project every command but Exit is answered and ignored.
//
// The commands that change the project run inside one undo group of the
// application's history; the ones that make new items from scratch clear
// the history instead.
#include <algorithm>
#include <cstring>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/TreeEditCommands.h"
#include "authoring/undo/UndoHistory.h"
#include "builder/RecentMenuList.h"
#include "builder/WebPagePublisher.h"
#include "builder/blBeTask.h"
#include "builder/blBehavior.h"
#include "builder/blDoc.h"
#include "builder/blGeometry.h"
#include "builder/blGroup.h"
#include "builder/blMaterial.h"
#include "builder/blPackage.h"
#include "builder/blScript.h"
#include "builder/blSound.h"
#include "builder/blWebSave.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spStdFile.h"
#include "core/kernel/spTime.h"
#include "core/objects/ModelArray.h"
#include "core/objects/PoolIterator.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/text/trText.h"
#include "frame/auClassOps.h"
#include "frame/auMaterial.h"
#include "frame/auUnitOps.h"
#include "frame/frObjectClass.h"
#include "frame/frSelect.h"
#include "framework/frApp.h"
#include "framework/frClipboard.h"
#include "framework/frMenuItem.h"
#include "platform/win/Clipboard.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/SmallDialogs.h"
#include "revuriz/project/BandwidthDialog.h"
#include "revuriz/project/DependenciesPanel.h"
#include "revuriz/project/ProjectList.h"
#include "revuriz/project/ProjectPanel.h"

namespace {

// Answers the project window's menu commands by looking their ids up in kPcCommands. UpdateCommand
// uses the row found to enable and mark the menu item, and DoCommand uses it to run the action;
// both hand the row a PcContext with the panel, its document and the single selected item.
// Commands that work on several items collect them with PcSelectedObjects, and Cut, Copy, Clear
// and Duplicate filter them with PcPasses, so the enable rule and the action judge an item alike.
// The application, its clipboard and its undo history are shared state, fetched anew through
// PcApp. A unit or pool that is loaded for a command is unloaded again before the command ends.
constexpr UINT32 kPcExit = 40017;

// The file version the clipboard's text property data is read as.
constexpr UINT32 kPcClipFileVersion = 202;
// The longest class name an object block of pasted data may have: the
// reader's token buffer holds 255 characters.
constexpr INT32 kPcClassNameMax = 255;
// The multiple-selection file dialog's result buffer.
constexpr INT32 kPcAddFilesBuffer = 8192;
// The item texts of Paste, by the format on the clipboard, and of 40251.
constexpr UINT32 kPcPasteModelText = 11;
constexpr UINT32 kPcPasteMaterialsText = 12;
constexpr UINT32 kPcPasteTasksText = 23;
constexpr UINT32 kPcPasteObjectsText = 40345;
constexpr const CHAR* kPcSaveMaterialText = "Save Material...";
// The Browser's compression tab.
constexpr INT32 kPcCompressionTab = 6;
// The whole object of a selection entry and of a clear.
constexpr INT32 kPcWholeObject = 1;

// ---------------------------------------------------------------------------
// Kinds of builder objects, and the per-item tests of Cut, Copy, Clear and
// Duplicate.

blDoc* PcDocOf(ProjectPanel* panel) { return panel ? panel->GetDocument() : nullptr; }

BuilderApp* PcApp() { return BuilderApp::Current(); }

// Null when there is no application; PcBuilding then reports that no build is running.
BuilderHost* PcHost() {
  BuilderApp* app = PcApp();
  return app ? AsBuilderHost(app->GetHost()) : nullptr;
}

// May return null, which PcUndoGroup and PcClearHistory accept: the edit then runs without a
// history.
UndoHistory* PcHistory() {
  BuilderApp* app = PcApp();
  return app ? app->GetUndoHistory() : nullptr;
}

BOOL PcIsWorld(blObject* item) { return item && item->BlOps()->IsWorld(item); }

// Whether the package is the main package or holds one at or below it.
BOOL PcHoldsMainPackage(frObject* object) {
  if (blPackage::IsPackage(object) && (static_cast<blPackage*>(object)->pkgFlags & blPkgfMain)) return TRUE;
  // Only packages and groups are searched further down. A group around the main package therefore
  // also returns TRUE: the group fails the first test, and the loop below then reaches the
  // package. PcPasses uses this to keep Clear from removing the main package along with its group.
  if (!blPackage::IsPackage(object) && !blGroup::IsGroup(object)) return FALSE;
  for (frObject* c = object->Ops()->GetDownObj(object); c; c = c->Ops()->GetRightObj(c))
    if (PcHoldsMainPackage(c)) return TRUE;
  return FALSE;
}

// What rules an item out of a command, one bit each.
enum PcExclusion : UINT32 {
  // Each value is a separate bit, so that a row of kPcItemTests can combine them with OR and
  // PcPasses can test them one at a time.
  kPcNotWorld = 1,
  kPcNotScript = 2,
  kPcNotDocument = 4,
  kPcNotPackage = 8,
  kPcNotGroup = 16,
  kPcNotSound = 32,
  kPcNotMaterial = 64,
  kPcNotHoldingMain = 128,
};

// The values are indexes into kPcItemTests, so the two must stay in the same order. A new test
// needs a value here and a row at the same position there.
enum PcItemTest : INT32 {
  kPcMayClear = 0,
  kPcMayCopy = 1,
  kPcMayDuplicate = 2,
};

// clang-format off
const UINT32 kPcItemTests[] = {
    // may be cleared
    kPcNotWorld | kPcNotScript | kPcNotDocument | kPcNotHoldingMain,
    // may be copied (a sound too: its copy goes out as "Objects")
    kPcNotWorld | kPcNotScript | kPcNotDocument | kPcNotPackage | kPcNotGroup,
    // may be duplicated
    kPcNotWorld | kPcNotScript | kPcNotDocument | kPcNotPackage | kPcNotGroup | kPcNotSound | kPcNotMaterial,
};
// clang-format on

BOOL PcPasses(blObject* item, PcItemTest test) {
  // A null item fails every test. Otherwise the first rule that matches the item decides. A sound,
  // for example, passes kPcMayCopy, whose bits add up to 31, but fails kPcMayDuplicate, whose 127
  // also contains kPcNotSound (32).
  if (!item) return FALSE;
  const UINT32 rules = kPcItemTests[test];
  if ((rules & kPcNotWorld) && PcIsWorld(item)) return FALSE;
  if ((rules & kPcNotScript) && blScript::IsScript(item)) return FALSE;
  if ((rules & kPcNotDocument) && blDoc::IsDoc(item)) return FALSE;
  if ((rules & kPcNotPackage) && blPackage::IsPackage(item)) return FALSE;
  if ((rules & kPcNotGroup) && blGroup::IsGroup(item)) return FALSE;
  if ((rules & kPcNotSound) && blSound::IsSoundItem(item)) return FALSE;
  if ((rules & kPcNotMaterial) && blMaterial::IsMaterialItem(item)) return FALSE;
  if ((rules & kPcNotHoldingMain) && PcHoldsMainPackage(item)) return FALSE;
  return TRUE;
}

// The builder objects of the document's whole-object selection entries, in
// the order of the project tree (the document first, then its packages and
// groups each followed by what lies below them; a package's items by kind
// folder, as the window shows them).
std::vector<blObject*> PcSelectedObjects(blDoc* doc) {
  std::vector<blObject*> out;
  // The list's head is not an entry itself; the entries begin at its Next().
  frSelect* head = doc ? doc->selected.get() : nullptr;
  if (!head) return out;
  std::vector<frObject*> selected;
  for (frSelect* s = head->Next(); s; s = s->Next())
    if (s->entry.kind == kPcWholeObject && blObject::IsItem(s->entry.object))
      selected.push_back(s->entry.object);
  if (selected.empty()) return out;
  // Entries are looked up by pointer while the tree is walked, so the result follows the tree and
  // not the order of selecting. An object with two entries comes out once, and one that is not
  // reached from the document is left out.
  auto isSelected = [&](frObject* o) {
    for (frObject* s : selected)
      if (s == o) return true;
    return false;
  };
  // The walk uses a stack of its own instead of recursion, and a parent is output before its
  // children. With a document holding A and B, and A1 below A, the stack goes from document to B,
  // A, then B, A1, then B, which gives document, A, A1, B.
  std::vector<frObject*> stack{doc};
  while (!stack.empty()) {
    frObject* o = stack.back();
    stack.pop_back();
    if (isSelected(o)) out.push_back(static_cast<blObject*>(o));
    std::vector<frObject*> children;
    for (frObject* c = o->Ops()->GetDownObj(o); c; c = c->Ops()->GetRightObj(c)) children.push_back(c);
    if (blPackage::IsPackage(o))
      std::stable_sort(children.begin(), children.end(), [](frObject* a, frObject* b) {
        return KindOrderOf(a->GetClass()) < KindOrderOf(b->GetClass());
      });
    // Children are pushed last to first, so that the first one is on top of the stack and is
    // visited next, with everything below it, before its right neighbour.
    for (auto c = children.rbegin(); c != children.rend(); ++c) stack.push_back(*c);
  }
  return out;
}

// With the default second of -1 only the first test counts. With two tests, one and the same item
// must pass both: Cut is not enabled by one item that may be copied and another that may be
// cleared.
BOOL PcAnySelectedPasses(blDoc* doc, PcItemTest first, INT32 second = -1) {
  for (blObject* item : PcSelectedObjects(doc))
    if (PcPasses(item, first) && (second < 0 || PcPasses(item, static_cast<PcItemTest>(second)))) return TRUE;
  return FALSE;
}

// Every builder object of the project below root, in tree order.
template <class F>
void PcForEachBelow(frObject* root, F&& visit) {
  // The root itself is not visited, and a null root visits nothing. The right neighbour is read
  // after the visit, so a visitor must not detach or delete the object it is given.
  for (frObject* c = root ? root->Ops()->GetDownObj(root) : nullptr; c; c = c->Ops()->GetRightObj(c)) {
    visit(c);
    PcForEachBelow(c, visit);
  }
}

BOOL PcProjectHoldsMaterial(blDoc* doc) {
  // Once found is TRUE it stays so, because the OR no longer tests the object; the walk itself
  // still runs to the end.
  BOOL found = FALSE;
  PcForEachBelow(doc, [&](frObject* o) { found = found || blMaterial::IsMaterialItem(o); });
  return found;
}

// The merge package of the object (the document's default one for none;
// the document itself, which lies in no package, counts as none).
blPackage* PcMergePackage(blDoc* doc, blObject* item) {
  if (item == doc) item = nullptr;
  return doc ? doc->DocOps()->GetMergePackage(doc, item) : nullptr;
}

// A scoped undo group of the application's history.
class PcUndoGroup {
 public:
  // The history is looked up once and kept, so that the destructor ends the group on the same
  // history that began it, also when the function leaves early by a return or a break.
  PcUndoGroup() : history_(PcHistory()) {
    if (history_) history_->BeginGroup();
  }
  ~PcUndoGroup() {
    if (history_) history_->EndGroup();
  }
  // A copy would end the same group a second time, so copying is ruled out.
  PcUndoGroup(const PcUndoGroup&) = delete;
  PcUndoGroup& operator=(const PcUndoGroup&) = delete;

 private:
  UndoHistory* history_;
};

void PcClearHistory() {
  if (UndoHistory* history = PcHistory()) history->Clear();
}

// ---------------------------------------------------------------------------
// Copy and Paste

// The clipboard format a unit chooses for the copy, kClipNone for the kinds
// that choose none (behaviours, phoneme sets): geometry, materials, tasks;
// a sound always makes the copy "Objects".
INT32 PcUnitFormat(frObject* unit) {
  const spClass* cls = unit ? unit->GetClass() : nullptr;
  if (IsKindNamed(cls, "auGeometry")) return kClipGeometry;
  if (IsKindNamed(cls, "auMaterial")) return kClipMaterials;
  if (IsKindNamed(cls, "auBeTask")) return kClipBehaviorTasks;
  if (IsKindNamed(cls, "auSound")) return kClipObjects;
  return kClipNone;
}

// Folds one unit's format into the choice made so far. Geometry followed by geometry stays
// kClipGeometry, and geometry followed by a material becomes kClipObjects. From then on it stays
// kClipObjects, since no other format equals it. A unit without a format leaves the choice as it
// was.
INT32 PcCombineFormat(INT32 chosen, INT32 unit) {
  if (unit == kClipNone) return chosen;
  if (unit == kClipObjects) return kClipObjects;
  if (chosen == kClipNone) return unit;
  return chosen == unit ? chosen : kClipObjects;
}

// The bytes of the time value are copied as they are, not converted to a whole number, so the word
// serves as a stamp and not as a count. Without a host or a clock it is 0.
UINT32 PcClockWord(spInstance* host) {
  spTime* time = host ? host->GetSpTime() : nullptr;
  const REAL now = time ? time->Ops()->GetRealTime(time) : 0;
  UINT32 word = 0;
  std::memcpy(&word, &now, sizeof word);
  return word;
}

// Writes the selected items that may be copied as text into one memory stream, then hands the
// stream's memory block to the clipboard. The clipboard is emptied only once the whole text
// exists, so an error while writing keeps its earlier contents.
void PcCopy(ProjectPanel* panel) {
  blDoc* doc = PcDocOf(panel);
  BuilderApp* app = PcApp();
  spInstance* host = app ? app->GetHost() : nullptr;
  std::vector<blObject*> items = PcSelectedObjects(doc);
  // PcSelectedObjects puts the document first when it is selected, so looking at the front is
  // enough.
  if (!items.empty() && items.front() == doc) items.erase(items.begin());
  if (items.empty() || !app || !app->clipboard || !host) return;
  fiSys* files = host->GetFiSys();
  fiFile* stream = files ? files->Ops()->OpenMemoryStream(files, 0, 0, fiModeWriteText) : nullptr;
  if (!stream) {
    exTHROW(exErrOutOfMemory);
    return;
  }
  INT32 format = kClipNone;
  BOOL failed = FALSE;
  {
    // The writer lives in a block of its own, so it is destroyed while the stream it writes to
    // still exists. The stream is detached or released only after that.
    trText writer(host);
    exTRY {
      writer.OpenStream(stream, FALSE);
      WriteArgs args{&writer, 1, PcClockWord(host)};
      for (blObject* item : items) {
        if (!PcPasses(item, kPcMayCopy)) continue;
        // A unit that was loaded must be matched by the UnloadChunk below. When null comes back
        // there is nothing to unload, and the item is skipped.
        auObject* unit = item->BlOps()->LoadAuObject(item);
        if (!unit) continue;
        auto* unitObject = reinterpret_cast<frObject*>(unit);
        // The format is settled for each unit as it is written, so items that are skipped have no
        // say in it.
        format = PcCombineFormat(format, PcUnitFormat(unitObject));
        // This inner block catches an error from a single item, so that its chunk is still
        // unloaded before the error travels on to the outer block.
        exTRY {
          unitObject->Ops()->HandleMessage(unitObject, frMsgCopy, kPcWholeObject, -1, &args);
        }
        exCATCH {
          exMarkRethrow();
        }
        exEND
        item->BlOps()->UnloadChunk(item);
        exPopTry(FALSE);
      }
    }
    exCATCH {
      failed = TRUE;
      exMarkRethrow();
    }
    exEND
  }
  // A raised error releases the stream with its block and goes on.
  if (failed) {
    // The writer is already gone here, and the clipboard has not been touched yet.
    stream->vtbl->Release(stream);
    exPopTry(FALSE);
    return;
  }
  exPopTry(FALSE);
  // A copy that chose no format (behaviour items alone) leaves the
  // clipboard as it was.
  if (format == kClipNone) {
    stream->vtbl->Release(stream);
    return;
  }
  auto* memory = reinterpret_cast<fiMemoryStream*>(stream);
  // Detach takes the memory block out of the stream, so the block outlives the release of the
  // stream on the next line. From here until SetData succeeds this function owns it, and it frees
  // the block if SetData raises an error.
  const UINT32 block = memory->Ops()->Detach(memory);
  stream->vtbl->Release(stream);
  if (!block) return;
  app->clipboard->Empty();
  exTRY {
    app->clipboard->SetData(block, format);
    exPopTry(FALSE);
  }
  exCATCH {
    GlobalFree(block);
    exRethrow();
  }
  exEND
}

// The first format of the paste order on the clipboard; kClipNone for none.
INT32 PcPasteFormat(frClipboard* clipboard) {
  if (!clipboard) return kClipNone;
  // The order of the list decides when several formats are present: with both kClipObjects and
  // kClipImage on the clipboard, the objects are read and the bitmap is ignored.
  for (INT32 format :
       {kClipBuildFile, kClipObjects, kClipMaterials, kClipBehaviorTasks, kClipGeometry, kClipImage})
    if (clipboard->HasFormat(format)) return format;
  return kClipNone;
}

// Whether the next block of the stream names a class of more than
// kPcClassNameMax characters: the reader cuts a name there and would read
// the block as another class.
BOOL PcClassNameTooLong(trStruct* in) {
  // The scan state is saved here and restored at the end, so the caller's reader still stands
  // before the class name.
  ScanState start{};
  in->vtbl->SaveState(in, &start);
  // One byte more than the limit, for the terminator.
  CHAR name[kPcClassNameMax + 1] = "";
  in->vtbl->ReadIdentifier(in, name, sizeof name);
  BOOL tooLong = FALSE;
  // A name of 255 characters either fits exactly or was cut, and only the next byte tells which.
  // After 255 letters and a space the result is FALSE; with 256 letters the buffer holds 255, the
  // next byte is a letter and the result is TRUE. A shorter name cannot have been cut, so no
  // further byte is read.
  if (static_cast<INT32>(std::strlen(name)) >= kPcClassNameMax) {
    // Starts as 0, which is not a name character, so a read that delivers nothing does not count
    // as a longer name.
    CHAR next = 0;
    in->vtbl->ReadByte(in, &next);
    tooLong = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9') ||
              next == '_';
  }
  in->vtbl->RestoreState(in, start);
  return tooLong;
}

// The builder item of a unit read into the package's pool, named uniquely;
// a material takes the extension of the file it carried.
void PcAdoptPasted(frObject* unit) {
  const auUnitOps& ops = GetAuUnitOps();
  CHAR carried[blPathSize] = "";
  // The file name has to be fetched before the next line clears it; the material branch below
  // still needs its extension.
  unit->Ops()->GetFilename(unit, carried);
  unit->Ops()->SetFilename(unit, "");
  frObject* item = ops.GetRootBlObj ? ops.GetRootBlObj(unit) : nullptr;
  if (!item || !blObject::IsItem(item)) return;
  item->Ops()->ForceUniqueName(item);
  if (blMaterial::IsMaterialItem(item)) {
    const CHAR* dot = std::strrchr(carried, '.');
    const CHAR* slash = std::strrchr(carried, '\\');
    auto* material = static_cast<blMaterial*>(item);
    // A dot counts only after the last backslash. "tex\wood.bmp" gives ".bmp", while "set.1\wood"
    // gives an empty extension because its dot belongs to the folder.
    material->MatOps()->SetExtension(material, dot && (!slash || dot > slash) ? dot : "");
  }
}

// The object blocks of the stream read as new units into the pool, each
// one's insertion recorded in the open undo group.
void PcReadPastedUnits(trStruct* in, Pool* pool) {
  frObjectClass* readers = frObjectClassDesc();
  CHAR token[kPcClassNameMax + 1];
  // Peeking leaves the token in place for the object reader. The loop ends at the end of the
  // stream or at a closing brace, with or without a semicolon.
  while (in->vtbl->PeekToken(in, token, sizeof token) && std::strcmp(token, "}") != 0 &&
         std::strcmp(token, "};") != 0) {
    // This must come before the read below, which would take the cut name for another class.
    if (PcClassNameTooLong(in)) {
      exSetErrorMessage("Class name too long");
      exTHROW(exErrFileCorrupt);
      return;
    }
    ReadArgs args{in, pool, nullptr, rfMakeMemos};
    frObject* unit = readers->Ops()->ReadObjectMemo(readers, &args);
    // An error ends the reading at once. Units read before it have already been adopted and stay
    // recorded in the caller's undo group. A null unit without an error is passed over, and the
    // loop goes on to the next block.
    if (exGetErrorCode()) return;
    if (unit) PcAdoptPasted(unit);
  }
}

// Brings the object's entry into view.
void PcShowObject(ProjectPanel* panel, frObject* object) {
  // Does nothing when the panel has no list or the list has no entry for the object.
  ProjectList* list = panel->GetList();
  if (frTreeEntry* entry = list ? list->FindObjectEntry(object) : nullptr) list->ShowEntry(entry);
}

// A bitmap on the clipboard becomes a new material "Scrap" of the pool:
// its insertion is an undo step of its own.
void PcPasteBitmap(fiFile* stream, Pool* pool) {
  // Builds the unit completely, with its texture, name and builder item, before the insertion is
  // recorded and the update is sent. If no unit can be made, the pool stays unchanged.
  auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(auMaterialClass()), nullptr, pool, nullptr);
  if (!unit) return;
  auto* material = static_cast<auMaterial*>(unit);
  auto* unitObject = reinterpret_cast<frObject*>(unit);
  material->MatOps()->LoadScrapTexture(material, stream);
  pool->flags |= poolfChanged;
  unitObject->Ops()->SetName(unitObject, "Scrap");
  unitObject->Ops()->Bind(unitObject);
  const auUnitOps& ops = GetAuUnitOps();
  if (frObject* item = ops.GetRootBlObj ? ops.GetRootBlObj(unitObject) : nullptr) {
    // Several bitmaps may be pasted into one pool, and each arrives under the same name, so the
    // item is made to take a unique one.
    item->Ops()->ForceUniqueName(item);
    if (blMaterial::IsMaterialItem(item)) {
      auto* materialItem = static_cast<blMaterial*>(item);
      materialItem->MatOps()->SetExtension(materialItem, "");
    }
  }
  {
    // The inner block closes the undo group before the update below goes out.
    PcUndoGroup group;
    frObject::RecordMemo(unitObject, UndoCommandPtr(new ObjectInsertCommand(unitObject)));
  }
  unitObject->Ops()->SendUpdate(unitObject, 1, 0);
}

// Opens the best format on the clipboard and reads it by its kind: a bitmap becomes a material, a
// build file is merged into the document, and the others are read as object blocks into the merge
// package's pool. The cleanup after the exception block runs on success and on failure alike.
void PcPaste(ProjectPanel* panel) {
  blDoc* doc = PcDocOf(panel);
  BuilderApp* app = PcApp();
  frClipboard* clipboard = app ? app->clipboard : nullptr;
  spInstance* host = app ? app->GetHost() : nullptr;
  const INT32 format = PcPasteFormat(clipboard);
  if (!doc || format == kClipNone) return;
  fiFile* stream = clipboard->OpenRead(format);
  if (!stream) return;
  // Must be read before ClearSelect below, since the selected item decides which package receives
  // the paste.
  blObject* selected = panel->GetSelectedItem();
  blPackage* package = nullptr;
  Pool* pool = nullptr;
  exTRY {
    if (format == kClipImage) {
      package = PcMergePackage(doc, selected);
      // A pool that is not null also records that the package's chunk is loaded. The cleanup
      // relies on this: the build file branch leaves it null, so nothing is unloaded there.
      pool = package ? package->BlOps()->LoadChunk(package) : nullptr;
      if (pool) PcPasteBitmap(stream, pool);
    } else {
      trText reader(host);
      reader.OpenStream(stream, TRUE);
      // Set before the first read, because the clipboard text is to be read as this version
      // throughout.
      reader.fileVersion = kPcClipFileVersion;
      if (format == kClipBuildFile) {
        blObject* merged = nullptr;
        {
          // The block ends the undo group before the merged object is brought into view.
          PcUndoGroup group;
          merged = doc->DocOps()->MergeFile(doc, &reader, selected);
        }
        if (merged) PcShowObject(panel, merged);
      } else {
        package = PcMergePackage(doc, selected);
        pool = package ? package->BlOps()->LoadChunk(package) : nullptr;
        if (pool) {
          PcUndoGroup group;
          doc->DocOps()->ClearSelect(doc);
          PcReadPastedUnits(&reader, pool);
        }
      }
    }
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  if (pool) package->BlOps()->UnloadChunk(package);
  // The stream is closed before exPopTry lets a marked error travel on; after that line there
  // would be no chance to close it.
  clipboard->CloseRead(stream);
  exPopTry(FALSE);
}

// ---------------------------------------------------------------------------
// Clear, Duplicate, Group, Ungroup

void PcClear(ProjectPanel* panel) {
  blDoc* doc = PcDocOf(panel);
  std::vector<blObject*> items = PcSelectedObjects(doc);
  // Counts the materials still to be asked about. With three selected, the count is 3, 2 and 1 at
  // the successive questions, so ConfirmDeleteUsedMaterial is told TRUE, TRUE and FALSE about
  // there being more.
  INT32 materials = 0;
  for (blObject* item : items)
    if (blMaterial::IsMaterialItem(item)) ++materials;
  PcUndoGroup group;
  // Declared outside the loop and passed by address, so the reply to one material is still there
  // when the next one is asked about.
  INT32 answer = 0;
  for (blObject* item : items) {
    if (!PcPasses(item, kPcMayClear)) continue;
    if (blMaterial::IsMaterialItem(item)) {
      const BOOL remove = ConfirmDeleteUsedMaterial(item, materials > 1, &answer);
      --materials;
      // Cancel ends the whole command, but items cleared before it stay cleared and form one undo
      // step. A plain refusal, on the next line, spares only this material.
      if (answer == kDeleteCancel) break;
      if (!remove) continue;
    }
    item->Ops()->UIClearPart(item, kPcWholeObject, -1);
  }
}

void PcDuplicate(ProjectPanel* panel) {
  blDoc* doc = PcDocOf(panel);
  // The items are collected before the selection is cleared; the other way round the list would be
  // empty. The document is used without a null test because DoCommand runs no action without one.
  std::vector<blObject*> items = PcSelectedObjects(doc);
  doc->DocOps()->ClearSelect(doc);
  PcUndoGroup group;
  for (blObject* item : items) {
    if (!PcPasses(item, kPcMayDuplicate)) continue;
    auObject* unit = item->BlOps()->LoadAuObject(item);
    if (!unit) continue;
    auto* unitObject = reinterpret_cast<frObject*>(unit);
    unitObject->Ops()->HandleMessage(unitObject, frMsgDuplicate, kPcWholeObject, -1, nullptr);
    item->BlOps()->UnloadChunk(item);
  }
}

BOOL PcIsContainer(frObject* o) { return blPackage::IsPackage(o) || blGroup::IsGroup(o); }

// The search starts at the object itself, so an object counts as below itself.
BOOL PcIsBelow(frObject* o, frObject* ancestor) {
  for (frObject* up = o; up; up = up->Ops()->GetUpObj(up))
    if (up == ancestor) return TRUE;
  return FALSE;
}

void PcGroup(ProjectPanel* panel) {
  blDoc* doc = PcDocOf(panel);
  // The nearest package or group of each selected object (itself
  // included); objects with none (the document) are left out.
  std::vector<frObject*> containers;
  for (blObject* item : PcSelectedObjects(doc)) {
    // Climbs from the item to its container: a selected material stands for the package it lies
    // in, and so two materials of one package put that package into the list twice.
    frObject* c = item;
    while (c && !PcIsContainer(c)) c = c->Ops()->GetUpObj(c);
    if (c) containers.push_back(c);
  }
  if (containers.empty()) return;
  spClass* groupClass = blGroupClass();
  // Covers both the new group and the moves into it, so that one Undo takes back the whole
  // command.
  PcUndoGroup undo;
  auto* group = static_cast<frObject*>(groupClass->vtbl->New(groupClass, PoolOf(doc)));
  if (!group) {
    exTHROW(exErrOutOfMemory);
    return;
  }
  frObject* first = containers.front();
  // The place is read from the first container before anything moves: the new group goes under
  // that container's parent, next to it.
  attachInfo place{first->Ops()->GetUpObj(first), first};
  group->Ops()->UIAttach(group, &place);
  for (frObject* c : containers) {
    // A container that is already below the new group is left where it is. If a group and a
    // package inside it are both selected, moving the group takes the package along; moving the
    // package as well would pull it out of its group.
    if (c != first && PcIsBelow(c, group)) continue;
    attachInfo into{group, nullptr};
    c->Ops()->UIMove(c, &into);
  }
}

void PcUngroup(ProjectPanel* panel) {
  blObject* group = panel->GetSelectedItem();
  if (!blGroup::IsGroup(group)) return;
  frObject* parent = group->Ops()->GetUpObj(group);
  PcUndoGroup undo;
  // Takes the first child again and again, since each move makes the next child the first. Without
  // the test at the end of the loop, a child that refuses to move would be fetched forever.
  while (frObject* child = group->Ops()->GetDownObj(group)) {
    frObject::ApplyEdit(child, UndoCommandPtr(new ObjectMoveCommand(child, attachInfo{parent, group})));
    if (child->Ops()->GetUpObj(child) == group) break;  // it did not move
  }
  group->Ops()->UIClearPart(group, kPcWholeObject, -1);
}

// ---------------------------------------------------------------------------
// Files: save, collect, export, add, HTML file, web files

spStdFile* PcStdFile() {
  BuilderApp* app = PcApp();
  spInstance* host = app ? app->GetHost() : nullptr;
  return host ? host->GetStdFile() : nullptr;
}

BOOL PcExportBuilderFile(ProjectPanel* panel) {
  blDoc* doc = PcDocOf(panel);
  spStdFile* files = PcStdFile();
  if (!doc || !files) return FALSE;
  CHAR initial[kStdFilePathBytes] = "";
  doc->Ops()->GetFilename(doc, initial);
  CHAR* dot = std::strrchr(initial, '.');
  const CHAR* slash = std::strrchr(initial, '\\');
  // Cuts the old extension, but only when the dot lies in the file name and not in a folder.
  // "work\demo.old" becomes "work\demo" here and "work\demo.bld" on the next line, which appends
  // only if the four characters and the terminator still fit.
  if (dot && (!slash || dot > slash)) *dot = 0;
  if (std::strlen(initial) + 4 < sizeof initial) std::strcat(initial, ".bld");
  const UINT32 types[] = {StdFileType(".bld")};
  spStdFileResult result{};
  if (!files->Ops()->SaveFile(files, 1, types, "Save Builder File As", initial, "bld", &result, nullptr))
    return FALSE;
  // Becomes FALSE when writing raises an error. The error is captured inside the exception block
  // and reported only after that block has been left. The result goes back through the command
  // row, so a cancelled or failed export leaves the event unhandled.
  BOOL ok = TRUE;
  exTRY {
    WriteArgs args{nullptr, 0, 0};
    doc->Ops()->WriteFile(doc, result.path, &args);
    panel->RefreshCaption();
    exPopTry(FALSE);
  }
  exCATCH {
    ok = FALSE;
    CaptureLastError();
    exPopTry(FALSE);
  }
  exEND
  if (!ok) PcApp()->ReportError();
  return ok;
}

void PcExportModel(blObject* item) {
  if (!blGeometry::IsGeometryItem(item)) return;
  // The chunk must stay loaded while the unit is written. It is unloaded after the exception block
  // in either case, before a marked error travels on.
  if (!item->BlOps()->LoadChunk(item)) return;
  exTRY {
    if (frObject* unit = reinterpret_cast<frObject*>(item->BlOps()->GetAuObject(item))) {
      WriteArgs args{nullptr, wfNoSetFilenames, 0};
      unit->Ops()->WriteFile(unit, nullptr, &args);
    }
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  item->BlOps()->UnloadChunk(item);
  exPopTry(FALSE);
}

void PcAddFiles(ProjectPanel* panel) {
  blDoc* doc = PcDocOf(panel);
  // Asked before the dialog opens, so that no files are chosen when there is no package to receive
  // them.
  if (!PcMergePackage(doc, panel->GetSelectedItem())) return;
  spStdFile* files = PcStdFile();
  if (!files) return;
  const UINT32 types[] = {StdFileType(".mdl"), StdFileType(".bvr"), StdFileType(".ksc"), StdFileType(".dxf"),
                          StdFileType(".ras"), StdFileType(".aif"), StdFileType(".wav"), StdFileType(".mp3"),
                          StdFileType(".mid"), StdFileType(".tsk"), StdFileType(".phn")};
  // Filled with zeros, so the dialog starts with an empty text, and kept on the heap because of
  // its size.
  std::vector<CHAR> buffer(kPcAddFilesBuffer, 0);
  const INT32 choice =
      files->Ops()->OpenFilesForPackage(files, static_cast<INT32>(std::size(types)), types, "Add files",
                                        buffer.data(), kPcAddFilesBuffer, nullptr);
  if (choice <= 0) return;
  // "Current Package" 0, "New Package" 2, "New Stream" 3.
  const INT32 mode = choice == 1 ? 0 : choice;
  panel->AddFileList(buffer.data(), mode);
}

void PcSetHtmlFile(blDoc* doc) {
  spStdFile* files = PcStdFile();
  if (!doc || !files) return;
  CHAR current[kStdFilePathBytes] = "";
  doc->DocOps()->GetHTMLFile(doc, current);
  const UINT32 types[] = {StdFileType(".htm")};
  spStdFileResult result{};
  // Leaving the dialog without a choice keeps the document's HTML file as it was.
  if (files->Ops()->OpenFile(files, 1, types, "Choose an HTML file", current, &result, nullptr))
    doc->DocOps()->SetHTMLFile(doc, result.path);
}

// The stream package of Save Seekable Stream Files: the one stream package
// among the selected packages (none when two are); when no selected package
// is one, the one stream package of the project (none when there are
// several).
blPackage* PcFindStreamPackage(blDoc* doc) {
  auto isStream = [](frObject* o) {
    return blPackage::IsPackage(o) && (static_cast<blPackage*>(o)->pkgFlags & blPkgfStream);
  };
  blPackage* found = nullptr;
  // Two selected stream packages give a count of 2, so the project is not searched and the result
  // is null. With none selected and one in the project, the search raises the count from 0 to 1
  // and that package is returned.
  INT32 count = 0;
  for (blObject* item : PcSelectedObjects(doc))
    if (isStream(item)) {
      found = static_cast<blPackage*>(item);
      ++count;
    }
  if (count == 0)
    PcForEachBelow(doc, [&](frObject* o) {
      if (!isStream(o)) return;
      found = static_cast<blPackage*>(o);
      ++count;
    });
  return count == 1 ? found : nullptr;
}

void PcSaveAllMaterials(blDoc* doc) {
  spStdFile* files = PcStdFile();
  if (!doc || !files) return;
  CHAR folder[kStdFilePathBytes] = "";
  if (!files->Ops()->ChooseFolder(files, "Select a folder for the material(s)", folder, nullptr)) return;
  // The materials are gathered first and loaded afterwards, so the walk over the tree is finished
  // before any chunk is loaded.
  std::vector<blObject*> materials;
  PcForEachBelow(doc, [&](frObject* o) {
    if (blMaterial::IsMaterialItem(o)) materials.push_back(static_cast<blObject*>(o));
  });
  for (blObject* item : materials) {
    auObject* unit = item->BlOps()->LoadAuObject(item);
    if (!unit) continue;
    auto* material = reinterpret_cast<auMaterial*>(unit);
    material->MatOps()->SaveTextureFolder(material, folder);
    // Unloaded inside the loop, so this function holds only one material loaded at a time, however
    // many the project has.
    item->BlOps()->UnloadChunk(item);
  }
}

// A new package after the target, its insertion one undo step. The panel
// makes it, since the document attaches it without telling the tree: the
// panel's update gives it its entry (selected, in view), where the name
// editor then opens.
blPackage* PcNewPackage(ProjectPanel* panel, blPackage* target) {
  // The group ends when this function returns, so it is already closed when the command row opens
  // the name editor.
  PcUndoGroup group;
  return panel->NewPackageAfter(target, TRUE);
}

void PcNewTask(ProjectPanel* panel) {
  blDoc* doc = PcDocOf(panel);
  blPackage* package = PcMergePackage(doc, panel->GetSelectedItem());
  if (!package) return;
  auto* dialog = new SelectObjectDialog(kSelectTaskTypeDialogId, "BeTask");
  const INT32 answer = dialog->RunModal(nullptr);
  CHAR chosen[kSelectObjectNameBytes] = "";
  // The name is copied out because the dialog that holds it is deleted on the next line. The copy
  // stops one short of the buffer, whose zero filling then supplies the terminator.
  std::strncpy(chosen, dialog->chosenName, sizeof chosen - 1);
  delete dialog;
  if (answer != 1 || !chosen[0]) return;
  if (spClass* cls = doc->DocOps()->LoadScriptClass(doc, chosen)) blBeTask::UINewTask(cls, package);
}

// ---------------------------------------------------------------------------
// Enable rules

// Whether the material item's unit, loaded for the test, is in use.
BOOL PcMaterialInUse(blObject* item) {
  if (!blMaterial::IsMaterialItem(item)) return FALSE;
  const auUnitOps& ops = GetAuUnitOps();
  frObject* unit = ops.LoadAuObject ? ops.LoadAuObject(item) : nullptr;
  if (!unit) return FALSE;
  // The use count has to be read before the chunk is unloaded, since the unit belongs to that
  // chunk.
  const INT32 uses = ops.GetUseCount ? ops.GetUseCount(unit) : 0;
  if (ops.UnloadChunk) ops.UnloadChunk(item);
  return uses > 0;
}

BOOL PcCanFindAttachedGeometry(blObject* item) {
  BuilderApp* app = PcApp();
  // The window test comes first, so the material is loaded only when a model document is open.
  return app && app->FindWindowByTag(kTagModelDocument) && PcMaterialInUse(item);
}

// New Geometry: the merge package exists, holds no geometry item, and its
// pool has no world model named "Geometry".
BOOL PcCanMakeGeometry(blDoc* doc, blObject* item) {
  blPackage* package = PcMergePackage(doc, item);
  if (!package) return FALSE;
  // Looks only at the package's direct children, and before loading anything, so a package that
  // has a geometry item is turned down without touching its chunk.
  for (frObject* c = package->Ops()->GetDownObj(package); c; c = c->Ops()->GetRightObj(c))
    if (blGeometry::IsGeometryItem(c)) return FALSE;
  Pool* pool = package->BlOps()->LoadChunk(package);
  if (!pool) return FALSE;
  // Stays FALSE when the pool has no model array or the class is not known, and the command is
  // then allowed. The search must be finished before the chunk is unloaded below.
  BOOL found = FALSE;
  if (ModelArray* models = pool->root2) {
    spInstance* host = HostOfPool(pool);
    spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
    spClass* world = classes ? classes->Ops()->FindClassByName(classes, "DigiModel") : nullptr;
    if (world) found = models->Ops()->FindObject(models, world, "Geometry") != nullptr;
  }
  package->BlOps()->UnloadChunk(package);
  return !found;
}

blPackage* PcPackageItem(blObject* item) {
  return blPackage::IsPackage(item) ? static_cast<blPackage*>(item) : nullptr;
}

// ---------------------------------------------------------------------------
// The command table

// What a row's rules and action see.
struct PcContext {
  // Filled anew for each query or command, so the selected item is the one at that moment. Nothing
  // keeps the context after the row's functions return.
  ProjectPanel* panel;
  blDoc* doc;
  blObject* item;  // the single selected item, or null
  UINT32 id;
};

// Says how UpdateCommand treats a row. DoCommand does not look at it, so a kPcNever row such as
// 40010 still runs its action when the command arrives.
enum PcEnable : INT32 {
  kPcAlways,
  kPcNever,  // answered by the application: the query is not handled here
  kPcRule,
};

struct PcCommandRow {
  UINT32 id;
  PcEnable enable;
  // Must be set in a kPcRule row, where it is called without a null test. DoCommand does not ask
  // it before the action, so an action that needs a certain kind of item has to test for it again.
  BOOL (*rule)(const PcContext& c);                     // kPcRule: enabled when true
  void (*state)(const PcContext& c, frMenuItem* item);  // check or text; null: none
  BOOL (*action)(const PcContext& c);                   // the event handled (false: left unhandled)
};

BuilderHost* PcBuilder() { return PcHost(); }

// The entry the context menu is open on, or null.
frTreeEntry* PcContextEntry(ProjectPanel* panel) {
  ProjectList* list = panel->GetList();
  return list ? list->contextEntry : nullptr;
}

// Opens the in-place name editor on the object's entry.
void PcEditName(ProjectPanel* panel, frObject* object) {
  ProjectList* list = panel->GetList();
  if (frTreeEntry* entry = list ? list->FindObjectEntry(object) : nullptr) list->EditName(entry);
}

// Edit: the item's viewer; else a kind folder the context menu is open on
// opens as on a double click.
void PcEdit(ProjectPanel* panel, blObject* item) {
  if (item) {
    item->Ops()->MakeViewer(item);
    return;
  }
  // Reached only without a single selected item. An entry that is not a kind folder is ignored,
  // and so is a missing one.
  frTreeEntry* entry = PcContextEntry(panel);
  if (entry && (entry->flags & kEntryKindFolder)) panel->GetList()->OpenKindFolder(entry);
}

BOOL PcStopChecking(const PcContext& c) {
  c.panel->SetChecking(FALSE);
  return TRUE;
}

void PcOpenWebPage(const PcContext& c, INT32 debug) {
  // The save question comes before the browser is opened; when QuerySave returns false, the page
  // is not opened at all.
  if (!c.panel->QuerySave()) return;
  BuilderHost* bh = PcBuilder();
  if (bh && bh->publisher) bh->publisher->OpenWithBrowser(c.doc, debug);
}

void PcSetAudioType(blObject* item, INT32 type) {
  if (!blSound::IsSoundItem(item)) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  // Names the property by its byte offset in blSound and its size of 4 bytes. UISetProp gets the
  // address of the new value, so the value has to be of that same size, as INT32 is.
  moPropId id{item, 0, static_cast<UINT32>(offsetof(blSound, audioType)), 4, 0, moptSimple};
#pragma GCC diagnostic pop
  item->Ops()->UISetProp(item, &id, &type, frUpdPropChanged);
}

// Returns the first in tree order, whichever material was selected first.
blObject* PcFirstSelectedMaterial(blDoc* doc) {
  for (blObject* item : PcSelectedObjects(doc))
    if (blMaterial::IsMaterialItem(item)) return item;
  return nullptr;
}

BOOL PcSelectionHasMaterial(const PcContext& c) { return PcFirstSelectedMaterial(c.doc) != nullptr; }

UINT32 PcPasteText(INT32 format) {
  switch (format) {
    case kClipMaterials:
    case kClipImage:
      return kPcPasteMaterialsText;
    case kClipGeometry:
      return kPcPasteModelText;
    case kClipBehaviorTasks:
      return kPcPasteTasksText;
    case kClipObjects:
      return kPcPasteObjectsText;
    // Any other format has no text of its own. PcPasteState takes the 0 as a sign to leave the
    // menu item's text alone.
    default:
      return 0;
  }
}

// The first of "Materials", a bitmap, "Geometry", "BehaviorTasks" and
// "Objects" on the clipboard.
INT32 PcPasteMenuFormat() {
  BuilderApp* app = PcApp();
  frClipboard* clipboard = app ? app->clipboard : nullptr;
  if (!clipboard) return kClipNone;
  for (INT32 format : {kClipMaterials, kClipImage, kClipGeometry, kClipBehaviorTasks, kClipObjects})
    if (clipboard->HasFormat(format)) return format;
  return kClipNone;
}

BOOL PcPasteEnabled(const PcContext& c) {
  const INT32 format = PcPasteMenuFormat();
  if (format == kClipNone) return FALSE;
  if (format == kClipMaterials || format == kClipImage) return TRUE;
  // Other formats need at most one selected object. With geometry on the clipboard and two
  // packages selected Paste is disabled, while a bitmap could still be pasted.
  return PcSelectedObjects(c.doc).size() < 2;
}

void PcPasteState(const PcContext&, frMenuItem* item) {
  if (const UINT32 text = PcPasteText(PcPasteMenuFormat())) item->SetTextFromResource(text);
}

BOOL PcIsSound(const PcContext& c) { return blSound::IsSoundItem(c.item); }

void PcCheckAudio(const PcContext& c, frMenuItem* item) {
  // Serves both audio rows, so the wanted type follows from the command id: 40358 stands for
  // batVoice, and the other row for batMusic.
  const INT32 wanted = c.id == 40358 ? batVoice : batMusic;
  item->Check(blSound::IsSoundItem(c.item) && static_cast<blSound*>(c.item)->audioType == wanted);
}

UINT32 PcPackageFlags(const PcContext& c) {
  blPackage* package = PcPackageItem(c.item);
  // Gives 0 for an item that is no package, which makes a test for a missing flag succeed. The
  // rules of 40360 and 40361 therefore also ask PcPackageItem.
  return package ? package->pkgFlags : 0;
}

// clang-format off
const PcCommandRow kPcCommands[] = {
    {40003, kPcAlways, nullptr, nullptr,
     [](const PcContext& c) -> BOOL { PcStopChecking(c); c.panel->CloseProject(); return TRUE; }},
    {40004, kPcAlways, nullptr, nullptr,
     [](const PcContext& c) -> BOOL { PcStopChecking(c); c.panel->SaveProject(FALSE); return TRUE; }},
    {40009, kPcNever, nullptr, nullptr,
     [](const PcContext&) -> BOOL { if (UndoHistory* h = PcHistory()) h->ToggleUndo(); return TRUE; }},
    {40010, kPcNever, nullptr, nullptr,
     [](const PcContext&) -> BOOL { if (UndoHistory* h = PcHistory()) h->Undo(); return TRUE; }},
    {40011, kPcNever, nullptr, nullptr,
     [](const PcContext&) -> BOOL { if (UndoHistory* h = PcHistory()) h->Redo(); return TRUE; }},
    {40012, kPcRule, [](const PcContext& c) -> BOOL { return PcAnySelectedPasses(c.doc, kPcMayCopy, kPcMayClear); }, nullptr,
     [](const PcContext& c) -> BOOL { PcCopy(c.panel); PcClear(c.panel); return TRUE; }},
    {40013, kPcRule, [](const PcContext& c) -> BOOL { return PcAnySelectedPasses(c.doc, kPcMayCopy); }, nullptr,
     [](const PcContext& c) -> BOOL { PcCopy(c.panel); return TRUE; }},
    {40014, kPcRule, PcPasteEnabled, PcPasteState,
     [](const PcContext& c) -> BOOL { PcPaste(c.panel); return TRUE; }},
    {40015, kPcRule, [](const PcContext& c) -> BOOL { return PcAnySelectedPasses(c.doc, kPcMayClear); }, nullptr,
     [](const PcContext& c) -> BOOL { PcClear(c.panel); return TRUE; }},
    {40078, kPcRule, [](const PcContext& c) -> BOOL { return c.item != nullptr || PcContextEntry(c.panel) != nullptr; },
     nullptr, [](const PcContext& c) -> BOOL { PcEdit(c.panel, c.item); return TRUE; }},
    {40095, kPcRule, [](const PcContext& c) -> BOOL { return !PcSelectedObjects(c.doc).empty(); }, nullptr,
     [](const PcContext& c) -> BOOL { PcGroup(c.panel); return TRUE; }},
    {40096, kPcRule, [](const PcContext& c) -> BOOL { return blGroup::IsGroup(c.item); }, nullptr,
     [](const PcContext& c) -> BOOL { PcUngroup(c.panel); return TRUE; }},
    {40106, kPcRule, [](const PcContext& c) -> BOOL { return PcAnySelectedPasses(c.doc, kPcMayDuplicate); }, nullptr,
     [](const PcContext& c) -> BOOL { PcDuplicate(c.panel); return TRUE; }},
    {40115, kPcRule, [](const PcContext& c) -> BOOL { return c.item != nullptr; }, nullptr,
     [](const PcContext& c) -> BOOL { if (c.item) c.item->BlOps()->EditProperties(c.item); return TRUE; }},
    {40199, kPcAlways, nullptr, nullptr,
     [](const PcContext& c) -> BOOL { if (BuilderApp* a = PcApp()) a->OpenMaterialsPanel(c.doc); return TRUE; }},
    {40200, kPcAlways, nullptr, nullptr,
     [](const PcContext& c) -> BOOL { PcStopChecking(c); c.panel->SaveProject(TRUE); return TRUE; }},
    {40212, kPcRule, [](const PcContext& c) -> BOOL { return PcCanFindAttachedGeometry(c.item); }, nullptr,
     [](const PcContext& c) -> BOOL {
       // The rule is asked again because DoCommand does not check it, and the cast below is valid
       // only for a material.
       if (PcCanFindAttachedGeometry(c.item)) {
         auto* material = static_cast<blMaterial*>(c.item);
         material->MatOps()->FindAttachedGeom(material);
       }
       return TRUE;
     }},
    {40251, kPcRule, [](const PcContext& c) -> BOOL { return blMaterial::IsMaterialItem(c.item); },
     [](const PcContext&, frMenuItem* item) { item->SetText(kPcSaveMaterialText); },
     [](const PcContext& c) -> BOOL {
       // Takes the first selected material in tree order, which with a single selection is the
       // item the rule looked at.
       if (auto* material = static_cast<blMaterial*>(PcFirstSelectedMaterial(c.doc)))
         material->MatOps()->UISaveMaterial(material);
       return TRUE;
     }},
    {40252, kPcRule, [](const PcContext& c) -> BOOL { return PcProjectHoldsMaterial(c.doc); }, nullptr,
     [](const PcContext& c) -> BOOL { PcSaveAllMaterials(c.doc); return TRUE; }},
    {40254, kPcAlways, nullptr, nullptr,
     [](const PcContext& c) -> BOOL { PcAddFiles(c.panel); return TRUE; }},
    {40264, kPcAlways, nullptr, nullptr,
     [](const PcContext& c) -> BOOL {
       blPackage* made = PcNewPackage(c.panel, c.panel->GetTargetPackage());
       // The editor needs the entry that the panel made for the new package; if no package was
       // made, nothing is opened.
       if (made) PcEditName(c.panel, made);
       return TRUE;
     }},
    {40278, kPcRule, [](const PcContext& c) -> BOOL { return blGeometry::IsGeometryItem(c.item); }, nullptr,
     [](const PcContext& c) -> BOOL { PcExportModel(c.item); return TRUE; }},
    {40279, kPcAlways, nullptr, nullptr,
     [](const PcContext& c) -> BOOL { PcStopChecking(c); return PcExportBuilderFile(c.panel); }},
    {40281, kPcRule, [](const PcContext& c) -> BOOL { return PcCanMakeGeometry(c.doc, c.item); }, nullptr,
     [](const PcContext& c) -> BOOL { c.panel->NewGeometry(); PcClearHistory(); return TRUE; }},
    {40282, kPcAlways, nullptr, nullptr,
     [](const PcContext& c) -> BOOL { PcOpenWebPage(c, 0); return TRUE; }},
    {40310, kPcRule,
     [](const PcContext& c) -> BOOL {
       std::vector<blObject*> s = PcSelectedObjects(c.doc);
       // Only the first selected object in tree order is tested; behaviours further on do not
       // enable the command.
       return !s.empty() && blBehavior::IsBehaviorItem(s.front());
     }, nullptr,
     [](const PcContext& c) -> BOOL { c.doc->DocOps()->CleanupBehaviors(c.doc, FALSE); return TRUE; }},
    {40311, kPcAlways, nullptr, nullptr,
     [](const PcContext& c) -> BOOL { c.doc->DocOps()->CleanupBehaviors(c.doc, TRUE); return TRUE; }},
    {40325, kPcAlways, nullptr, nullptr,
     [](const PcContext& c) -> BOOL { c.panel->SaveWebFiles(nullptr); return TRUE; }},
    {40327, kPcRule, PcSelectionHasMaterial, nullptr,
     [](const PcContext& c) -> BOOL {
       if (BuilderApp* a = PcApp())
         if (blObject* m = PcFirstSelectedMaterial(c.doc)) a->ShowInBrowser(m, kPcCompressionTab);
       return TRUE;
     }},
    {40334, kPcAlways, nullptr, nullptr,
     [](const PcContext& c) -> BOOL { PcNewTask(c.panel); return TRUE; }},
    {40357, kPcRule, [](const PcContext& c) -> BOOL { return c.item != nullptr; }, nullptr,
     [](const PcContext& c) -> BOOL {
       if (BuilderApp* a = PcApp(); a && c.item)
         new DependenciesPanel(a->GetFrameWindow(), frRect{100, 100, 400, 400}, 3, c.item);
       return TRUE;
     }},
    {40358, kPcRule, PcIsSound, PcCheckAudio,
     [](const PcContext& c) -> BOOL { PcSetAudioType(c.item, batVoice); return FALSE; }},
    {40359, kPcRule, PcIsSound, PcCheckAudio,
     [](const PcContext& c) -> BOOL { PcSetAudioType(c.item, batMusic); return FALSE; }},
    {40360, kPcRule,
     [](const PcContext& c) -> BOOL { return PcPackageItem(c.item) && !(PcPackageFlags(c) & (blPkgfCache | blPkgfMain)); },
     [](const PcContext& c, frMenuItem* item) { item->Check((PcPackageFlags(c) & blPkgfStream) != 0); },
     [](const PcContext& c) -> BOOL {
       // The rules keep the two toggles apart: this one is disabled on a package with the cache or
       // main flag, and the cache toggle on one with the stream flag.
       if (blPackage* p = PcPackageItem(c.item)) p->PkgOps()->UIToggleStream(p);
       return TRUE;
     }},
    {40361, kPcRule,
     [](const PcContext& c) -> BOOL { return PcPackageItem(c.item) && !(PcPackageFlags(c) & blPkgfStream); },
     [](const PcContext& c, frMenuItem* item) { item->Check((PcPackageFlags(c) & blPkgfCache) != 0); },
     [](const PcContext& c) -> BOOL {
       if (blPackage* p = PcPackageItem(c.item)) p->PkgOps()->UIToggleCache(p);
       return TRUE;
     }},
    {40362, kPcRule, [](const PcContext& c) -> BOOL { return (PcPackageFlags(c) & blPkgfStream) != 0; }, nullptr,
     [](const PcContext& c) -> BOOL {
       // The stream flag is tested again, so the bandwidth dialog is opened only for a stream
       // package.
       if (blPackage* p = PcPackageItem(c.item); p && (p->pkgFlags & blPkgfStream)) ShowBandwidth(p);
       return TRUE;
     }},
    {40363, kPcRule, [](const PcContext& c) -> BOOL { return PcPackageItem(c.item) != nullptr; }, nullptr,
     [](const PcContext& c) -> BOOL {
       if (blPackage* p = PcPackageItem(c.item)) p->PkgOps()->UISaveWeb(p, FALSE);
       return TRUE;
     }},
    {40366, kPcRule, [](const PcContext& c) -> BOOL { return c.item && !blScript::IsScript(c.item); }, nullptr,
     [](const PcContext& c) -> BOOL { if (c.item && !blScript::IsScript(c.item)) PcEditName(c.panel, c.item); return TRUE; }},
    {40421, kPcAlways, nullptr, nullptr,
     [](const PcContext& c) -> BOOL { c.doc->DocOps()->ClearSelect(c.doc); return TRUE; }},
    {40434, kPcAlways, nullptr, nullptr,
     [](const PcContext& c) -> BOOL { PcOpenWebPage(c, 1); return TRUE; }},
    {40435, kPcAlways, nullptr, nullptr,
     [](const PcContext& c) -> BOOL { PcSetHtmlFile(c.doc); return TRUE; }},
    {40512, kPcRule, [](const PcContext& c) -> BOOL { return PcFindStreamPackage(c.doc) != nullptr; }, nullptr,
     [](const PcContext& c) -> BOOL {
       // The package is searched for again when the command runs. A null result must not reach
       // SaveWebFiles, where null means a save without a stream package, as command 40325 asks
       // for.
       if (blPackage* stream = PcFindStreamPackage(c.doc)) c.panel->SaveWebFiles(stream);
       return TRUE;
     }},
};
// clang-format on

const PcCommandRow* PcFindCommand(UINT32 id) {
  // The first row with the id wins, so an id should appear in the table only once.
  for (const PcCommandRow& row : kPcCommands)
    if (row.id == id) return &row;
  return nullptr;
}

BOOL PcBuilding() {
  BuilderHost* bh = PcBuilder();
  return bh && bh->building;
}

}  // namespace

BOOL ProjectPanel::UpdateCommand(frEvent* event) {
  // For a query the event carries the menu item itself in its value, and the command id is read
  // from that item.
  auto* item = event ? FromLowWord<frMenuItem>(event->value) : nullptr;
  if (!item) return FALSE;
  const UINT32 id = static_cast<UINT32>(item->id);
  // Tested before the build check, so that Exit is left to others even while the host builds.
  if (id == kPcExit) return FALSE;
  // While the host builds, every item stays disabled.
  if (PcBuilding()) return TRUE;
  const PcCommandRow* row = PcFindCommand(id);
  blDoc* doc = GetDocument();
  // Returning FALSE here leaves the menu item untouched and the query unanswered, which the Undo
  // rows rely on.
  if (!row || row->enable == kPcNever || !doc) return FALSE;
  const PcContext context{this, doc, GetSelectedItem(), id};
  // A kPcAlways row has no rule, and the OR stops before the null pointer would be called.
  // kPcNever rows have already left above.
  item->Enable(row->enable == kPcAlways || row->rule(context));
  // Runs for a disabled item too, so its check mark or text is still brought up to date.
  if (row->state) row->state(context, item);
  return TRUE;
}

BOOL ProjectPanel::DoCommand(frEvent* event) {
  if (!event) return FALSE;
  // Here the value is the command id itself, unlike in UpdateCommand, where it leads to a menu
  // item.
  const UINT32 id = event->value;
  if (id == kPcExit) return FALSE;
  // TRUE reports the command as handled, so it is swallowed during a build and not passed on.
  if (PcBuilding()) return TRUE;
  const PcCommandRow* row = PcFindCommand(id);
  blDoc* doc = GetDocument();
  if (!row || !doc) return FALSE;
  const PcContext context{this, doc, GetSelectedItem(), id};
  return row->action(context);
}

BOOL ProjectPanel::SaveWebFiles(blPackage* streamPackage) {
  blDoc* doc = GetDocument();
  if (!doc) return FALSE;
  SetChecking(FALSE);
  // The scripts in use are marked before SaveAsWeb is called.
  doc->DocOps()->MarkUsedScripts(doc);
  // All fields start at zero, and only the stream package is filled in.
  blSaveWebParms parms{};
  parms.streamPkg = streamPackage;
  return doc->DocOps()->SaveAsWeb(doc, &parms);
}
