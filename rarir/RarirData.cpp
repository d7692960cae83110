// The data tree: rows of a stopped frame's values in a tree view control,
// rebuilt at a stop in another frame and refreshed in place otherwise.
#include "rarir/RarirData.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "rarir/DebugControl.h"
#include "rarir/DebugSession.h"
#include "rarir/EngineMemory.h"
#include "rarir/RarirDoc.h"

// Shows a stopped frame's values as tree rows, each backed by a record that holds its symbol,
// address and last value. A stop reaches OnUpdate, which calls Rebuild for another frame or scope
// and Refresh for the same one. Rows that can open start with one placeholder child, which
// ExpandRow later turns into the first real child. Refresh depends on the baselines that the last
// fill or refresh left in the records and on the parents array, through which a moved parent
// shifts its children's addresses.
IMPLEMENT_DYNCREATE(CRarirData, CView)

BEGIN_MESSAGE_MAP(CRarirData, CView)
ON_WM_CREATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {

constexpr INT32 kTreeId = 1;
// A quoted text shows at most this many characters between its quotes, read
// from a range of two more bytes that must be readable.
constexpr UINT32 kQuotedChars = 124;
constexpr UINT32 kQuotedBytes = 126;

// The range test comes first because isgraph is defined only for values that fit an unsigned char.
// A space is not graphic.
bool Graphic(UINT32 c) { return c < 256 && std::isgraph(static_cast<int>(c)); }

}  // namespace

CRarirData::CRarirData()
    : items(new (std::nothrow) WatchItem[kWatchItemCapacity]()),
      parents(new (std::nothrow) INT32[kWatchItemCapacity]()),
      readIn(new (std::nothrow) UINT32[kWatchItemCapacity]()) {
  // The three arrays stand or fall together: without the two side arrays the records go too,
  // NewRecord then returns null and the tree stays empty.
  if (!parents || !readIn) items.reset();
}

CRarirData::~CRarirData() = default;

int32_t CRarirData::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CView::OnCreate(lpCreateStruct) == -1) return -1;
  platform::RegisterTreeViewClass();
  RECT client;
  GetClientRect(&client);
  tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE | WS_BORDER | kDataTreeStyles, 0, 0,
                         client.right, client.bottom, m_hWnd, static_cast<HMENU>(kTreeId), 0, nullptr);
  return tree ? 0 : -1;
}

void CRarirData::OnSize(UINT nType, int32_t cx, int32_t cy) {
  CView::OnSize(nType, cx, cy);
  // The tree handle is zero until OnCreate has made the control.
  if (tree) ::MoveWindow(tree, 0, 0, cx, cy, TRUE);
}

BOOL CRarirData::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header && header->hwndFrom == tree && header->code == TVN_ITEMEXPANDINGA) {
    const auto* notice = reinterpret_cast<const NMTREEVIEWA*>(lParam);
    *pResult = (notice->action & TVE_EXPAND) == TVE_EXPAND ? ExpandRow(notice->itemNew.hItem) : FALSE;
    return TRUE;
  }
  return CView::OnNotify(wParam, lParam, pResult);
}

void CRarirData::OnInitialUpdate() {
  frameRarir = FrameRarir();
  itemCount = 0;
  CView::OnInitialUpdate();
}

void CRarirData::OnUpdate(CView*, LPARAM lHint, CObject*) {
  if (lHint == kHintKill) {
    Clear();
    // Forgetting the frame as well makes the next stop compare with an empty one instead of the
    // ended session's.
    frameRarir = FrameRarir();
    return;
  }
  if (lHint != kHintBreak) return;
  const auto* doc = static_cast<const CRarirDoc*>(m_pDocument);
  if (!doc) return;
  DebugSession& session = doc->Session();
  CDebugControl* control = nullptr;
  session.Lock();
  const bool stopped = session.GetStopped(&control) != 0;
  session.Unlock();
  if (!stopped || !control) return;
  FrameRarir next(control->systemSymbols, control->globalSymbols, control->breakLocals, control->breakContext,
                  control->breakFrame);
  // The frame address alone does not settle it: a stop in another block of the same frame has
  // other locals, so a changed context or symbol table also forces a rebuild.
  const bool scopeChanged =
      next.localSymbols != frameRarir.localSymbols || next.context != frameRarir.context;
  if (next.frame != frameRarir.frame || scopeChanged)
    Rebuild(next);
  else
    Refresh();
}

// ---- Rows and records ----

