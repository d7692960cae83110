// What a property row does beyond choosing and typing values: the menu of
// an object reference, the editors a field opens by its type (colour
// chooser, transform and structure editors, file chooser, text editors)
// and the drops of project items, builder objects, units and behaviours
// onto reference and string fields. Every change is one undoable step of
// the application's history.
#include <cstring>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/PropCommands.h"
#include "builder/blObject.h"
#include "core/kernel/Pool.h"
#include "core/kernel/PtrList.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "core/math/fxMat4.h"
#include "core/math/fxTransformXYZ.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/render/ctab.h"
#include "frame/frPopupMenu.h"
#include "framework/PropEditAccess.h"
#include "framework/frApp.h"
#include "framework/frPropList.h"
#include "framework/frStructDialog.h"
#include "framework/frTextEditors.h"
#include "framework/frUrlDialog.h"
#include "script/TypeModel.h"

namespace {

// Starts with every hook null, so each caller tests a hook before calling it and does without that
// step when it is absent.
PropEditAccess g_propEditAccess{};

// Reference menu positions; separators count.
enum RefMenuItem : INT32 {
  // These values must follow the order in which BuildReferenceMenu adds its items, because
  // ApplyReferenceChoice switches on the bare position. The three separators take 2, 5 and 8,
  // which is why the numbering has gaps; an item added or moved there must be renumbered here and
  // in kBits.
  kRefClear = 0,
  kRefUrl = 1,
  kRefLoadImmediate = 3,
  kRefPageRelative = 4,
  kRefContextRelative = 6,
  kRefContextFirst = 7,
  // Class items fill this position and all after it. Their number varies with the field, so the
  // class itself travels in the item's data and not in the position.
  kRefFirstClass = 9,
};

spInstance* PropEditHost() {
  frApp* app = frApp::Current();
  return app ? app->GetHost() : nullptr;
}

// Returns null for a missing host or table and for a null or empty name, so callers can pass the
// result straight on to ClassIsA, which answers FALSE for it.
spClass* FindClassNamed(spInstance* host, const CHAR* name) {
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  return table && name && name[0] ? table->Ops()->FindClassByName(table, name) : nullptr;
}

// A null on either side counts as "not derived", so failed class lookups need no separate test by
// the callers.
BOOL ClassIsA(spClass* cls, spClass* base) { return cls && base && cls->vtbl->IsAEx(cls, base); }

// The reference stored in the row's field, 0 for none.
spObjRef RowReference(frPropEntry* row) {
  spObjRef ref = 0;
  // Copied bytewise because the field is raw memory in a data block, with no assumption made about
  // its type or alignment.
  std::memcpy(&ref, row->GetValuePtr(), sizeof ref);
  return ref;
}

// Null when the row's block belongs to no pool; references can then be neither read nor copied.
spObjRefTable* RowRefTable(frPropEntry* row) {
  Pool* pool = row->BlockPool();
  return pool ? ObjRefTableOfPool(pool) : nullptr;
}

// A text of the pool's string table, "" for none.
const CHAR* PoolText(Pool* pool, strHandle h) {
  StrTable* table = h ? StrTableOfHandle(pool, h) : nullptr;
  const CHAR* text = table ? StrTable::GetPtr(table, h) : nullptr;
  return text ? text : "";
}

// The handle belongs to the string table of this pool and is to be stored only in fields of blocks
// from the same pool. Returns 0 without a pool or string table.
strHandle AddPoolText(Pool* pool, const CHAR* text) {
  strHandle h = 0;
  if (StrTable* table = pool ? StrTableOfPool(pool) : nullptr) StrTable::Add(table, text, &h);
  return h;
}

// The attribute text of the row's field (on the field, then along its
// types); FALSE when absent.
BOOL RowAttribute(frPropEntry* row, const CHAR* name, CHAR* buffer, UINT32 size) {
  buffer[0] = 0;
  SymTok holder = row->AttributeHolder();
  return holder && row->typeModel && row->typeModel->GetAttributeText(holder, name, buffer, size);
}

// Only presence counts here; the attribute's text is read into a scratch buffer and dropped.
BOOL RowHasAttribute(frPropEntry* row, const CHAR* name) {
  CHAR text[kPropTextBytes];
  return RowAttribute(row, name, text, sizeof text);
}

// The field's descriptor with size and type filled.
moPropId RowPropId(frPropEntry* row, UINT32 size, INT32 type) {
  // BuildPropId fills in where the field is; size and type are then overwritten, since the caller
  // decides how the bytes are to be treated, for example as a string handle, an object reference
  // or plain bytes.
  moPropId id{};
  row->BuildPropId(&id);
  id.size = size;
  id.type = type;
  return id;
}

// The size of the row's value.
UINT32 RowValueSize(frPropEntry* row) {
  SymTok type = row->GetValueType();
  return type && row->typeModel ? row->typeModel->GetSize(type) : 0;
}

// Stores through the edit target's UISetProp, or straight into the field
// when the row has none.
void StoreRowValue(frPropEntry* row, moPropId* id, const void* data, INT32 update) {
  // In the direct case id->size bytes are read from data, so the caller's buffer must be at least
  // that long. That write does not pass through UISetProp, and it is skipped when the descriptor
  // yields no address.
  if (row->editTarget)
    row->editTarget->Ops()->UISetProp(row->editTarget, id, data, update);
  else if (UINT8* value = PropValueAddress(*id))
    std::memcpy(value, data, id->size);
}

// The standard file dialog in open mode ("Select a file") starting at the
// text; TRUE with the full path.
BOOL SelectAFile(const CHAR* initial, CHAR* path) {
  spInstance* host = PropEditHost();
  spStdFile* dialogs = host ? host->GetStdFile() : nullptr;
  if (!dialogs) return FALSE;
  CHAR start[kStdFilePathBytes];
  // strncpy leaves the buffer unterminated when the text fills it, hence the explicit zero on the
  // last byte. A longer initial path is cut, not refused.
  std::strncpy(start, initial ? initial : "", sizeof start - 1);
  start[sizeof start - 1] = 0;
  spStdFileResult result{};
  const UINT32 allFiles = 0;
  if (!dialogs->Ops()->OpenFile(dialogs, 1, &allFiles, "Select a file", start, &result, nullptr))
    return FALSE;
  // Copies the full fixed size, so path must have room for kStdFilePathBytes. On cancel the
  // function has already returned and path is untouched.
  std::memcpy(path, result.path, kStdFilePathBytes);
  path[kStdFilePathBytes - 1] = 0;
  return TRUE;
}

// The title of a text editor: the edit target's name, "." and the field's
// display name.
void TextEditorTitle(frPropEntry* row, CHAR* title, INT32 size) {
  // Zeroed first, so a row without an edit target, or a target without GetName, gives a title that
  // starts with the dot, such as ".field".
  CHAR name[kPropTextBytes] = {};
  if (row->editTarget && row->editTarget->Ops()->GetName)
    row->editTarget->Ops()->GetName(row->editTarget, name);
  CHAR field[kPropTextBytes] = {};
  row->GetDisplayName(field);
  std::snprintf(title, static_cast<size_t>(size), "%s.%s", name, field);
}

// The text editor for the field: modal, the text dialog runs and goes; else
// the field's text window.
void OpenTextEditor(frPropEntry* row, moPropId* id, BOOL modal) {
  // Both parts of the title are at most kPropTextBytes long including their terminators, so twice
  // that size holds them with the dot between.
  CHAR title[2 * kPropTextBytes];
  TextEditorTitle(row, title, sizeof title);
  if (!modal) {
    // The window is opened and control returns at once, whereas the modal branch below waits in
    // RunModal and deletes the dialog afterwards.
    OpenTextWindow(row->editTarget, id, title);
    return;
  }
  frTextDialog* dialog = new frTextDialog(row->editTarget, id, title);
  if (!dialog) return;
  dialog->RunModal(nullptr);
  delete dialog;
}

BOOL EditColour(frPropEntry* row, UINT32 size) {
  spInstance* host = PropEditHost();
  ctab* colours = host ? host->GetCtab() : nullptr;
  // Returns TRUE here too: the field is a colour and counts as handled, even when no chooser can
  // be shown or the user cancels.
  if (!colours || size < sizeof(ctColor)) return TRUE;
  ctColor colour{};
  std::memcpy(&colour, row->GetValuePtr(), sizeof colour);
  if (!colours->Ops()->ChooseColor(colours, &colour)) return TRUE;
  moPropId id = RowPropId(row, size, moptSimple);
  // The value is rebuilt at the field's full size, current bytes first and the chosen colour over
  // the front. Bytes beyond sizeof(ctColor) therefore keep their values when the whole field is
  // stored.
  std::vector<UINT8> value(size, 0);
  std::memcpy(value.data(), row->GetValuePtr(), size);
  std::memcpy(value.data(), &colour, sizeof colour);
  StoreRowValue(row, &id, value.data(), frUpdChanged);
  return TRUE;
}

// A matrix field through the transform editor: a transformXYZ made from the
// matrix (rotation preset to XYZ Euler angles) is edited as a structure;
// after OK the matrix made back from it is stored.
BOOL EditMatrix(frPropEntry* row, UINT32 size) {
  TypeModel* model = row->typeModel;
  SymTok transformType = model ? model->FindTypeByName("transformXYZ") : 0;
  // Without a known transformXYZ structure, or with a field too small for a matrix, FALSE is
  // returned and EditValue reports that no editor was opened.
  if (!transformType || !model->IsStruct(transformType) || size < sizeof(fxMat4)) return FALSE;
  fxMat4 matrix;
  std::memcpy(&matrix, row->GetValuePtr(), sizeof matrix);
  transformXYZ transform{};
  // Set before the conversion, because fxMat4ToTransformXYZ gets the transform by reference with
  // the rotation form already chosen.
  transform.rotation = EulerXYZ;
  fxMat4ToTransformXYZ(matrix, transform);
  // The dialog works on the local transform and gets no field descriptor, unlike the one in
  // EditStructure. The matrix is converted back and stored below, and only for answer 1.
  frStructDialog* dialog = new frStructDialog(row->editTarget, &transform, transformType, model);
  if (!dialog) return TRUE;
  const INT32 answer = dialog->RunModal(nullptr);
  delete dialog;
  // Without an edit target the transform can be looked at and changed in the dialog, but nothing
  // is written back.
  if (answer != 1 || !row->editTarget) return TRUE;
  fxTransformXYZToMat4(transform, matrix);
  std::vector<UINT8> value(size, 0);
  std::memcpy(value.data(), row->GetValuePtr(), size);
  std::memcpy(value.data(), &matrix, sizeof matrix);
  moPropId id = RowPropId(row, size, moptSimple);
  row->editTarget->Ops()->UISetProp(row->editTarget, &id, value.data(), frUpdPropChanged);
  return TRUE;
}

// Any other structure: the structure editor on the field's own bytes,
// which stores the whole structure in one step on OK.
BOOL EditStructure(frPropEntry* row, SymTok type, UINT32 size) {
  // The descriptor is handed to the dialog only when there is an edit target to store through;
  // otherwise null is passed. The dialog's answer is not needed here, as storing is its own work.
  moPropId id = RowPropId(row, size, moptSimple);
  frStructDialog* dialog = new frStructDialog(row->editTarget, row->GetValuePtr(), type, row->typeModel,
                                              row->editTarget ? &id : nullptr);
  if (!dialog) return TRUE;
  dialog->RunModal(nullptr);
  delete dialog;
  return TRUE;
}

// An object reference: the viewer of the builder item behind the
// referenced object (an engine Object stands for its unit, a unit for its
// root builder item).
BOOL OpenReferenceViewer(frPropEntry* row) {
  spInstance* host = PropEditHost();
  // With Alt held the viewer is not opened and FALSE goes back through EditValue, leaving the
  // action to the caller.
  if (osSupSvc* sup = host ? host->GetOsSup() : nullptr)
    if (sup->Ops()->IsAltDown(sup)) return FALSE;
  const spObjRef ref = RowReference(row);
  spObjRefTable* table = RowRefTable(row);
  if (!ref || !table) return FALSE;
  // The object got here stays bound until UnbindRef below, so any new early return between the two
  // must release it as well. The original pointer is kept in object, since item is replaced on the
  // way.
  spHandle* object = table->Ops()->GetRefObj(table, ref);
  BOOL handled = FALSE;
  spHandle* item = object;
  // Each step tests what the previous one produced, so the walk can start at any level: an Object
  // leads to its unit, a unit to its root builder item, and a builder item is used directly. A
  // null on the way ends it with FALSE.
  if (item && IsKindNamed(item->GetClass(), "Object")) item = static_cast<Object*>(item)->GetAuObj();
  if (item && IsKindNamed(item->GetClass(), "auObject"))
    item =
        GetPropEditAccess().rootBlObj ? GetPropEditAccess().rootBlObj(static_cast<auObject*>(item)) : nullptr;
  if (item && IsKindNamed(item->GetClass(), "blObject")) {
    // The reference counts as handled once a builder item is found, even when no makeViewer hook
    // is installed.
    if (GetPropEditAccess().makeViewer) GetPropEditAccess().makeViewer(static_cast<blObject*>(item));
    handled = TRUE;
  }
  if (object) table->Ops()->UnbindRef(table, ref);
  return handled;
}

}  // namespace

