// The property list: its targets, building the rows from the declarations,
// keeping the open rows across a rebuild, the update notices, drawing and
// the drop highlight.
#include "framework/frPropList.h"

#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <unordered_set>

#include "core/kernel/mmHeap.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/render/GdiDrawDevice.h"
#include "framework/frDialog.h"
#include "platform/win/ClipBoxes.h"
#include "script/TypeModel.h"
#include "script/typed/trTyped.h"

namespace propListBuild {

// The drawing band of the tree (frTree.h's head): content y less a multiple
// of this at or above the view's top.
constexpr INT32 kPropDrawBand = 16384;
// The drop highlight's rectangle lies this far left of the row's.
constexpr INT32 kPropDropHighlightShift = 24;

// The place a row shows: its data block, offset and element index.
struct PropRowKey {
  const void* block;
  UINT32 offset;
  INT32 index;
  bool operator==(const PropRowKey&) const = default;
};
struct PropRowKeyHash {
  size_t operator()(const PropRowKey& k) const {
    size_t h = reinterpret_cast<uintptr_t>(k.block);
    h = h * 1000003u ^ k.offset;
    h = h * 1000003u ^ static_cast<UINT32>(k.index);
    return h;
  }
};
using PropRowKeySet = std::unordered_set<PropRowKey, PropRowKeyHash>;

UINT32 PropRoundUp4(UINT32 v) { return (v + 3u) & ~3u; }

// The Struct or Class record a symbol stands for: a field's or type's
// declaring record, or the record itself.
SymTok PropDeclaringRecord(TypeModel* types, SymTok sym) {
  const UINT32 tag = types->GetTag(sym);
  if (tag == scTagStruct || tag == scTagClass) return sym;
  return types->GetCompoundSymbol(sym);
}

// The open rows that are shown (every ancestor open), by their place.
void PropCollectOpenRows(frTreeEntry* first, PropRowKeySet* keys) {
  for (frTreeEntry* e = first; e; e = e->NextEntry()) {
    if (!e->IsExpanded() || !e->IsKindOf(kTagFrpe)) continue;
    auto* row = static_cast<frPropEntry*>(e);
    keys->insert(PropRowKey{row->dataBlock, row->offset, row->elementIndex});
    PropCollectOpenRows(e->FirstChildEntry(), keys);
  }
}

void PropReopenRows(frTreeEntry* first, const PropRowKeySet& keys) {
  for (frTreeEntry* e = first; e; e = e->NextEntry()) {
    if (!e->HasChildren() || !e->IsKindOf(kTagFrpe)) continue;
    auto* row = static_cast<frPropEntry*>(e);
    if (keys.count(PropRowKey{row->dataBlock, row->offset, row->elementIndex})) e->flags |= kEntryExpanded;
    PropReopenRows(e->FirstChildEntry(), keys);
  }
}

// The depth of a row below the root.
INT32 PropRowDepth(frTreeEntry* row) {
  INT32 depth = 0;
  for (frTreeEntry* e = row->ParentEntry(); e; e = e->ParentEntry()) ++depth;
  return depth;
}

}  // namespace propListBuild

using namespace propListBuild;

frPropList::frPropList(frLink* parent, const frRect& bounds, INT32 options, TypeModel* model)
    : frTree(parent, bounds, options) {
  treeFlags |= kTreeBoxes;
  if (model) model->AddRef();
  typeModel = model;
  ReplaceRoot(new frPropEntry(model, nullptr, 0, 0, nullptr, 0, -1));
}

frPropList::~frPropList() {
  dropTarget = nullptr;
  if (typeModel) typeModel->Release();
  typeModel = nullptr;
}

UINT32 frPropList::GetTag() { return kTagPlst; }
BOOL frPropList::IsKindOf(UINT32 tag) { return tag == kTagPlst || frTree::IsKindOf(tag); }