WatchItem* CRarirData::NewRecord() {
  // With all records used the caller gets null and leaves out the row, so a very large tree is cut
  // short rather than grown. Growing the array would move the records that the rows point to.
  if (!items || itemCount >= itemCapacity) return nullptr;
  WatchItem* r = &items[itemCount++];
  *r = WatchItem{};
  return r;
}

WatchItem* CRarirData::RecordOf(HTREEITEM row) const {
  // A null row gives a null record, so ExpandRow can pass on the result of a child search without
  // testing it first.
  if (!row || !tree) return nullptr;
  TVITEMA item{};
  item.mask = TVIF_PARAM | TVIF_HANDLE;
  item.hItem = row;
  if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  return reinterpret_cast<WatchItem*>(item.lParam);
}

WatchItem* CRarirData::ParentRecord(const WatchItem* record) const {
  // The stored number is the parent's index plus one, which leaves 0 free for root rows: 5 means
  // items[4].
  const INT32 parent = parents[record - items.get()];
  return parent ? &items[parent - 1] : nullptr;
}

HTREEITEM CRarirData::InsertRow(HTREEITEM parent, const CHAR* text, WatchItem* record,
                                const WatchItem* parentRecord) {
  // Recorded before the row exists, because Read finds a record's parent here and not through the
  // control.
  parents[record - items.get()] = parentRecord ? static_cast<INT32>(parentRecord - items.get()) + 1 : 0;
  TVINSERTSTRUCTA insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM;
  insert.item.pszText = const_cast<CHAR*>(text);
  insert.item.lParam = reinterpret_cast<LPARAM>(record);
  const auto row =
      reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
  // Null when the control refused the row; Refresh passes over such records.
  record->treeItem = row;
  return row;
}

