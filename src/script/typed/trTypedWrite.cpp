// The typed text writer: an object or record written to a trStruct stream
// member by member, as its declarations in the type model describe it, and
// the loads and stores by size that the writer, the reader and the property
// editor share.
#include <cstring>
#include <string>

#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/text/trStruct.h"
#include "script/TypeModel.h"
#include "script/typed/trTyped.h"
#include "script/typed/trTypedLocal.h"

// Loads and stores by size

void StoreUintBySize(void* dst, UINT32 size, UINT32 value) {
  // Any size other than 2 or 4 stores one byte, so the caller must have checked the room. High
  // bits are dropped: 0x1234 with size 1 stores 0x34. memcpy is used because dst need not be
  // aligned.
  if (size == 2) {
    UINT16 v = static_cast<UINT16>(value);
    std::memcpy(dst, &v, 2);
  } else if (size == 4) {
    std::memcpy(dst, &value, 4);
  } else {
    *static_cast<UINT8*>(dst) = static_cast<UINT8>(value);
  }
}

// The conversion keeps the low bits, so -1 with size 2 stores 0xFFFF, which LoadIntBySize reads
// back as -1.
void StoreIntBySize(void* dst, UINT32 size, INT32 value) {
  StoreUintBySize(dst, size, static_cast<UINT32>(value));
}

// Narrow values are zero-extended: a byte 0xFF gives 255. LoadIntBySize is the one that keeps the
// sign.
UINT32 LoadUintBySize(const void* src, UINT32 size) {
  if (size == 2) {
    UINT16 v;
    std::memcpy(&v, src, 2);
    return v;
  }
  if (size == 4) {
    UINT32 v;
    std::memcpy(&v, src, 4);
    return v;
  }
  return *static_cast<const UINT8*>(src);
}

INT32 LoadIntBySize(const void* src, UINT32 size) {
  // The cast to the narrow signed type restores the sign: 0xFFFF loads as 65535 and becomes -1.
  if (size == 2) return static_cast<INT16>(LoadUintBySize(src, 2));
  if (size == 4) return static_cast<INT32>(LoadUintBySize(src, 4));
  return static_cast<INT8>(LoadUintBySize(src, 1));
}