void SetPropEditAccess(const PropEditAccess* access) {
  // The hooks are copied, so the caller's structure need not outlive the call. Null puts all hooks
  // back to absent.
  g_propEditAccess = access ? *access : PropEditAccess{};
}

const PropEditAccess& GetPropEditAccess() { return g_propEditAccess; }

void RegisteredClasses(spInstance* host, std::vector<spClass*>* out) {
  // Cleared before any test, so a caller gets an empty list, not stale entries, when there is no
  // host or class table.
  out->clear();
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  uArray* classes = table ? table->classes.get() : nullptr;
  if (!classes) return;
  // Element 0 is left out and the walk begins at 1. Null entries in between are skipped, so list
  // positions do not correspond to table indices.
  for (INT32 i = 1; i < classes->GetNumElements(); ++i) {
    ptr32<spClass> cls;
    std::memcpy(&cls, uArray::GetElemPtr(classes, i), sizeof cls);
    if (cls) out->push_back(cls.get());
  }
}

BOOL ClassDerivesFromNamed(spInstance* host, spClass* cls, const CHAR* name) {
  return ClassIsA(cls, FindClassNamed(host, name));
}

// ---------------------------------------------------------------------------
// The reference menu

void frPropEntry::BuildReferenceMenu(frPopupMenu* menu) {
  // The menu describes an existing reference record. With a zero reference, no table or no record
  // it stays empty, without even the Clear item.
  const spObjRef ref = RowReference(this);
  spObjRefTable* table = RowRefTable(this);
  ObjRefRec* rec = ref && table ? table->Ops()->GetRefPtr(table, ref) : nullptr;
  if (!rec) return;
  Pool* pool = BlockPool();
  const UINT32 flags = rec->itsFlags;
  CHAR text[kPropTextBytes + 8];
  menu->AddItem("Clear", 0);
  std::snprintf(text, sizeof text, "URL: %s", PoolText(pool, rec->itsURL));
  menu->AddItem(text, 0);
  menu->AddSeparator();
  menu->CheckItem(menu->AddItem("Load Immediate", 0), (flags & orfLoadImmediate) != 0);
  menu->CheckItem(menu->AddItem("Page Relative URL", 0), (flags & orfPageRelative) != 0);
  menu->AddSeparator();
  menu->CheckItem(menu->AddItem("Context-Relative", 0), (flags & orfUseContext) != 0);
  menu->CheckItem(menu->AddItem("Context First", 0), (flags & orfContextFirst) != 0);
  menu->AddSeparator();

  spInstance* host = PropEditHost();
  // Null when the record names no class or the name is not found; the test against the current
  // class in the loop below is then skipped.
  spClass* current = rec->itsClass ? table->Ops()->FindClass(table, rec->itsClass) : nullptr;
  CHAR refClass[kPropTextBytes], refClass2[kPropTextBytes];
  const BOOL hasRefClass = RowAttribute(this, "refClass", refClass, sizeof refClass);
  const BOOL hasRefClass2 = RowAttribute(this, "refClass2", refClass2, sizeof refClass2);
  spClass* objectClass = FindClassNamed(host, "Object");
  std::vector<spClass*> classes;
  RegisteredClasses(host, &classes);
  for (spClass* cls : classes) {
    if (!(cls->flags & spfRuntime) || !ClassIsA(cls, objectClass)) continue;
    // A class passes if it derives from either named class. An attribute that names an
    // unregistered class matches nothing, so if it is the only one present no class items are
    // added.
    if (hasRefClass || hasRefClass2) {
      const BOOL first = hasRefClass && ClassIsA(cls, FindClassNamed(host, refClass));
      const BOOL second = hasRefClass2 && ClassIsA(cls, FindClassNamed(host, refClass2));
      if (!first && !second) continue;
    }
    // Only classes on the same line of descent as the current one are offered. If B derives from A
    // and C from B, then with B current all three stay, while another class derived from A is left
    // out.
    if (current && !ClassIsA(cls, current) && !ClassIsA(current, cls)) continue;
    // The class pointer is packed into the item's data word; ApplyReferenceChoice unpacks it with
    // FromLowWord, so the two must be changed together.
    const INT32 position = menu->AddItem(cls->className.get(), LowWord(cls));
    if (cls == current) menu->CheckItem(position, TRUE);
  }
}

