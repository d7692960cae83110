// frPropList ('Plst'): the property list. An outline of name and value rows
// (frPropEntry, 'frpe') showing the fields of one object as the engine's
// symbol table declares them: which fields exist, their display names, how
// their values read and whether they may be changed come from the
// declarations and their attributes (uiName, uiDesc, uiDisplayClass,
// uiOffset, uiChar, aHide, aShow, aLock, aFlags, aFilename, refClass,
// refClass2, uiBehaveName), read through a type model. Every change goes to
// the edit target as frObject::UISetProp, one undo step that tells all
// listeners.
//
// Rows are built once per Rebuild: a row keeps its display name, its symbol,
// the block that holds its value and the value's offset there; visibility is
// decided while building. The open rows of the old list are opened again in
// the new one by (data block, offset, element index). Rows are one line
// each, measured by the tree (its height contract, frTree.h).
#pragma once

#include <unordered_map>

#include "frame/frObject.h"
#include "framework/frTree.h"
#include "script/scSymbol.h"

struct TypeModel;
class frPopupMenu;
class frPropList;

constexpr UINT32 kTagPlst = MakeTag("Plst");  // frPropList
constexpr UINT32 kTagFrpe = MakeTag("frpe");  // frPropEntry

// Bitmaps of the row buttons, 10 x 10 pixels.
constexpr UINT32 kBitmapPropInsert = 2364;
constexpr UINT32 kBitmapPropRemove = 2365;
constexpr UINT32 kBitmapPropBrowse = 2391;
constexpr INT32 kPropButtonSize = 10;
constexpr INT32 kPropButtonStep = 12;

// Part codes ClassifyClick puts into a hit record's subPart.
constexpr INT32 kPropPartName = 3;
constexpr INT32 kPropPartValue = 4;
constexpr INT32 kPropPartInsert = 5;
constexpr INT32 kPropPartRemove = 6;

// Visibility modes of ShouldShow and AddMemberRows.
constexpr INT32 kPropShowMarked = 0;  // only symbols with aShow (an authoring unit's fields)
constexpr INT32 kPropShowNormal = 1;  // every symbol without aHide

// The value kinds the rows tell apart beyond the symbol table's base types:
// a pointer that is not a dynamic array is shown as void.
constexpr UINT32 kPropKindDynArray = 13;  // symPOINTER to a uArray with a "...Base" type

// FormatValue's shared buffer and the longest texts.
constexpr INT32 kPropTextBytes = 256;
constexpr INT32 kPropRefNameBytes = 64;
// Nesting of rows stops at this depth.
constexpr INT32 kPropMaxDepth = 32;
// Records of a type chain that are read at most for a symbol's attributes.
constexpr INT32 kPropAttrChainSteps = 64;

// What a row's value is, read once from the declarations.
struct frPropValueFacts {
  SymTok valueType = 0;
  SymTok enumType = 0;    // the enumeration the value reads through (FindEnumType), or 0
  UINT32 size = 0;        // the value type's size
  UINT32 kind = symVOID;  // base kind, no enumeration substitution; dynamic array kPropKindDynArray
  INT32 shift = 0;        // uiOffset
  BOOL uiChar = FALSE;
  BOOL fileName = FALSE;  // aFilename
  BOOL objRef = FALSE;    // an object reference
};
// Reads the facts of a field symbol (isElement FALSE) or of an element type.
frPropValueFacts ReadPropValueFacts(TypeModel* types, SymTok symbol, BOOL isElement);

// What a value type gives every field of that type: the part of the facts
// read through the type, and the attributes (uiOffset, uiChar, aFilename)
// found along the type's chain within chainSteps records.
struct frPropTypeFacts {
  UINT32 size = 0;
  UINT32 base = symVOID;  // the base type
  UINT32 kind = symVOID;  // as frPropValueFacts::kind
  SymTok enumType = 0;
  BOOL objRef = FALSE;  // an INT32 type that is an object reference
  BOOL found[3] = {};
  CHAR values[3][kPropRefNameBytes] = {};
};
frPropTypeFacts ReadPropTypeFacts(TypeModel* types, SymTok valueType, INT32 chainSteps);
// The facts of a field symbol from its type's: the same as ReadPropValueFacts
// (field, FALSE) when t was read with one step less than a field's chain.
frPropValueFacts ReadPropFieldFacts(TypeModel* types, SymTok field, const frPropTypeFacts& t);