namespace {

// The text of a uint8 array: up to its first zero byte, at most size bytes.
std::string ArrayText(const UINT8* at, UINT32 size) {
  // An array filled to the end has no zero byte; the search is bounded by size and the whole array
  // is then the text.
  const void* zero = std::memchr(at, 0, size);
  UINT32 n = zero ? static_cast<UINT32>(static_cast<const UINT8*>(zero) - at) : size;
  return std::string(reinterpret_cast<const CHAR*>(at), n);
}

// A path in the platform form written in the portable colon form (a path
// longer than 255 characters is cut there first).
void WriteColonPath(trStruct* stream, Pool* pool, std::string path) {
  fiSys* fi = FileServiceOf(pool);
  // FileServiceOf has already raised the error, so there is nothing to add here and no text is
  // written.
  if (!fi) return;
  if (path.size() > fiMaxPath) path.resize(fiMaxPath);
  CHAR out[kTypedTextRoom] = "";
  fi->Ops()->NormalizePath(fi, path.c_str(), out);
  stream->vtbl->WriteString(stream, out);
}

// The attributes come from attrs, which is the holding member when there is one. aFilename wins
// over aHex. The hex form covers size bytes, zeros included, while the other forms stop at the
// first zero byte.
void WriteText(trStruct* stream, Pool* pool, SymTok attrs, trTypeFacts& facts, const UINT8* at, UINT32 size) {
  if (facts.Attr(attrs, trAttrFilename)) return WriteColonPath(stream, pool, ArrayText(at, size));
  if (facts.Attr(attrs, trAttrHex)) {
    // This bound is what keeps the digits inside the buffer below, which has two characters per
    // byte and one for the terminator.
    if (size > kHexMaxBytes) {
      exTHROW(exErrBufferTooSmall);
      return;
    }
    static const CHAR kDigits[] = "0123456789abcdef";
    CHAR hex[2 * kHexMaxBytes + 1];
    for (UINT32 i = 0; i < size; ++i) {
      // The high half of the byte comes first: 0xA7 is written as a7.
      hex[2 * i] = kDigits[at[i] >> 4];
      hex[2 * i + 1] = kDigits[at[i] & 15];
    }
    hex[2 * size] = 0;
    stream->vtbl->WriteString(stream, hex);
    return;
  }
  stream->vtbl->WriteString(stream, ArrayText(at, size).c_str());
}

void WriteStringHandle(trStruct* stream, Pool* pool, SymTok attrs, trTypeFacts& facts, strHandle handle) {
  // A handle with index 0 is the empty string and needs no table, so it is written even when the
  // pool has none.
  if ((handle & strIndexMask) == 0) {
    stream->vtbl->WriteString(stream, "");
    return;
  }
  StrTable* table = StrTableOfHandle(pool, handle);
  if (!table) {
    exTHROW(exErrInvalidParam);
    return;
  }
  if (facts.Attr(attrs, trAttrFilename)) {
    // A path is copied out because it is converted before writing; other text goes to the stream
    // straight from the table's own storage.
    CHAR path[kTypedTextRoom] = "";
    table->Ops()->Get(table, handle, path, sizeof path);
    WriteColonPath(stream, pool, path);
    return;
  }
  const CHAR* text = table->Ops()->GetPtr(table, handle);
  stream->vtbl->WriteString(stream, text ? text : "");
}

void WriteEnum(trStruct* stream, TypeModel* types, SymTok enumType, INT32 value) {
  SymTok field = types->FindEnumFieldByValue(enumType, value);
  if (!field) {
    // A value without a named field is written as an unsigned number, so -1 comes out as
    // 4294967295.
    stream->vtbl->WriteUInt(stream, static_cast<UINT32>(value));
    return;
  }
  CHAR name[kTypedTextRoom];
  SymbolName(types, field, name);
  stream->vtbl->WriteToken(stream, name);
}

// Declared ahead because the functions call each other: WriteValue hands records to WriteFields,
// which calls WriteField per member, which returns to WriteValue with the member as holder.
void WriteValue(trTypeFacts& facts, SymTok type, trStruct* stream, void* data, UINT32 offset, UINT32 size,
                Pool* pool, BOOL inList, SymTok holder, spHandle* owner);
void WriteField(trTypeFacts& facts, SymTok member, trStruct* stream, void* data, UINT32 offset, UINT32 size,
                Pool* pool, BOOL names, spHandle* owner);

// A dynamic array: { count, elements... }, a null array { 0 }. Every element
// is read with the element type's size, so an array whose elements are
// smaller than that raises 18 before anything is written.
void WriteDynArray(trTypeFacts& facts, SymTok element, trStruct* stream, const UINT8* at, Pool* pool,
                   spHandle* owner) {
  uArray* array = FromLowWord<uArray>(LoadUintBySize(at, 4));
  UINT32 elemSize = facts.Size(element);
  // The check comes before BeginList so that a refused array leaves no open list. An empty array
  // skips it, as no element is read.
  if (array && array->numElems > 0 && !RoomFor(elemSize, static_cast<UINT32>(array->elemSize))) return;
  stream->vtbl->BeginList(stream);
  if (array) {
    stream->vtbl->WriteInt(stream, array->numElems);
    for (INT32 i = 0; i < array->numElems; ++i)
      WriteValue(facts, element, stream, array->Ops()->GetElemPtr(array, i), 0, elemSize, pool, TRUE, 0,
                 owner);
  } else {
    stream->vtbl->WriteInt(stream, 0);
  }
  stream->vtbl->EndList(stream);
}

// The members of a struct or class value of `size` bytes at data + offset.
void WriteFields(trTypeFacts& facts, SymTok type, trStruct* stream, void* data, UINT32 offset, UINT32 size,
                 Pool* pool, SymTok holder, spHandle* owner) {
  // The holding member's attribute decides when there is a holder; the type's own is then not
  // asked.
  BOOL names = !facts.Attr(holder ? holder : type, trAttrNoFieldNames);
  SymTok resolved = facts.Resolve(type);
  bool isClass = facts.Base(resolved) == symCLASS;
  // A class written with names is framed by BeginClass and EndClass instead of a list. A struct,
  // or a class without names, gets a list around its members.
  bool ownList = !names || !isClass;
  if (ownList) stream->vtbl->BeginList(stream);
  SymTok declaring = 0;
  for (SymTok m : facts.Members(resolved)) {
    const trMemberFacts& member = facts.Member(m);
    // Members are grouped by the class that declares them: a change of parent opens a new section
    // under that class's name, so inherited members get a section of their own.
    if (isClass && member.parent != declaring) {
      declaring = member.parent;
      stream->vtbl->BeginClass(stream, facts.Name(declaring).c_str());
    }
    // The offset is relative to this record, so it is checked against the record's size and not
    // against the whole object.
    if (!PartFits(member.offset, member.size, size)) return;
    WriteField(facts, m, stream, data, offset + member.offset, member.size, pool, names, owner);
    // This stands outside WriteField so that the section is closed even when its last member is
    // one the writer skips.
    if (isClass && !member.hasNext) stream->vtbl->EndClass(stream);
  }
  if (ownList) stream->vtbl->EndList(stream);
}

void WriteValue(trTypeFacts& facts, SymTok type, trStruct* stream, void* data, UINT32 offset, UINT32 size,
                Pool* pool, BOOL inList, SymTok holder, spHandle* owner) {
  TypeModel* types = facts.Model();
  const UINT8* at = static_cast<const UINT8*>(data) + offset;
  SymTok attrs = holder ? holder : type;
  const trValueType& v = facts.Value(type);
  const trStructMethods* ops = stream->vtbl;
  switch (v.kind) {
    case trvBoolean:
      if (RoomFor(BySizeWidth(size), size)) ops->WriteBool(stream, LoadUintBySize(at, size) != 0);
      break;
    case trvSigned:
      // int8 and int16 are zero-extended: -1 in an int8 is written as 255.
      if (RoomFor(BySizeWidth(size), size))
        ops->WriteInt(stream, static_cast<INT32>(LoadUintBySize(at, size)));
      break;
    case trvUnsigned:
      if (RoomFor(BySizeWidth(size), size)) ops->WriteUInt(stream, LoadUintBySize(at, size));
      break;
    case trvObjRef:
      // Loaded with its sign, unlike the trvSigned case above.
      if (RoomFor(BySizeWidth(size), size))
        spObjRefTable::WriteRef(ObjRefTableOfPool(pool), LoadIntBySize(at, size), stream);
      break;
    case trvFloat:
      if (RoomFor(4, size)) {
        REAL r;
        std::memcpy(&r, at, 4);
        ops->WriteReal(stream, r);
      }
      break;
    case trvEnum:
      // Loaded with its sign so that a negative enumerator kept in one byte is found: 0xFF is
      // looked up as -1, not 255.
      if (RoomFor(BySizeWidth(size), size)) WriteEnum(stream, types, v.resolved, LoadIntBySize(at, size));
      break;
    case trvText:
      WriteText(stream, pool, attrs, facts, at, size);
      break;
    case trvArray: {
      UINT32 elemSize = facts.Size(v.element);
      // The count comes from the space, not from the type: 12 bytes of 4-byte elements give 3. An
      // element size of 0 gives none and avoids the division.
      UINT32 count = elemSize ? size / elemSize : 0;
      // Elements are written with inList TRUE, so nested arrays are flattened: a 2 by 3 array
      // gives one list of six values.
      if (!inList) ops->BeginList(stream);
      for (UINT32 i = 0; i < count; ++i)
        WriteValue(facts, v.element, stream, data, offset + i * elemSize, elemSize, pool, TRUE, 0, owner);
      if (!inList) ops->EndList(stream);
      break;
    }
    case trvFields:
      WriteFields(facts, type, stream, data, offset, size, pool, holder, owner);
      break;
    case trvDynArray:
      if (RoomFor(4, size)) WriteDynArray(facts, v.element, stream, at, pool, owner);
      break;
    case trvPointer:
      // A plain pointer is written as 0, whatever it points at.
      ops->WriteInt(stream, 0);
      break;
    case trvString:
      if (RoomFor(4, size)) WriteStringHandle(stream, pool, attrs, facts, LoadUintBySize(at, 4));
      break;
    case trvNone:
      break;
  }
}

void WriteField(trTypeFacts& facts, SymTok member, trStruct* stream, void* data, UINT32 offset, UINT32 size,
                Pool* pool, BOOL names, spHandle* owner) {
  if (facts.WriterSkips(member)) return;
  const trMemberFacts& m = facts.Member(member);
  // A member of class type gets no name token; a skipped member returns above before any token is
  // written.
  if (names && m.base != symCLASS) stream->vtbl->WriteToken(stream, m.name.c_str());
  WriteValue(facts, m.declared, stream, data, offset, size, pool, FALSE, member, owner);
}

}  // namespace