void CRarirData::SetRowText(HTREEITEM row, const CHAR* text) {
  TVITEMA item{};
  item.mask = TVIF_TEXT | TVIF_HANDLE;
  item.hItem = row;
  item.pszText = const_cast<CHAR*>(text);
  SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void CRarirData::AddPlaceholder(HTREEITEM parent, const WatchItem* parentRecord) {
  if (WatchItem* r = NewRecord()) InsertRow(parent, kPlaceholderText, r, parentRecord);
}

// Rows and records go together, since each row's item data points into the records that will now
// be handed out again from index 0.
void CRarirData::Clear() {
  itemCount = 0;
  if (tree) SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
}

// ---- Rebuild, refresh, expansion ----

void CRarirData::Rebuild(const FrameRarir& frame) {
  frameRarir = frame;
  Clear();
  // Arguments and locals are both placed by their offsets from this one frame address.
  const UINT32 base = frameRarir.FrameAddress();
  // The object that runs the method, under the first class outward.
  if (const SymTok cls = frameRarir.EnclosingOfTag(frameRarir.context, scTagClass)) {
    if (WatchItem* r = NewRecord()) {
      r->symbol = cls;
      r->kind = kThisKind;
      // For the "this" row the address is the frame's and the value is the object. ExpandRow
      // therefore lists the members from the value, as it does for a pointer.
      r->address = r->previousAddress = base;
      r->value = r->previousValue = frameRarir.ThisObject();
      CHAR name[kSymbolNameChars + 1] = "";
      frameRarir.GetSymbolName(cls, name, kSymbolNameChars);
      CHAR text[kWatchTextChars];
      std::snprintf(text, sizeof(text), "this <%s>", name);
      if (HTREEITEM row = InsertRow(TVI_ROOT, text, r, nullptr)) AddPlaceholder(row, r);
    }
  }
  // The tree's order is "this", then the arguments, then the stopped block's own locals.
  if (const SymTok method = frameRarir.EnclosingOfTag(frameRarir.context, scTagMethod))
    if (const auto* m = SymbolAs<SymMethod>(frameRarir.GetSymbol(method), scTagMethod))
      AddMembers(m->args, TVI_ROOT, base, nullptr);
  AddMembers(frameRarir.context, TVI_ROOT, base, nullptr);
}

void CRarirData::Refresh() {
  // The counter marks records as read in this refresh. After 4294967295 it wraps to 0, which is
  // also the value of a record never read, so the stamps are cleared and counting resumes at 1.
  if (++refreshNumber == 0) {  // a new count never meets an old stamp
    for (INT32 i = 0; i < kWatchItemCapacity; ++i) readIn[i] = 0;
    refreshNumber = 1;
  }
  // Every baseline is settled before the first read, because reading one row may read its parents
  // at once, wherever they stand in the array.
  for (INT32 i = 0; i < itemCount; ++i) {
    WatchItem& r = items[i];
    r.changed = 0;
    r.previousValue = r.value;
    r.previousAddress = r.address;
  }
  CHAR text[kWatchTextChars];
  for (INT32 i = 0; i < itemCount; ++i) {
    WatchItem& r = items[i];
    // Only changed rows get new text. The changed flag must outlast this loop: a later child asks
    // its parent whether it moved and by how much.
    if (r.treeItem && Read(&r, true)) {
      Format(&r, text);
      SetRowText(r.treeItem, text);
    }
  }
  // Clears the flags once no child needs them, so the records rest with value and previous value
  // equal until the next refresh.
  for (INT32 i = 0; i < itemCount; ++i) {
    WatchItem& r = items[i];
    r.changed = 0;
    r.previousValue = r.value;
    r.previousAddress = r.address;
  }
}

void CRarirData::AddMembers(SymTok scope, HTREEITEM parent, UINT32 base, WatchItem* placeholder) {
  CHAR text[kWatchTextChars];
  // Root rows have no record to ask for; InsertRow stores them with parent 0.
  const WatchItem* parentRecord = parent == TVI_ROOT ? nullptr : RecordOf(parent);
  for (SymTok m = frameRarir.FirstMember(scope); m; m = frameRarir.NextMember(scope, m)) {
    const auto* field = SymbolAs<SymField>(frameRarir.GetSymbol(m), scTagField);
    // A scope may also hold symbols that are not fields; they get no row and do not use up the
    // placeholder.
    if (!field) continue;
    WatchItem* r = placeholder ? placeholder : NewRecord();
    if (!r) return;
    // The row handle is saved before the record is wiped. The reused row's item data already
    // points to this record, and its parents entry was set when the placeholder was added, so only
    // the text needs changing.
    const HTREEITEM reused = placeholder ? placeholder->treeItem : nullptr;
    placeholder = nullptr;
    *r = WatchItem{};
    r->treeItem = reused;
    r->symbol = m;
    r->kind = frameRarir.ResolveKind(m);
    r->address = base + field->offset;
    // No parent step, as the address has just been worked out from the parent. The first read is
    // compared with the wiped record's 0 and may count as a change, so flag and baselines are
    // reset after it.
    Read(r, false);
    r->changed = 0;
    r->previousValue = r->value;
    r->previousAddress = r->address;
    Format(r, text);
    HTREEITEM row = reused;
    if (reused) {
      SetRowText(reused, text);
    } else {
      row = InsertRow(parent, text, r, parentRecord);
    }
    // The placeholder child gives the row its expand button. The members themselves are read only
    // when the row is opened, which also keeps self-referring pointers from being followed without
    // end.
    if (row && (r->kind == kKindArray || r->kind == kKindStruct || r->kind == kKindPointer))
      AddPlaceholder(row, r);
  }
}

void CRarirData::AddElements(SymTok array, HTREEITEM parent, UINT32 base, WatchItem* placeholder) {
  const auto* arrayType = SymbolAs<SymType>(frameRarir.GetSymbol(frameRarir.GetTypeOf(array)), scTagType);
  if (!arrayType || arrayType->baseType != static_cast<UINT32>(kKindArray)) return;
  const SymTok elementType = frameRarir.GetTypeOf(arrayType->target);
  const auto* element = SymbolAs<SymType>(frameRarir.GetSymbol(elementType), scTagType);
  // A missing element type or a size of 0 ends here, before the division below.
  if (!element || element->size == 0) return;
  // A 40-byte array of 4-byte elements gives 10 rows. Element number 3 then lies at base + 8 and
  // is labelled "[2]".
  const UINT32 count = arrayType->size / element->size;
  const WatchItem* parentRecord = RecordOf(parent);
  CHAR text[kWatchTextChars];
  for (UINT32 i = 1; i <= count; ++i) {
    WatchItem* r = placeholder ? placeholder : NewRecord();
    if (!r) return;
    const HTREEITEM reused = placeholder ? placeholder->treeItem : nullptr;
    placeholder = nullptr;
    *r = WatchItem{};
    r->treeItem = reused;
    // An element has no symbol of its own, so the record holds its type and the label comes from
    // elementNumber.
    r->symbol = elementType;
    r->kind = static_cast<INT32>(element->baseType);
    r->address = base + (i - 1) * element->size;
    r->elementNumber = static_cast<INT32>(i);
    Read(r, false);
    r->changed = 0;
    r->previousValue = r->value;
    r->previousAddress = r->address;
    Format(r, text);
    if (reused)
      SetRowText(reused, text);
    else
      InsertRow(parent, text, r, parentRecord);
  }
}

BOOL CRarirData::ExpandRow(HTREEITEM row) {
  WatchItem* r = RecordOf(row);
  if (!r) return FALSE;
  const auto child = reinterpret_cast<HTREEITEM>(
      SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(row)));
  WatchItem* placeholder = RecordOf(child);
  // The children are filled once. A first child with a symbol means that was done, and the control
  // simply shows what is there.
  if (!placeholder || placeholder->symbol != 0) return FALSE;  // opened before, or no placeholder
  switch (r->kind) {
    case kKindArray:
      // An array's elements start at the row's own address. If none can be listed, the placeholder
      // stays and the row opens to its text.
      AddElements(r->symbol, row, r->address, placeholder);
      return FALSE;
    case kKindStruct:
    case kKindClass:
      if (const SymTok cls = frameRarir.GetClassOf(r->symbol)) {
        AddMembers(cls, row, r->address, placeholder);
        return FALSE;
      }
      return TRUE;
    case kKindPointer:
      // A null pointer refuses to open but keeps its placeholder, so the row can be opened at a
      // later stop once the pointer is set.
      if (r->value)
        if (const SymTok cls = frameRarir.GetClassOf(frameRarir.GetPointedType(r->symbol, r->value))) {
          // Members of a pointed-to object start at the pointer's value, not at the address where
          // the pointer is kept.
          AddMembers(cls, row, r->value, placeholder);
          return FALSE;
        }
      return TRUE;
    case kThisKind:
      AddMembers(r->symbol, row, r->value, placeholder);
      return FALSE;
    default:
      return TRUE;
  }
}