void frPropEntry::ApplyReferenceChoice(INT32 index, UINT32 data) {
  moPropId id = RowPropId(this, sizeof(spObjRef), moptObjRef);
  spObjRefTable* table = RowRefTable(this);
  const spObjRef ref = RowReference(this);
  Pool* pool = BlockPool();
  // Stays 0 unless a copy is made, and 0 is what Clear stores: the command at the end then empties
  // the field.
  spObjRef value = 0;
  // A copy of the current reference, for the choices that change one of
  // its parts; 0 when the field holds none.
  auto copyOfReference = [&]() -> ObjRefRec* {
    // The choices work on a copy and leave the record in use unchanged, so the edit is a swap of
    // one reference value for another. That lets a single property command carry it. The table is
    // looked up from the pool again after CopyRef, and the record is fetched from that table.
    if (!table || !ref) return nullptr;
    value = table->Ops()->CopyRef(table, ref, table, static_cast<spHandle*>(dataBlock));
    table = ObjRefTableOfPool(pool);
    return value ? table->Ops()->GetRefPtr(table, value) : nullptr;
  };
  switch (index) {
    case kRefClear:
      break;
    case kRefUrl: {
      ObjRefRec* current = table && ref ? table->Ops()->GetRefPtr(table, ref) : nullptr;
      frUrlDialog* dialog = new frUrlDialog(kUrlDialogId);
      if (!dialog) return;
      dialog->SetUrlText(current ? PoolText(pool, current->itsURL) : "");
      const INT32 answer = dialog->RunModal(nullptr);
      CHAR url[kUrlTextBytes];
      // Taken out before the dialog is deleted, as the text belongs to the dialog.
      std::memcpy(url, dialog->GetUrlText(), sizeof url);
      delete dialog;
      // Tested before copyOfReference is called, so a cancelled dialog leaves no extra reference
      // in the table.
      if (answer != 1) return;
      const CHAR* text = url;
      while (*text == ' ') ++text;
      ObjRefRec* copy = copyOfReference();
      if (!copy) return;
      // Text of nothing but spaces ends up empty after the skip above and gives handle 0, which
      // removes the URL from the copy.
      const strHandle h = text[0] ? AddPoolText(pool, text) : 0;
      // The record is fetched anew because AddPoolText has worked on the same pool in between; the
      // pointer from before that call is not used again.
      copy = ObjRefTableOfPool(pool)->Ops()->GetRefPtr(ObjRefTableOfPool(pool), value);
      if (copy) copy->itsURL = h;
      break;
    }
    case kRefLoadImmediate:
    case kRefPageRelative:
    case kRefContextRelative:
    case kRefContextFirst: {
      static constexpr UINT32 kBits[] = {
          0, 0, 0, orfLoadImmediate, orfPageRelative, 0, orfUseContext, orfContextFirst};
      ObjRefRec* copy = copyOfReference();
      if (!copy) return;
      // The table is indexed by menu position, with zeros at positions that are not flags.
      // Exclusive or makes the item a toggle: position 4 sets orfPageRelative when it was clear,
      // and the same choice on the new reference clears it again.
      copy->itsFlags ^= kBits[index];
      break;
    }
    default: {
      // Separator positions 2, 5 and 8 and a negative index from a dismissed menu leave here,
      // before any edit is made.
      if (index < kRefFirstClass) return;
      spClass* cls = FromLowWord<spClass>(data);
      ObjRefRec* copy = cls ? copyOfReference() : nullptr;
      if (!copy) return;
      // The class is stored by name in the pool's string table, and BuildReferenceMenu finds it
      // again through FindClass. As with the URL, the record is fetched again after the text is
      // added.
      const strHandle h = AddPoolText(pool, cls->className.get());
      copy = ObjRefTableOfPool(pool)->Ops()->GetRefPtr(ObjRefTableOfPool(pool), value);
      if (copy) copy->itsClass = h;
      break;
    }
  }
  frObject::ApplyEdit(editTarget,
                      UndoCommandPtr(new SetPropCommand(editTarget, &id, &value, frUpdPropChanged)));
}

