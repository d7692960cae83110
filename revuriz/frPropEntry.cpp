// The rows of the property list: locating, formatting and parsing values.
#include "revuriz/frPropList.h"

#include "core/kernel/mmHeap.h"

// Ties a row to the place where its value lives and gives neutral answers to the questions a
// property list asks of its rows. The value's address is the sum of dataBlock and offset, so
// SetTarget can point a row at another block with the same layout and leave the offset alone. Rows
// hang in the tree through frTreeEntry's links, which ParentRow climbs by one level.
frPropEntry::frPropEntry(TypeModel* model, frObject* target, strHandle nameHandle, SymTok sym, void* block,
                         UINT32 off, INT32 index)
    : typeModel(model), editTarget(target), symbol(sym), name(nameHandle), dataBlock(block), offset(off),
      elementIndex(index) {}

UINT32 frPropEntry::GetTag() { return kTagFrpe; }
BOOL frPropEntry::IsKindOf(UINT32 tag) { return tag == kTagFrpe || frTreeEntry::IsKindOf(tag); }

// Changes this row only; rows below it keep their own target and block.
void frPropEntry::SetTarget(frObject* target, void* block) {
  editTarget = target;
  dataBlock = block;
}
SymTok frPropEntry::GetValueType() { return 0; }
// Needs a block, since null is not checked here. A block at 0x1000 with offset 12 gives 0x100C.
UINT8* frPropEntry::GetValuePtr() { return static_cast<UINT8*>(dataBlock) + offset; }
void frPropEntry::BuildPropId(moPropId* id) { *id = moPropId{}; }
BOOL frPropEntry::ShouldShow(SymTok, INT32) { return TRUE; }
const CHAR* frPropEntry::FormatValue(BOOL) { return nullptr; }
void frPropEntry::ParseValue(const CHAR*, void*) {}
void frPropEntry::SetValueFromText(const CHAR*) {}
BOOL frPropEntry::CanInsert() { return FALSE; }
BOOL frPropEntry::CanRemove() { return FALSE; }
void frPropEntry::Draw(osDevice*, const frRect&, INT32, BOOL) {}
BOOL frPropEntry::ClassifyClick(frTreeHit*, BOOL) { return FALSE; }
void frPropEntry::ShowTip(frPropList*, frTreeHit*) {}
BOOL frPropEntry::IsTopLevelField() { return FALSE; }
void frPropEntry::OnClick(frPropList*, frTreeHit*) {}
BOOL frPropEntry::ShowChoiceMenu(frPropList*, frPoint, SymTok, UINT32) { return FALSE; }
void frPropEntry::ChangeElements(INT32) {}
frPropEntry* frPropEntry::ParentRow() const {
  frTreeEntry* p = ParentEntry();
  // The parent may be missing or a plain frTreeEntry; the tag test comes before the cast, and both
  // cases answer null.
  return p && p->IsKindOf(kTagFrpe) ? static_cast<frPropEntry*>(p) : nullptr;
}
// The buffer needs room for at least the terminator.
void frPropEntry::GetDisplayName(CHAR* buffer) { buffer[0] = 0; }
UINT32 frPropEntry::GetKind(BOOL) { return 0; }
SymTok frPropEntry::AttributeHolder() { return symbol; }
BOOL frPropEntry::IsDynArrayRow() { return FALSE; }
BOOL frPropEntry::IsObjRef() { return FALSE; }
Pool* frPropEntry::BlockPool() const { return dataBlock ? PoolOf(dataBlock) : nullptr; }