void frPropList::SetTypeModel(TypeModel* model) {
  if (model) model->AddRef();
  if (typeModel) typeModel->Release();
  typeModel = model;
  RootRow()->typeModel = model;
  memberFacts_.clear();
  valueFacts_.clear();
  typeFacts_.clear();
}

void frPropList::SetObject(frObject* target, spHandle* object) {
  editTarget = target;
  shownObject = object;
  typedBlock = nullptr;
  typedType = 0;
  RootRow()->SetTarget(target, object);
  Rebuild();
}

void frPropList::SetObjectWithType(frObject* target, void* block, SymTok structType) {
  editTarget = target;
  shownObject = nullptr;
  typedBlock = block;
  typedType = structType;
  RootRow()->SetTarget(target, block);
  Rebuild();
}

void frPropList::Forget() {
  if (labelEdit) EndLabelEdit(TRUE);
  if (dropTarget) ToggleDropHighlight();
  dropTarget = nullptr;
  editTarget = nullptr;
  shownObject = nullptr;
  typedBlock = nullptr;
  typedType = 0;
  RootRow()->SetTarget(nullptr, nullptr);
  Clear();
  Refresh();
}

void frPropList::Rebuild() {
  if (labelEdit) EndLabelEdit(TRUE);
  if (dropTarget) ToggleDropHighlight();
  dropTarget = nullptr;
  frPropEntry* top = RootRow();
  PropRowKeySet open;
  PropCollectOpenRows(top->FirstChildEntry(), &open);
  updateCounter = 0;
  Clear();
  memberFacts_.clear();
  valueFacts_.clear();
  typeFacts_.clear();
  TypeModel* types = typeModel;
  top->typeModel = types;
  if (types && shownObject) {
    // The class declared under the name of an object's class, or 0.
    auto classTypeOf = [types](spHandle* h) -> SymTok {
      CHAR className[kPropTextBytes] = {};
      if (spClass* cls = h->GetClass()) cls->vtbl->GetName(cls, className);
      const SymTok type = types->FindTypeByName(className);
      return type && types->IsClass(type) ? type : 0;
    };
    // A group of another object's fields, after a separator when rows
    // stand before it.
    auto addGroup = [&](spHandle* h, INT32 mode) {
      const SymTok type = classTypeOf(h);
      if (!type) return;
      if (top->HasChildren()) Append(new frPropEntry(types, editTarget, 0, 0, nullptr, 0, -1), top);
      UINT32 running = 0;
      AddMemberRows(top, type, h, &running, mode);
    };
    spHandle* object = shownObject;
    const SymTok type = classTypeOf(object);
    if (type && top->ShouldShow(type, kPropShowNormal)) {
      UINT32 running = 0;
      AddMemberRows(top, type, object, &running, kPropShowNormal);
    }
    spHandle* unit = object->IsAFast(ObjectClass()) ? static_cast<Object*>(object)->itsAuObj.get() : nullptr;
    if (unit) {
      addGroup(unit, kPropShowMarked);
      if (spHandle* builder = reinterpret_cast<spHandle*>(GetBlObj(unit))) addGroup(builder, kPropShowNormal);
    }
    top->flags |= kEntryExpanded;
  } else if (types && typedBlock && typedType) {
    // A typed block is listed again from its block and type, so that an
    // insert or remove in one of its arrays does not leave it empty.
    CHAR typeName[kPropTextBytes] = {};
    if (!types->GetAttributeText(typedType, "uiName", typeName, sizeof typeName) || !typeName[0])
      types->GetTypeName(PropDeclaringRecord(types, typedType), typeName, sizeof typeName);
    auto* row = new frPropEntry(types, editTarget, 0, typedType, typedBlock, 0, -1);
    std::snprintf(row->nameText, sizeof row->nameText, "%.63s", typeName);
    if (StrTable* strings = StrTableOfPool(PoolOf(typedBlock)))
      row->name = strings->Ops()->Find(strings, typeName);
    Append(row, top);
    UINT32 running = 0;
    AddMemberRows(row, typedType, typedBlock, &running, kPropShowNormal);
    top->flags |= kEntryExpanded;
    row->flags |= kEntryExpanded;
  }
  PropReopenRows(top->FirstChildEntry(), open);
  updateCounter = 1;
  Refresh();
}