// ---------------------------------------------------------------------------
// Field editors

BOOL frPropEntry::EditValue(BOOL modal) {
  // TRUE means the field's type has an editor that took the request, also when the user cancelled;
  // FALSE means nothing was opened. The modal flag matters only to the text editors.
  SymTok type = GetValueType();
  if (!type || !typeModel) return FALSE;
  const UINT32 kind = GetKind(FALSE);
  const UINT32 size = RowValueSize(this);
  switch (kind) {
    case symSTRUCT: {
      CHAR name[kPropTextBytes];
      StructTypeName(typeModel, type, name, sizeof name);
      if (std::strcmp(name, "ctColor") == 0) return EditColour(this, size);
      if (std::strcmp(name, "fxMat4") == 0) return EditMatrix(this, size);
      return EditStructure(this, type, size);
    }
    case symSTRING: {
      moPropId id = RowPropId(this, size, moptString);
      if (RowHasAttribute(this, "aFilename")) {
        strHandle current = 0;
        std::memcpy(&current, GetValuePtr(), sizeof current);
        CHAR path[kStdFilePathBytes];
        // A cancelled file dialog still counts as handled, and the text editor is not opened in
        // its place.
        if (!SelectAFile(PoolText(BlockPool(), current), path)) return TRUE;
        const strHandle h = AddPoolText(BlockPool(), path);
        editTarget->Ops()->UISetProp(editTarget, &id, &h, frUpdPropChanged);
        return TRUE;
      }
      OpenTextEditor(this, &id, modal);
      return TRUE;
    }
    case symARRAY: {
      SymTok element = typeModel->GetElementType(typeModel->ResolveType(type));
      // Only arrays of one-byte elements are treated as text. Refusing size 0 also keeps the size
      // - 1 below from wrapping around.
      if (!element || typeModel->GetSize(element) != 1 || size == 0) return FALSE;
      moPropId id = RowPropId(this, size, moptSimple);
      if (RowHasAttribute(this, "aFilename")) {
        CHAR current[kStdFilePathBytes] = {};
        // At least one zero byte remains at the end of current, whether the field is shorter than
        // the buffer or is cut to fit, so it can be read as a string even if the field has no
        // terminator.
        std::memcpy(current, GetValuePtr(), size < sizeof current ? size : sizeof current - 1);
        CHAR path[kStdFilePathBytes];
        if (!SelectAFile(current, path)) return TRUE;
        // The buffer has the field's exact size and starts zeroed, so at most size - 1 characters
        // are copied and the rest stays zero. A 64-byte field takes 63 characters of the path; a
        // longer path is cut.
        std::vector<CHAR> bytes(size, 0);
        std::strncpy(bytes.data(), path, size - 1);
        editTarget->Ops()->UISetProp(editTarget, &id, bytes.data(), frUpdPropChanged);
        return TRUE;
      }
      OpenTextEditor(this, &id, modal);
      return TRUE;
    }
    case symINT32:
      // Object references are stored as 32-bit integers and so arrive under this kind; plain
      // integers have no editor here.
      return IsObjRef() ? OpenReferenceViewer(this) : FALSE;
    default:
      return FALSE;
  }
}

