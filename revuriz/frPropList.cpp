// The property list: construction, the targets and the update notices.
#include "revuriz/frPropList.h"

#include "script/TypeModel.h"

// Keeps a tree's root row pointed at the data being edited and at the type model that describes
// it. The list holds one counted reference on the model; the root row holds a plain copy of the
// pointer. The base constructor makes an ordinary root entry, which is replaced here by an
// frPropEntry so that RootRow can be used as one. SetObject and SetObjectWithType store the
// target, pass it to the root row and then call Rebuild.
frPropList::frPropList(frLink* parent, const frRect& bounds, INT32 options, TypeModel* model)
    : frTree(parent, bounds, options) {
  treeFlags |= kTreeBoxes;
  if (model) model->AddRef();
  typeModel = model;
  ReplaceRoot(new frPropEntry(model, nullptr, 0, 0, nullptr, 0, -1));
}

frPropList::~frPropList() {
  // The rows are deleted later, by frTree's destructor, so a row must not use its typeModel while
  // it is being destroyed.
  if (typeModel) typeModel->Release();
  typeModel = nullptr;
}

UINT32 frPropList::GetTag() { return kTagPlst; }
BOOL frPropList::IsKindOf(UINT32 tag) { return tag == kTagPlst || frTree::IsKindOf(tag); }

void frPropList::Notify(void*, INT32, void*) {}
void frPropList::BeforeScroll() {}
void frPropList::AfterScroll() {}
void frPropList::DrawEntry(osDevice*, frTreeEntry*, const frRect&) {}
BOOL frPropList::RefineHit(osDevice*, frTreeHit*) { return TRUE; }
const CHAR* frPropList::GetLabelText(frTreeEntry*) { return nullptr; }
void frPropList::ClickEntry(frTreeHit* hit) { frTree::ClickEntry(hit); }
void frPropList::OpenEntry(frTreeEntry*) {}
void frPropList::OnEntryEvent(frTreeHit* hit) { frTree::OnEntryEvent(hit); }
void frPropList::OpenSelected() {}
void frPropList::OnTip(frTreeHit*) {}
void frPropList::OnDropDrag(frTreeHit*, void*) {}
void frPropList::OnDrop(frTreeHit*, void*) {}
void frPropList::OnDropExit(void*) {}
BOOL frPropList::EndLabelEdit(BOOL cancel) { return frTree::EndLabelEdit(cancel); }
void frPropList::Rebuild() {}
void frPropList::SetTypeModel(TypeModel* model) {
  // The new model is referenced before the old one is released. If both are the same and this list
  // holds the last reference, the other order would destroy the model still in use.
  if (model) model->AddRef();
  if (typeModel) typeModel->Release();
  typeModel = model;
  // The root row's pointer is not counted, so it has to change together with the list's own.
  RootRow()->typeModel = model;
}
void frPropList::SetObject(frObject* target, spHandle* object) {
  editTarget = target;
  shownObject = object;
  // Clearing the typed pair keeps at most one of shownObject and typedBlock set; SetObjectWithType
  // does the reverse.
  typedBlock = nullptr;
  typedType = 0;
  // The root row's block is the spHandle pointer as given, not something it refers to.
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
void frPropList::Forget() {}
void frPropList::AddMemberRows(frPropEntry*, SymTok, void*, UINT32*, INT32) {}
void frPropList::AddArrayRows(frPropEntry*, SymTok, void*, UINT32*, INT32) {}
void frPropList::AddListRows(frPropEntry*, SymTok, void*, UINT32*, INT32) {}
void frPropList::ToggleDropHighlight() {}
BOOL frPropList::IsInModalDialog() { return FALSE; }