const frPropMemberFacts& frPropList::MemberFacts(SymTok member) {
  auto it = memberFacts_.find(member);
  if (it == memberFacts_.end())
    it = memberFacts_.emplace(member, ReadPropMemberFacts(typeModel, member)).first;
  return it->second;
}

const frPropValueFacts& frPropList::ValueFacts(SymTok symbol, BOOL isElement) {
  const uint64_t key = static_cast<uint64_t>(symbol) << 1 | (isElement ? 1u : 0u);
  auto it = valueFacts_.find(key);
  if (it != valueFacts_.end()) return it->second;
  TypeModel* types = typeModel;
  if (!isElement && types && symbol && types->GetTag(symbol) == scTagField) {
    // The type chain begins at the field's second step.
    const SymTok valueType = types->GetDeclaredType(symbol);
    return valueFacts_.emplace(key, ReadPropFieldFacts(types, symbol, TypeFacts(valueType))).first->second;
  }
  return valueFacts_.emplace(key, ReadPropValueFacts(types, symbol, isElement)).first->second;
}

const frPropTypeFacts& frPropList::TypeFacts(SymTok valueType) {
  auto t = typeFacts_.find(valueType);
  if (t == typeFacts_.end())
    t = typeFacts_.emplace(valueType, ReadPropTypeFacts(typeModel, valueType, kPropAttrChainSteps - 1)).first;
  return t->second;
}

void frPropList::AddMemberRows(frPropEntry* row, SymTok structure, void* block, UINT32* offset, INT32 mode) {
  TypeModel* types = typeModel;
  if (!types || !row || PropRowDepth(row) >= kPropMaxDepth) return;
  const SymTok record = PropDeclaringRecord(types, structure);
  if (!record) return;
  const UINT32 start = PropRoundUp4(*offset);
  StrTable* strings = block ? StrTableOfPool(PoolOf(block)) : nullptr;
  for (SymTok member = types->GetFirstMember(record); member; member = types->GetNextMember(record, member)) {
    if (types->GetTag(member) != scTagField) continue;
    const frPropMemberFacts& facts = MemberFacts(member);
    if (!PropMemberShows(facts, block, mode)) continue;
    const SymTok declared = types->GetDeclaredType(member);
    // What the row draws is read with what it is built from: the value's
    // facts come from the member's and its type's, each read once.
    const frPropTypeFacts& typeFacts = TypeFacts(declared);
    const UINT32 kind = typeFacts.kind;
    UINT32 valueOffset = start + types->GetFieldOffset(member);
    const strHandle nameHandle = strings ? strings->Ops()->Find(strings, facts.name) : 0;
    auto* added = new frPropEntry(types, editTarget, nameHandle, member, block, valueOffset, -1);
    added->SetFacts(PropFieldFactsOf(types, member, declared, facts, typeFacts));
    std::memcpy(added->nameText, facts.name, sizeof added->nameText);
    added->readOnly = row->readOnly || facts.lock || std::strcmp(facts.name, "spHandle") == 0;
    Append(added, row);
    if (kind == symARRAY)
      AddArrayRows(added, member, block, &valueOffset, kPropShowNormal);
    else if (kind == symSTRUCT)
      AddMemberRows(added, member, block, &valueOffset, kPropShowNormal);
    else if (kind == kPropKindDynArray)
      AddListRows(added, member, block, &valueOffset, kPropShowNormal);
  }
  *offset = start + types->GetSize(record);
}