// ---------------------------------------------------------------------------
// Drops

namespace {

// The first object of a drag record (a pointer list).
frObject* DraggedObject(void* drag) {
  // The record is cast without a check, so the caller must pass a PtrList whose items are
  // frObjects. Further items in the list are ignored.
  auto* list = static_cast<PtrList*>(drag);
  if (!list || !list->head) return nullptr;
  return static_cast<frObject*>(list->head->item.get());
}

BOOL IsBuilderObject(frObject* o) { return o && IsKindNamed(o->GetClass(), "blObject"); }
BOOL IsUnitObject(frObject* o) { return o && IsKindNamed(o->GetClass(), "auObject"); }
BOOL IsProjectFile(frObject* o) { return o && IsKindNamed(o->GetClass(), "blFile"); }
BOOL IsScriptItem(frObject* o) { return o && IsKindNamed(o->GetClass(), "blScript"); }

// The engine class a project file's builder class stands for.
const CHAR* EngineClassOfBuilderClass(const CHAR* builderClass) {
  static const struct {
    const CHAR* builder;
    const CHAR* engine;
  } kStandsFor[] = {
      {"blBeTask", "BeTask"}, {"blMaterial", "Material"}, {"blGeometry", "Geometry"},
      {"blSound", "Sound"},   {"blBehavior", "Behavior"}, {"blPhoneme", "Phoneme"},
  };
  // Names outside the table come back unchanged: "blSound" gives "Sound", while a class not listed
  // is looked up under its own name.
  for (const auto& s : kStandsFor)
    if (std::strcmp(s.builder, builderClass) == 0) return s.engine;
  return builderClass;
}

}  // namespace