void WriteTypedObject(TypeModel* types, SymTok type, trStruct* stream, void* data, UINT32 instanceSize,
                      Pool* pool, spHandle* owner) {
  // The pass keeps the facts reference alive while the object is written. The type's size is
  // checked against the instance first, so an instance that is too small raises an error before
  // any output.
  trTypedPass pass;
  trTypeFacts& facts = TypeFactsOf(types);
  if (facts.Attr(type, trAttrNoWrite)) return;
  UINT32 size = facts.Size(type);
  if (!RoomFor(size, instanceSize)) return;
  WriteValue(facts, type, stream, data, 0, size, pool, FALSE, 0, owner);
}

void WriteTypedValue(TypeModel* types, SymTok type, trStruct* stream, void* data, UINT32 offset, UINT32 size,
                     Pool* pool, BOOL inList, SymTok holder, spHandle* owner) {
  trTypedPass pass;
  WriteValue(TypeFactsOf(types), type, stream, data, offset, size, pool, inList, holder, owner);
}

void WriteTypedFields(TypeModel* types, SymTok type, trStruct* stream, void* data, UINT32 offset, Pool* pool,
                      SymTok holder, spHandle* owner) {
  trTypedPass pass;
  trTypeFacts& facts = TypeFactsOf(types);
  // Takes no size from the caller: members are checked against the type's own size, so the data
  // must be at least that long past offset.
  WriteFields(facts, type, stream, data, offset, facts.Size(type), pool, holder, owner);
}

void WriteTypedField(TypeModel* types, SymTok member, trStruct* stream, void* data, UINT32 offset,
                     UINT32 size, Pool* pool, BOOL names, spHandle* owner) {
  trTypedPass pass;
  WriteField(TypeFactsOf(types), member, stream, data, offset, size, pool, names, owner);
}