void frPropList::AddArrayRows(frPropEntry* row, SymTok arrayField, void* block, UINT32* offset, INT32 mode) {
  TypeModel* types = typeModel;
  if (!types || !row || PropRowDepth(row) >= kPropMaxDepth) return;
  const SymTok arrayType = types->GetDeclaredType(arrayField);
  const SymTok element = types->GetElementType(arrayType);
  const UINT32 elementSize = element ? types->GetSize(element) : 0;
  // Elements of no size have no rows (and no count).
  if (!element || elementSize == 0) return;
  const UINT32 count = types->GetSize(arrayType) / elementSize;
  const BOOL locked = row->readOnly || MemberFacts(arrayField).lock;
  const frPropValueFacts& facts = ValueFacts(element, TRUE);
  const UINT32 elementKind = facts.kind;
  for (UINT32 i = 0; i < count; ++i) {
    auto* added = new frPropEntry(types, editTarget, 0, element, block, *offset, static_cast<INT32>(i));
    added->SetFacts(facts);
    added->readOnly = locked;
    Append(added, row);
    if (elementKind == symSTRUCT)
      AddMemberRows(added, element, block, offset, mode);
    else if (elementKind == symARRAY)
      AddArrayRows(added, element, block, offset, mode);
    else if (elementKind == kPropKindDynArray)
      AddListRows(added, element, block, offset, mode);
    else
      *offset += elementSize;
  }
}

void frPropList::AddListRows(frPropEntry* row, SymTok pointerField, void* block, UINT32* offset, INT32 mode) {
  TypeModel* types = typeModel;
  if (!types || !row || !block || PropRowDepth(row) >= kPropMaxDepth) return;
  uArray* array = reinterpret_cast<ptr32<uArray>*>(static_cast<UINT8*>(block) + *offset)->get();
  *offset = PropRoundUp4(*offset) + 4;
  if (!array) return;
  // An array already on the path (an element refers back to its array)
  // would list itself without end.
  for (frTreeEntry* e = row->ParentEntry(); e; e = e->ParentEntry())
    if (e->IsKindOf(kTagFrpe) && static_cast<frPropEntry*>(e)->dataBlock == array) return;
  const SymTok declared = types->GetDeclaredType(pointerField);
  const SymTok element = FindArrayElementType(types, nullptr, declared);
  const UINT32 elementSize = element ? types->GetSize(element) : 0;
  // Elements of no size, or an array whose element size (from its file)
  // is not its declared element type's, get no rows: they would read and
  // write beside the elements.
  if (!element || elementSize == 0 || static_cast<UINT32>(array->elemSize) != elementSize) return;
  const BOOL locked = row->readOnly || MemberFacts(declared).lock;
  const frPropValueFacts& facts = ValueFacts(element, TRUE);
  const UINT32 elementKind = facts.kind;
  const auto* base = reinterpret_cast<const UINT8*>(array);
  for (INT32 d = 0; d < array->numElems; ++d) {
    UINT32 elementOffset =
        static_cast<UINT32>(static_cast<const UINT8*>(array->Ops()->GetElemPtr(array, d)) - base);
    auto* added = new frPropEntry(types, editTarget, 0, element, array, elementOffset, d);
    added->SetFacts(facts);
    added->readOnly = locked;
    Append(added, row);
    if (elementKind == symSTRUCT)
      AddMemberRows(added, element, array, &elementOffset, mode);
    else if (elementKind == symARRAY)
      AddArrayRows(added, element, array, &elementOffset, mode);
    else if (elementKind == kPropKindDynArray)
      AddListRows(added, element, array, &elementOffset, mode);
  }
}

void frPropList::Notify(void* source, INT32 type, void* data) {
  (void)data;
  switch (type) {
    case 6:
      Refresh();
      return;
    case frUpdElementsInserted:
    case frUpdElementsRemoved:
      if (editTarget) Rebuild();
      return;
    case frUpdPropChanged:
      if (editTarget) Refresh();
      return;
    case 2:
    case frUpdDetaching: {
      // The edit target (or a tree it lies in) or the shown object going
      // away: the rows would point into freed memory.
      if (!source) return;
      BOOL gone = source == shownObject || source == typedBlock;
      for (frObject* o = editTarget; o && !gone; o = o->Ops()->GetUpObj(o)) gone = source == o;
      if (gone) Forget();
      return;
    }
    default:
      return;
  }
}