BOOL frPropEntry::AcceptsDrop(void* drag) {
  frObject* dragged = DraggedObject(drag);
  if (!symbol || readOnly || !dragged) return FALSE;
  if (!IsBuilderObject(dragged) && !IsUnitObject(dragged) && !IsProjectFile(dragged)) return FALSE;
  // A string field takes just the name of what is dropped, so no class is checked for it.
  if (GetKind(FALSE) == symSTRING) return TRUE;
  if (!IsObjRef()) return FALSE;
  CHAR refClass[kPropTextBytes];
  // A reference field without a refClass attribute sets no limit on the class and takes any of the
  // three kinds.
  if (!RowAttribute(this, "refClass", refClass, sizeof refClass)) return TRUE;
  spInstance* host = PropEditHost();
  const PropEditAccess& access = GetPropEditAccess();
  spClass* cls = nullptr;
  // The order of the tests matters: a file or script may also be a blObject, and must be judged by
  // its own branch before the general one is reached.
  if (IsProjectFile(dragged)) {
    // A project file is judged by its builder class alone, mapped to an engine class name, so
    // hovering over a field loads nothing.
    spClass* builder =
        access.fileBuilderClass ? access.fileBuilderClass(static_cast<blObject*>(dragged)) : nullptr;
    if (!builder) return FALSE;
    if (IsKindNamed(builder, "blScript")) return TRUE;
    cls = FindClassNamed(host, EngineClassOfBuilderClass(builder->className.get()));
  } else if (IsScriptItem(dragged)) {
    cls = access.scriptFirstClass ? access.scriptFirstClass(static_cast<blObject*>(dragged)) : nullptr;
    if (!ClassDerivesFromNamed(host, cls, "BeTask")) return FALSE;
  } else if (IsBuilderObject(dragged)) {
    cls = access.getObjectClass ? access.getObjectClass(static_cast<blObject*>(dragged)) : nullptr;
  } else {
    auto* unit = static_cast<auObject*>(dragged);
    spHandle* object = unit->itsMdObj;
    // A unit without an engine object is accepted here; Drop then stores nothing into a reference
    // field, because it has no object to refer to.
    if (!object) return TRUE;
    // A unit of this kind is accepted only when it is the root of its own tree, not as a part of
    // another.
    if (IsKindNamed(unit->GetClass(), "auBeTask") && unit->Ops()->GetRoot(unit) != unit) return FALSE;
    cls = object->GetClass();
  }
  spClass* wanted = FindClassNamed(host, refClass);
  // If refClass names a class that is not registered there is nothing to compare with, and the
  // drop is accepted. An unregistered refClass2 below is treated the other way and refuses it.
  if (!wanted || ClassIsA(cls, wanted)) return TRUE;
  CHAR refClass2[kPropTextBytes];
  if (!RowAttribute(this, "refClass2", refClass2, sizeof refClass2)) return FALSE;
  spClass* second = FindClassNamed(host, refClass2);
  return second && ClassIsA(cls, second);
}

