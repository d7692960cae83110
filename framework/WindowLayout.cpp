// The window layout lists: records by kind and key, their setters and
// getters, and the 'wifo' block of Revuriz.prf. (The operations that reach
// windows and the application are in WindowLayoutPlace.cpp.)
#include "framework/WindowLayout.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/kernel/exSys.h"
#include "core/text/Scanner.h"
#include "core/text/trStruct.h"
#include "platform/LowMemory.h"

namespace {

// Keeps window records in an owned linked list, unique by kind and key, and turns them into text
// blocks and back. Storing a whole record goes through one routine that finds or appends the entry
// and then overwrites it, so reading, copying and merging cannot create duplicates. Narrow setters
// alter a record already present and report failure otherwise. Two lists cooperate at the end:
// reading fills the defaults and copies them to the current list, while writing may first merge
// the current list back into the defaults, which are what gets written.
constexpr const CHAR* kLayoutBlock = "wifo";
constexpr const CHAR* kLayoutBlockValue = "I0";
constexpr INT32 kLayoutValueChars = 63;  // a record block's value is read up to this length

// The list nodes hold untyped pointers; this cast is valid because SetRecord, the appender here,
// stores nothing but WindowLayout blocks.
WindowLayout* RecordOf(const PtrListNode* node) { return static_cast<WindowLayout*>(node->item.get()); }

// The kind's four bytes as text.
void KindText(UINT32 kind, CHAR* out) {
  // Copies the bytes in memory order, the same order ReadRecord uses to pack them, so a kind
  // survives a round trip. The buffer needs five bytes.
  std::memcpy(out, &kind, 4);
  out[4] = 0;
}

bool IsNameStart(CHAR c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(CHAR c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// A kind whose four characters read back as one identifier; others could
// not be read again and would end reading the rest of the file.
bool KindWritable(UINT32 kind) {
  CHAR text[5];
  KindText(kind, text);
  if (!IsNameStart(text[0])) return false;
  for (INT32 i = 1; i < 4; ++i)
    if (!IsNameChar(text[i])) return false;
  return true;
}

// A statement "name value;" where the name was peeked.
void ReadBoolStatement(trStruct* in, const CHAR* name, INT32* out) {
  BOOL value = FALSE;
  in->vtbl->ExpectName(in, name);
  in->vtbl->ReadBool(in, &value);
  in->vtbl->ExpectStatementEnd(in);
  *out = value ? 1 : 0;
}

void ReadIntStatement(trStruct* in, const CHAR* name, INT32* out) {
  INT32 value = 0;
  in->vtbl->ExpectName(in, name);
  in->vtbl->ReadInt(in, &value, TRUE);
  in->vtbl->ExpectStatementEnd(in);
  *out = value;
}

// Whether the next token is the statement name.
bool NextIs(trStruct* in, const CHAR* name) {
  // Peeking leaves the token in the stream, which is why the statement readers still consume the
  // name with ExpectName.
  CHAR token[kScanBufferSize];
  return in->vtbl->PeekToken(in, token, sizeof token) && std::strcmp(token, name) == 0;
}

// One record block after the list's "{": the kind (an identifier of four
// characters), its value, "{", the statements in their order, "};".
// Raises 9 through the stream on anything else.
void ReadRecord(trStruct* in, WindowLayout* record) {
  // Bounds, flags and user values may be absent from the block; zeroing first makes an omitted
  // statement read as 0.
  std::memset(record, 0, sizeof *record);
  CHAR token[kScanBufferSize];
  CHAR* longText = nullptr;
  INT32 kind = in->vtbl->NextToken(in, token, &longText);
  Scanner::FreeText(longText);
  if (kind != tokIdentifier || std::strlen(token) != 4) {
    in->vtbl->SyntaxError(in, "Window kind must be four characters", token);
    return;
  }
  std::memcpy(&record->kind, token, 4);

  CHAR value[kLayoutValueChars + 1];
  longText = nullptr;
  kind = in->vtbl->NextToken(in, token, &longText);
  // The value must be copied out before FreeText, since it may live in the long text. Anything
  // beyond 63 characters is cut.
  std::snprintf(value, sizeof value, "%s", longText ? longText : token);
  Scanner::FreeText(longText);
  if (kind != tokIdentifier && kind != tokLiteral && kind != tokNumber) {
    in->vtbl->SyntaxError(in, "Bad window key", value);
    return;
  }
  if (!WindowLayoutKeyFromValue(value, &record->key)) {
    in->vtbl->SyntaxError(in, "Window key out of range", value);
    return;
  }
  kind = in->vtbl->NextToken(in, token, nullptr);
  if (kind != tokPunctuator || std::strcmp(token, "{") != 0) {
    in->vtbl->SyntaxError(in, "Expected {", token);
    return;
  }
  // Statements are optional but tested once in a fixed order. One that comes out of order, such as
  // Visible after User1, matches no later test and meets ReadBlockEnd instead of the closing
  // brace.
  if (NextIs(in, "Bounds")) {
    in->vtbl->ExpectName(in, "Bounds");
    in->vtbl->ExpectListBegin(in);
    trStruct::ReadInts(in, record->bounds, 4, TRUE);
    in->vtbl->ExpectListEnd(in);
    in->vtbl->ExpectStatementEnd(in);
  }
  if (NextIs(in, "Visible")) ReadBoolStatement(in, "Visible", &record->visible);
  if (NextIs(in, "Resizeable")) ReadBoolStatement(in, "Resizeable", &record->resizeable);
  if (NextIs(in, "User1")) ReadIntStatement(in, "User1", &record->user1);
  if (NextIs(in, "User2")) ReadIntStatement(in, "User2", &record->user2);
  in->vtbl->ReadBlockEnd(in);
}

void WriteRecord(trStruct* out, const WindowLayout& r) {
  CHAR kind[5];
  KindText(r.kind, kind);
  CHAR value[16];
  // The key is written behind an I, so 12 becomes I12 and -3 becomes I-3. The longest result,
  // I-2147483648, takes 13 bytes with its terminator and fits.
  std::snprintf(value, sizeof value, "I%ld", static_cast<long>(r.key));
  out->vtbl->BeginBlock(out, kind, value);
  out->vtbl->WriteName(out, "Bounds");
  out->vtbl->BeginList(out);
  trStruct::WriteInts(out, r.bounds, 4);
  out->vtbl->EndList(out);
  out->vtbl->EndStatement(out);
  out->vtbl->WriteName(out, "Visible");
  out->vtbl->WriteBool(out, r.visible ? TRUE : FALSE);
  out->vtbl->EndStatement(out);
  out->vtbl->WriteName(out, "Resizeable");
  out->vtbl->WriteBool(out, r.resizeable ? TRUE : FALSE);
  out->vtbl->EndStatement(out);
  // Zero user values are left out; ReadRecord gives 0 for a missing statement, so nothing is lost.
  if (r.user1 != 0) {
    out->vtbl->WriteName(out, "User1");
    out->vtbl->WriteInt(out, r.user1);
    out->vtbl->EndStatement(out);
  }
  if (r.user2 != 0) {
    out->vtbl->WriteName(out, "User2");
    out->vtbl->WriteInt(out, r.user2);
    out->vtbl->EndStatement(out);
  }
  out->vtbl->EndBlock(out);
}

}  // namespace

BOOL WindowLayoutKeyFromValue(const CHAR* value, INT32* key) {
  *key = 0;
  if (!value || value[0] != 'I') return TRUE;
  const CHAR* p = value + 1;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  int64_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + (*p - '0');
    // Checking after every digit keeps the 64-bit sum from overflowing on long input. The limit is
    // one above the largest positive key so that I-2147483648 can pass; I2147483648 also gets
    // through here but is refused by the range check below. Parsing stops at the first non-digit,
    // so I12x gives 12.
    if (n > static_cast<int64_t>(0x80000000LL)) return FALSE;
  }
  if (negative) n = -n;
  if (n > 0x7FFFFFFFLL || n < -0x80000000LL) return FALSE;
  *key = static_cast<INT32>(n);
  return TRUE;
}

WindowLayoutList::~WindowLayoutList() { WindowLayoutList::Clear(); }

WindowLayout* WindowLayoutList::At(INT32 index) const {
  const PtrListNode* node = NodeAt(index);
  return node ? RecordOf(node) : nullptr;
}

void WindowLayoutList::Read(trStruct* in) {
  Clear();
  CHAR value[kScanBufferSize];
  in->vtbl->ReadBlockBegin(in, kLayoutBlock, value, sizeof value);
  CHAR token[kScanBufferSize];
  // The loop also ends when no token can be peeked, leaving ReadBlockEnd to deal with the missing
  // brace.
  while (in->vtbl->PeekToken(in, token, sizeof token) && std::strcmp(token, "}") != 0) {
    WindowLayout record;
    ReadRecord(in, &record);
    // A repeated kind and key overwrites the earlier record in its old position, so the last block
    // wins.
    SetRecord(record.kind, record.key, record);
  }
  in->vtbl->ReadBlockEnd(in);
}

void WindowLayoutList::Write(trStruct* out) {
  out->vtbl->BeginBlock(out, kLayoutBlock, kLayoutBlockValue);
  // Records with an unwritable kind are skipped in the output but stay in the list.
  for (PtrListNode* node = head; node; node = node->next)
    if (KindWritable(RecordOf(node)->kind)) WriteRecord(out, *RecordOf(node));
  out->vtbl->EndBlock(out);
}

void WindowLayoutList::CopyTo(WindowLayoutList* other) {
  // Copying a list onto itself must stop here, because clearing the target would destroy the
  // source.
  if (!other || other == this) return;
  other->Clear();
  MergeInto(other);
}

void WindowLayoutList::MergeInto(WindowLayoutList* other) {
  if (!other || other == this) return;
  for (PtrListNode* node = head; node; node = node->next) {
    const WindowLayout& r = *RecordOf(node);
    // Records found only in the target survive; those sharing a kind and key are replaced whole.
    other->SetRecord(r.kind, r.key, r);
  }
}

WindowLayout* WindowLayoutList::Find(UINT32 kind, INT32 key) {
  for (PtrListNode* node = head; node; node = node->next) {
    WindowLayout* r = RecordOf(node);
    if (r->kind == kind && r->key == key) return r;
  }
  return nullptr;
}

WindowLayout* WindowLayoutList::SetRecord(UINT32 kind, INT32 key, const WindowLayout& record) {
  WindowLayout* r = Find(kind, key);
  if (!r) {
    r = static_cast<WindowLayout*>(platform::LowAlloc(sizeof(WindowLayout)));
    if (!r) return nullptr;
    Append(r);
    // Append's success is judged by whether the new record became the tail. If not, no node owns
    // the block, so it is freed here.
    if (!tail || tail->item.get() != r) {  // no node could be had
      platform::LowFree(r);
      return nullptr;
    }
  }
  // The caller may pass the stored record itself, which needs no copy. Kind and key are then set
  // from the arguments, which override those inside the record.
  if (r != &record) *r = record;
  r->kind = kind;
  r->key = key;
  return r;
}

WindowLayout* WindowLayoutList::Set(UINT32 kind, INT32 key, const INT32* bounds, BOOL resizeable,
                                    BOOL visible) {
  // Starting from zeros means that replacing an existing record also resets its user values, and
  // null bounds store four zeros. Use the narrow setters to keep the other fields.
  WindowLayout r{};
  r.kind = kind;
  r.key = key;
  if (bounds) std::memcpy(r.bounds, bounds, sizeof r.bounds);
  r.visible = visible ? 1 : 0;
  r.resizeable = resizeable ? 1 : 0;
  return SetRecord(kind, key, r);
}

BOOL WindowLayoutList::SetBounds(UINT32 kind, INT32 key, const INT32* bounds) {
  WindowLayout* r = Find(kind, key);
  if (!r || !bounds) return FALSE;
  std::memcpy(r->bounds, bounds, sizeof r->bounds);
  return TRUE;
}

BOOL WindowLayoutList::SetVisible(UINT32 kind, INT32 key, BOOL value) {
  WindowLayout* r = Find(kind, key);
  if (!r) return FALSE;
  r->visible = value ? 1 : 0;
  return TRUE;
}

BOOL WindowLayoutList::SetUser1(UINT32 kind, INT32 key, INT32 value) {
  WindowLayout* r = Find(kind, key);
  if (!r) return FALSE;
  r->user1 = value;
  return TRUE;
}

BOOL WindowLayoutList::SetUser2(UINT32 kind, INT32 key, INT32 value) {
  WindowLayout* r = Find(kind, key);
  if (!r) return FALSE;
  r->user2 = value;
  return TRUE;
}

BOOL WindowLayoutList::GetVisible(UINT32 kind, INT32 key, BOOL fallback) {
  WindowLayout* r = Find(kind, key);
  // The fallback is returned unchanged, and only when no record exists; a stored 0 still gives
  // FALSE.
  return r ? (r->visible ? TRUE : FALSE) : fallback;
}

INT32 WindowLayoutList::GetUser1(UINT32 kind, INT32 key) {
  WindowLayout* r = Find(kind, key);
  // A result of 0 can mean either a stored zero or no record.
  return r ? r->user1 : 0;
}

INT32 WindowLayoutList::GetUser2(UINT32 kind, INT32 key) {
  WindowLayout* r = Find(kind, key);
  return r ? r->user2 : 0;
}

void WindowLayoutList::Clear() {
  // Records must be freed while the nodes still lead to them; the base Clear then drops the nodes.
  // Pointers obtained from Find, At or SetRecord are invalid afterwards.
  for (PtrListNode* node = head; node; node = node->next) platform::LowFree(node->item.get());
  PtrList::Clear();
}

void ReadWindowLayoutsInto(WindowLayoutList* defaults, WindowLayoutList* current, trStruct* in) {
  // A malformed block keeps the records read before it, in both lists, and
  // its error goes on to the preferences' reading.
  exTRY {
    defaults->Read(in);
    exPopTry(FALSE);
  }
  // The copy has to come before the rethrow, which leaves the function and so never reaches the
  // copy at the end.
  exCATCH {
    defaults->CopyTo(current);
    exRethrow();
  }
  exEND
  defaults->CopyTo(current);
}

void WriteWindowLayoutsFrom(WindowLayoutList* defaults, WindowLayoutList* current, trStruct* out,
                            BOOL saveWindows) {
  // The merge changes the defaults list itself, not just the output. Without saveWindows, or with
  // a null current list, the defaults are written as they stand.
  if (saveWindows && current) current->MergeInto(defaults);
  defaults->Write(out);
}