// What the builder asks of a member, read once per symbol and rebuild.
struct frPropMemberFacts {
  CHAR name[kPropRefNameBytes] = {};  // uiName or the declared name
  BOOL hide = FALSE;                  // aHide
  BOOL show = FALSE;                  // aShow
  BOOL lock = FALSE;                  // aLock
  BOOL hasDisplayClass = FALSE;
  CHAR displayClass[kPropRefNameBytes] = {};  // uiDisplayClass
  // The value attributes read in the same walk, as frPropValueFacts has them.
  INT32 shift = 0;  // uiOffset
  BOOL uiChar = FALSE;
  BOOL fileName = FALSE;  // aFilename
};
frPropMemberFacts ReadPropMemberFacts(TypeModel* types, SymTok symbol);
// A field's value facts from its member facts and its declared type's
// facts: the same as ReadPropValueFacts(field, FALSE).
frPropValueFacts PropFieldFactsOf(TypeModel* types, SymTok field, SymTok declared, const frPropMemberFacts& m,
                                  const frPropTypeFacts& t);
// The visibility rule over the facts of a symbol listed under a row whose
// data block is block.
BOOL PropMemberShows(const frPropMemberFacts& facts, void* block, INT32 mode);

class frPropEntry : public frTreeEntry {
 public:
  // A row; read-only and value-clipped clear.
  frPropEntry(TypeModel* model, frObject* target, strHandle name, SymTok symbol, void* block, UINT32 offset,
              INT32 index);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;

  // Operation table after frTreeEntry's, in order.
  virtual void SetTarget(frObject* target, void* block);
  // The declared type of the row's field (field rows) or the row's symbol
  // (element rows); 0 for a separator and the root.
  virtual SymTok GetValueType();
  // data block + offset.
  virtual UINT8* GetValuePtr();
  // handle, arrayOffset and offset of the row's value; size, index and type
  // 0 (callers fill size and type).
  virtual void BuildPropId(moPropId* id);
  // The visibility rule for a symbol listed under this row.
  virtual BOOL ShouldShow(SymTok symbol, INT32 mode);
  // The value text in a buffer the next call overwrites; for editing, null
  // for a read-only row and for kinds whose text does not parse back.
  virtual const CHAR* FormatValue(BOOL forEditing);
  // The binary value of a text into buffer (the value type's size).
  virtual void ParseValue(const CHAR* text, void* buffer);
  // Parse and store through the edit target's UISetProp (update 15).
  virtual void SetValueFromText(const CHAR* text);
  virtual BOOL CanInsert();
  virtual BOOL CanRemove();
  // r in the context's coordinates; showButtons for the single selection.
  virtual void Draw(osDevice* context, const frRect& r, INT32 descent, BOOL showButtons);
  // Sets hit->subPart (kPropPart...) and answers TRUE; FALSE for a row
  // without symbol.
  virtual BOOL ClassifyClick(frTreeHit* hit, BOOL singleSelection);
  virtual void ShowTip(frPropList* list, frTreeHit* hit);
  // Not a class, under a row that is the root or has a class type.
  virtual BOOL IsTopLevelField();
  // The reactions of a row (clicks, choice menus; frPropListEvents.cpp).
  virtual void OnClick(frPropList* list, frTreeHit* hit);
  virtual BOOL ShowChoiceMenu(frPropList* list, frPoint point, SymTok valueType, UINT32 kind);
  // The reference menu (frPropEntryActions.cpp).
  virtual void BuildReferenceMenu(frPopupMenu* menu);
  virtual void ApplyReferenceChoice(INT32 index, UINT32 data);
  // The insert (part 5) and remove (part 6) buttons of dynamic arrays: an
  // ArrayElementsCommand applied and recorded as a group of its own.
  virtual void ChangeElements(INT32 part);
  // The field editors and drops (frPropEntryActions.cpp).
  virtual BOOL EditValue(BOOL modal);
  virtual BOOL AcceptsDrop(void* drag);
  virtual void Drop(frPropList* list, void* drag, frEvent* event);

  // Helpers over the row's symbols.
  frPropEntry* ParentRow() const;
  // The display name: "[i]" for element rows, else uiName or the symbol's
  // name (buffer of kPropTextBytes).
  void GetDisplayName(CHAR* buffer);
  // The value type's base kind after the enumeration substitution (enum:
  // 9) or without it; a dynamic array answers kPropKindDynArray and any
  // other pointer symVOID.
  UINT32 GetKind(BOOL enumSubstitution);
  // The field symbol whose attributes apply to the value (the row's symbol
  // for field rows, the array field's for element rows).
  SymTok AttributeHolder();
  // The row's field is a dynamic array.
  BOOL IsDynArrayRow();
  // Whether the value type is an object reference (IsObjRefType).
  BOOL IsObjRef();
  // The pool of the data block.
  Pool* BlockPool() const;
  // The value's facts, read on first use unless the builder or the list's
  // drawing gave them.
  const frPropValueFacts& Facts();
  void SetFacts(const frPropValueFacts& facts);
  BOOL HasFacts() const { return factsRead_; }