void frPropEntry::Drop(frPropList* list, void* drag, frEvent* event) {
  if (!AcceptsDrop(drag)) return;
  const PropEditAccess& access = GetPropEditAccess();
  frObject* dragged = DraggedObject(drag);
  if (IsProjectFile(dragged)) {
    // From here on the item inside the file stands for the file, so the script, unit and builder
    // tests below see the real item.
    dragged = access.projectFileItem ? access.projectFileItem(static_cast<blObject*>(dragged)) : nullptr;
    if (!dragged) return;
  }
  const BOOL stringField = GetKind(FALSE) == symSTRING;
  if (IsScriptItem(dragged)) {
    // A script item is applied to the unit that owns the field, with the descriptor telling which
    // field, and no reference is made here. On a string field, or with an edit target that is not
    // a unit, the drop ends without effect.
    if (!stringField && IsUnitObject(editTarget) && access.scriptApply) {
      moPropId id{};
      BuildPropId(&id);
      access.scriptApply(static_cast<blObject*>(dragged), static_cast<auObject*>(editTarget), nullptr, &id);
    }
    return;
  }
  blObject* item = IsBuilderObject(dragged) ? static_cast<blObject*>(dragged) : nullptr;
  spHandle* object = nullptr;
  if (item)
    object = access.loadObject ? access.loadObject(item) : nullptr;
  else if (IsUnitObject(dragged))
    object = static_cast<auObject*>(dragged)->itsMdObj;
  // Balances loadObject above and must run on every way out after it, including the cancelled
  // menu. For a dragged unit item is null, nothing was loaded and this does nothing.
  auto unload = [&]() {
    if (item && access.unloadChunk) access.unloadChunk(item);
  };
  CHAR name[kPropTextBytes] = {};
  if (dragged->Ops()->GetName) dragged->Ops()->GetName(dragged, name);
  UINT32 flags = 0;
  if (object && IsKindNamed(object->GetClass(), "Behavior")) {
    CHAR behaviourName[kPropTextBytes] = {};
    Object::GetName(static_cast<Object*>(object), behaviourName);
    // With this attribute the behaviour's own name is taken without asking, and the reference is
    // marked as context-relative.
    if (RowHasAttribute(this, "uiBehaveName")) {
      std::memcpy(name, behaviourName, sizeof name);
      flags = orfUseContext;
    } else {
      frPopupMenu menu(nullptr, 0, 0, 0);
      menu.AddItem(behaviourName, 0);
      menu.AddItem(name, 0);
      // The event's position is relative to the list's content, so it is converted before the menu
      // is placed. Without an event the position 0, 0 is used.
      frPoint at{event ? event->mouseX : 0, event ? event->mouseY : 0};
      const frPoint screen = list ? list->ContentToWindow(at) : at;
      const INT32 choice = menu.Track(screen.x, screen.y);
      menu.Destroy();
      if (choice < 0) {
        unload();
        return;
      }
      // Position 0 is the behaviour's own name and goes with orfUseContext; position 1 keeps the
      // dragged item's name with no flags.
      if (choice == 0) {
        std::memcpy(name, behaviourName, sizeof name);
        flags = orfUseContext;
      }
    }
  }
  Pool* pool = BlockPool();
  if (stringField) {
    moPropId id = RowPropId(this, sizeof(strHandle), moptString);
    const strHandle h = AddPoolText(pool, name);
    editTarget->Ops()->UISetProp(editTarget, &id, &h, frUpdPropChanged);
  } else if (object) {
    spObjRefTable* table = pool ? ObjRefTableOfPool(pool) : nullptr;
    spClass* cls = object->GetClass();
    // The reference records the name of the nearest built-in base class when there is one, and the
    // object's own class name otherwise.
    spClass* builtin = cls->vtbl->GetBuiltinBaseClass(cls);
    const spObjRef ref =
        table ? table->Ops()->NewRefEx(table, static_cast<spHandle*>(dataBlock), name,
                                       builtin ? builtin->className.get() : cls->className.get(), flags,
                                       nullptr)
              : 0;
    moPropId id = RowPropId(this, sizeof(spObjRef), moptObjRef);
    editTarget->Ops()->UISetProp(editTarget, &id, &ref, frUpdPropChanged);
  }
  // Comes last because object and its class are still read while the reference is made.
  unload();
}