void frPropList::Draw() {
  const BOOL outer = painting;
  painting = TRUE;
  textModeSet = nullptr;
  frTree::Draw();
  // An enclosing paint sets its context's mode again.
  painting = outer;
  textModeSet = nullptr;
}

void frPropList::DrawEntry(osDevice* context, frTreeEntry* entry, const frRect& label) {
  if (!entry || !entry->IsKindOf(kTagFrpe)) return;
  const BOOL showButtons = (entry->flags & kEntrySelected) && GetSingleSelection() == entry;
  auto* row = static_cast<frPropEntry*>(entry);
  // Rows of one type share the reading of it.
  if (!row->HasFacts()) row->SetFacts(ValueFacts(row->symbol, row->elementIndex >= 0));
  row->Draw(context, label, fontDescent, showButtons);
  // A row of another kind may have drawn text of its own mode.
  if (typeid(*row) != typeid(frPropEntry)) textModeSet = nullptr;
}

BOOL frPropList::RefineHit(osDevice*, frTreeHit* hit) {
  if (!hit) return TRUE;
  hit->subPart = 0;
  if (hit->entry && hit->part == kHitRow && hit->entry->IsKindOf(kTagFrpe)) {
    const BOOL single = (hit->entry->flags & kEntrySelected) && GetSingleSelection() == hit->entry;
    static_cast<frPropEntry*>(hit->entry)->ClassifyClick(hit, single);
  }
  return TRUE;
}

const CHAR* frPropList::GetLabelText(frTreeEntry* entry) {
  if (!entry || !entry->IsKindOf(kTagFrpe)) return nullptr;
  auto* row = static_cast<frPropEntry*>(entry);
  if (!row->symbol || row->HasChildren()) return nullptr;
  return row->FormatValue(TRUE);
}

void frPropList::BeforeScroll() {
  if (dropTarget) ToggleDropHighlight();
}

void frPropList::AfterScroll() {
  if (dropTarget) ToggleDropHighlight();
}

void frPropList::ToggleDropHighlight() {
  frRect r{};
  if (!dropTarget || !GetEntryRect(dropTarget, &r)) return;
  osDevice* dc = GetDrawContext();
  if (!dc) return;
  const frPoint o = GetOrigin();
  const INT32 band = o.y >= 0 ? (o.y / kPropDrawBand) * kPropDrawBand : 0;
  if (band) OffsetViewportOrgEx(dc->dc, 0, band, nullptr);
  const INT32 previous = dc->vtbl->DrawMode(dc, 1);
  INT32 left = r.left - kPropDropHighlightShift, top = r.top - band;
  INT32 right = r.right - kPropDropHighlightShift - 1, bottom = r.bottom - band - 1;
  // Three nested frames; each pixel of a frame is inverted once, so the
  // same drawing again restores it.
  for (INT32 i = 0; i < 3 && left < right && top < bottom; ++i, ++left, ++top, --right, --bottom) {
    dc->vtbl->MoveTo(dc, left, top);
    dc->vtbl->LineTo(dc, right, top);
    dc->vtbl->LineTo(dc, right, bottom);
    dc->vtbl->LineTo(dc, left, bottom);
    dc->vtbl->LineTo(dc, left, top);
  }
  dc->vtbl->DrawMode(dc, previous);
  if (band) OffsetViewportOrgEx(dc->dc, 0, -band, nullptr);
  ReleaseDrawContext(dc);
}

BOOL frPropList::IsInModalDialog() {
  for (frLink* l = Parent(); l; l = l->Parent()) {
    if (!l->IsKindOf(kTagDialog)) continue;
    for (frDialog* running = frDialog::CurrentModal(); running; running = running->previousModal)
      if (running == l) return TRUE;
  }
  return FALSE;
}