  // Fields, in order after the tree entry's.
  TypeModel* typeModel;
  frObject* editTarget;
  SymTok symbol;
  strHandle name;
  void* dataBlock;
  UINT32 offset;
  INT32 elementIndex;
  BOOL readOnly = FALSE;
  BOOL valueClipped = FALSE;
  CHAR nameText[kPropRefNameBytes] = {};  // the display name read when the row was built

 private:
  frPropValueFacts facts_;
  BOOL factsRead_ = FALSE;
};

class frPropList : public frTree {
 public:
  // A tree with expand boxes (flag 0x8 added to options); its root is a row
  // with only the type model.
  frPropList(frLink* parent, const frRect& bounds, INT32 options, TypeModel* model);
  ~frPropList() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;

  // Update 6 repaints; 13 and 14 Rebuild (with an edit target); 15
  // repaints (with an edit target); 2 and 12 from the edit target or an
  // ancestor of it, or from the shown object, empty the list.
  void Notify(void* source, INT32 type, void* data) override;
  // frTree's paint; the rows set the text mode once for it.
  void Draw() override;
  // Each toggles the drop highlight so that it survives scrolling.
  void BeforeScroll() override;
  void AfterScroll() override;

  // frTree's slots the list replaces.
  void DrawEntry(osDevice* context, frTreeEntry* entry, const frRect& label) override;
  BOOL RefineHit(osDevice* context, frTreeHit* hit) override;
  const CHAR* GetLabelText(frTreeEntry* entry) override;  // the edit text
  void ClickEntry(frTreeHit* hit) override;
  void OpenEntry(frTreeEntry* entry) override;
  void OnEntryEvent(frTreeHit* hit) override;
  void OpenSelected() override;
  void OnTip(frTreeHit* hit) override;
  void OnDropDrag(frTreeHit* hit, void* drag) override;
  void OnDrop(frTreeHit* hit, void* drag) override;
  void OnDropExit(void* drag) override;
  BOOL EndLabelEdit(BOOL cancel) override;

  // Operation table after frTree's, in order.
  // Fills the rows anew from the shown object (or the typed block), keeping
  // the open state of rows that show the same value.
  virtual void Rebuild();

  void SetTypeModel(TypeModel* model);
  // Lists the object's class (and its unit's and builder item's groups);
  // changes go to target.
  void SetObject(frObject* target, spHandle* object);
  // Lists a memory block as a structure of the given type.
  void SetObjectWithType(frObject* target, void* block, SymTok structType);
  // Empties the list and forgets target, object and block.
  void Forget();

  // Row builders (append as last children of row; offset is the running
  // offset, in and out).
  void AddMemberRows(frPropEntry* row, SymTok structure, void* block, UINT32* offset, INT32 mode);
  void AddArrayRows(frPropEntry* row, SymTok arrayField, void* block, UINT32* offset, INT32 mode);
  void AddListRows(frPropEntry* row, SymTok pointerField, void* block, UINT32* offset, INT32 mode);

  // The facts of a member or element type, read once per rebuild (a
  // field's through its type's, read once per type).
  const frPropMemberFacts& MemberFacts(SymTok member);
  const frPropValueFacts& ValueFacts(SymTok symbol, BOOL isElement);
  const frPropTypeFacts& TypeFacts(SymTok valueType);

  frPropEntry* RootRow() const { return static_cast<frPropEntry*>(root); }
  // Draws the drop-target row's highlight in inverting mode (twice: gone).
  void ToggleDropHighlight();
  // Whether a modal dialog encloses the list.
  BOOL IsInModalDialog();

  // Fields, in order after the tree's.
  TypeModel* typeModel = nullptr;  // a reference held
  frObject* editTarget = nullptr;
  spHandle* shownObject = nullptr;
  void* typedBlock = nullptr;
  frPropEntry* dropTarget = nullptr;
  SymTok typedType = 0;  // the structure type of the typed block
  // While the list paints: the context whose text mode a row of this
  // paint set (null until then and after a row of another kind drew); the
  // rows after it draw their texts without setting it again.
  BOOL painting = FALSE;
  osDevice* textModeSet = nullptr;

 private:
  std::unordered_map<SymTok, frPropMemberFacts> memberFacts_;
  std::unordered_map<uint64_t, frPropValueFacts> valueFacts_;
  std::unordered_map<SymTok, frPropTypeFacts> typeFacts_;
};