// ---- Reading and formatting ----

bool CRarirData::Read(WatchItem* r, bool parentStep) {
  if (!r) return false;
  // This return also protects previousValue and previousAddress. A second child asking a moved
  // parent would otherwise find both already overwritten and compute a shift of 0.
  if (r->changed) return true;
  // Read already in this refresh and unchanged: the engine waits at the
  // stop, so a second read finds the same.
  UINT32& stamp = readIn[r - items.get()];
  if (parentStep && stamp == refreshNumber) return false;
  if (parentStep) stamp = refreshNumber;
  r->previousValue = r->value;
  r->previousAddress = r->address;
  bool changed = false;
  if (parentStep) {
    WatchItem* parent = ParentRecord(r);
    if (parent && Read(parent, true)) {
      // What lies inside its parent keeps its distance from the parent's address. What lies behind
      // a pointer moves with the pointer's value: when that goes from 0x1000 to 0x2000, a member
      // at 0x1008 moves to 0x2008. Unsigned wrap-around makes downward moves come out right too.
      if (parent->kind == kKindArray || parent->kind == kKindStruct || parent->kind == kKindClass)
        r->address = parent->address + (r->address - parent->previousAddress);
      else if (parent->kind == kKindPointer || parent->kind == kThisKind)
        r->address = r->address + (parent->value - parent->previousValue);
      // A row under a changed parent counts as changed even if its own value reads the same.
      changed = true;
    }
    if (r->address != r->previousAddress) changed = true;
  }
  // A placeholder has symbol 0 and is not read, nor is anything at address 0; the old value then
  // stays.
  if (r->symbol && r->address) {
    const UINT32 now = FrameRarir::ReadValue(r->kind, r->address, r->value);
    if (now != r->value) changed = true;
    r->value = now;
  }
  r->changed = changed ? 1 : 0;
  return changed;
}

// The output needs 127 characters at most: two quotes, 124 characters and the NUL. An unreadable
// range gives an empty text without quotes, so that it differs from an empty string, shown as "".
void CRarirData::QuotedText(UINT32 address, CHAR* out) const {
  out[0] = 0;
  if (!EngineRangeReadable(address, kQuotedBytes)) return;
  CHAR raw[kQuotedBytes] = {};
  ReadEngineBytes(address, raw, kQuotedBytes);
  UINT32 n = 0;
  out[n++] = '"';
  // Stops at the string's NUL or at the limit. Characters that are not graphic become dots, spaces
  // included: a b shows as "a.b".
  for (UINT32 i = 0; i < kQuotedChars && raw[i]; ++i)
    out[n++] = Graphic(static_cast<UINT8>(raw[i])) ? raw[i] : '.';
  out[n++] = '"';
  out[n] = 0;
}

// Writes "name: value" in the form that fits the record's kind. The caller's buffer must hold
// kWatchTextChars; longer text is cut there.
void CRarirData::Format(const WatchItem* r, CHAR* text) const {
  CHAR label[kSymbolNameChars + 1] = "";
  if (r->elementNumber)
    std::snprintf(label, sizeof(label), "[%u]", static_cast<UINT32>(r->elementNumber - 1));
  else
    frameRarir.GetSymbolName(r->symbol, label, kSymbolNameChars);
  const UINT32 v = r->value;
  // A symbol that is not a type yields 0, which matches none of the kinds tested below, so the
  // plain address form is used.
  auto typeKind = [this](SymTok type) -> INT32 {
    const auto* t = SymbolAs<SymType>(frameRarir.GetSymbol(type), scTagType);
    return t ? static_cast<INT32>(t->baseType) : 0;
  };
  CHAR quoted[kQuotedBytes + 1];
  switch (r->kind) {
    case kKindBool:
      std::snprintf(text, kWatchTextChars, v ? "%s: TRUE" : "%s: FALSE", label);
      break;
    case kKindInt8:
    case kKindInt16:
    case kKindInt32:
      std::snprintf(text, kWatchTextChars, "%s: %d", label, static_cast<INT32>(v));
      break;
    case kKindUInt8:
      if (Graphic(v))
        std::snprintf(text, kWatchTextChars, "%s: %u \"%c\"", label, v, static_cast<int>(v));
      else
        std::snprintf(text, kWatchTextChars, "%s: %u", label, v);
      break;
    case kKindUInt16:
    case kKindUInt32:
    case kKindEnum:
      std::snprintf(text, kWatchTextChars, "%s: %u", label, v);
      break;
    case kKindFloat: {
      float f;
      // The record keeps the raw 32 bits; copying them into a float reinterprets them, where a
      // cast would convert the integer.
      std::memcpy(&f, &v, sizeof(f));
      std::snprintf(text, kWatchTextChars, "%s: %g", label, static_cast<double>(f));
      break;
    }
    case kKindArray: {
      const auto* arrayType =
          SymbolAs<SymType>(frameRarir.GetSymbol(frameRarir.GetTypeOf(r->symbol)), scTagType);
      const INT32 elementKind = arrayType ? typeKind(frameRarir.GetTypeOf(arrayType->target)) : 0;
      // Arrays of 8-bit elements are shown as text, others by their address; their elements appear
      // when the row is opened.
      if (elementKind == kKindInt8 || elementKind == kKindUInt8) {
        QuotedText(r->address, quoted);
        std::snprintf(text, kWatchTextChars, "%s: %s", label, quoted);
      } else {
        std::snprintf(text, kWatchTextChars, "%s: <0x%08X>", label, r->address);
      }
      break;
    }
    case kKindStruct:
    case kKindClass:
      std::snprintf(text, kWatchTextChars, "%s: <0x%08X>", label, r->address);
      break;
    case kKindPointer:
    case kThisKind: {
      const INT32 pointed = typeKind(frameRarir.GetPointedType(r->symbol, v));
      // Tested before the object's class, so a pointer to 8-bit values shows the text it points to
      // instead of its address.
      if (pointed == kKindInt8 || pointed == kKindUInt8) {
        QuotedText(v, quoted);
        std::snprintf(text, kWatchTextChars, "%s: %s", label, quoted);
      } else if (const SymTok cls = frameRarir.ObjectClass(v)) {
        CHAR name[kSymbolNameChars + 1] = "";
        frameRarir.GetSymbolName(cls, name, kSymbolNameChars);
        std::snprintf(text, kWatchTextChars, "%s: 0x%08X <%s>", label, v, name);
      } else {
        std::snprintf(text, kWatchTextChars, "%s: 0x%08X", label, v);
      }
      break;
    }
    case kKindStringId: {
      // The string belongs to the object that runs the stopped method.
      CHAR s[kQuotedChars + 1] = "";
      frameRarir.ReadString(r->symbol, v, s, sizeof(s));
      std::snprintf(text, kWatchTextChars, "%s: \"%s\"", label, s);
      break;
    }
    default:
      std::snprintf(text, kWatchTextChars, "%s", label);
      break;
  }
}
