// Reading and writing engine objects and plain records as typed text values,
// driven by their declarations in the type model, and the type lookups by
// convention that the text reader, the type layouts and the property editor
// share (object-reference types, companion record types).
#pragma once

#include "script/scSymbol.h"

struct TypeModel;
struct spClass;

// Whether a declared type is an object reference (spObjRef): following the
// type chain one step at a time (TypeModel::GetUnderlyingType), some symbol
// on it is the type spObjRef or carries the attribute "aRef". The walk ends
// with FALSE at a symbol that is its own underlying type.
BOOL IsObjRefType(TypeModel* types, SymTok type);

// The companion record type of a class: the first struct type named class
// name + suffix ("Key", "Task"; at most 63 characters together), trying *cls
// and then each superclass up to, but not including, Object. TRUE with the
// type in *type and the class whose name matched in *cls; FALSE with *type 0
// and *cls where the walk stopped (Object, or null at the end of the chain).
BOOL FindClassTypeWithSuffix(TypeModel* types, spClass** cls, const CHAR* suffix, SymTok* type);

// ---------------------------------------------------------------------------
// Typed text values.
//
// Every operation works on a type model, a type symbol (the object's class,
// a struct, or a member's declared type), the attribute holder (the member
// whose attributes apply; for a top-level value the type itself), the value's
// memory (a base address, a byte offset into it and the value's size in
// bytes), a trStruct stream, and the pool whose string table and object
// reference table turn handles and references into text and back. `owner` is
// the object whose members are read (new references are made for it).
//
// Value forms by the base type of the resolved type:
//   boolean            TRUE / FALSE; read: an identifier or string beginning
//                      with T or t is 1, any other 0, a number 1 when not 0
//   int8, int16        the value zero-extended by size (-1 in an int8 is 255);
//                      read as a signed number, stored by size
//   uint8/16/32        unsigned; read as an unsigned number
//   int32              an object-reference type: the reference's text form;
//                      otherwise a signed number
//   float              a real
//   enum               the enumerator's name (the number when none has the
//                      value); read: the value of the enumerator with exactly
//                      that name, 0 for any other text
//   array of uint8     a string: the text up to its first zero byte; with
//                      aFilename the path in colon form; with aHex two
//                      hexadecimal digits per byte
//   array of others    the elements as one list (nested arrays add their
//                      elements to the outer list)
//   struct, class      the members: named (a class with names stands in its
//                      caller's list), or, with aNoFieldNames, one list of the
//                      values in declaration order
//   pointer            a dynamic array (uArray pointer whose "...Base" element
//                      type exists): a list of the count and the elements, a
//                      null array { 0 }; any other pointer 0, read as null
//   string handle      the handle's text, "" for the null handle
//
// Bounds: a value at (offset, size) touches only the bytes [offset, offset +
// size) of its memory. A member lies at the value's offset plus the member's
// offset, exactly; a member, element or scalar that would run past the end
// of the value that holds it raises error 18 ("Supplied buffer was too small
// for the data") before anything of it is written or read. (An older rule
// rounded the value's offset up to a multiple of 4 when writing but not when
// reading, so a member of a value at an unaligned offset was written from
// other bytes than it was read into, and could be loaded past the object.)
// ---------------------------------------------------------------------------

struct trStruct;
struct Pool;
struct spHandle;

// While one lives on a thread, the typed reader and writer keep what they
// learnt of the type model's declarations from one object to the next (see
// trTypeFacts); the outermost one forgets it all when it ends. A file reader
// or writer holds one over its whole pass; each typed operation holds one of
// its own, so that outside a pass nothing is kept from one call to the next.
class trTypedPass {
 public:
  trTypedPass();
  ~trTypedPass();
  trTypedPass(const trTypedPass&) = delete;
  trTypedPass& operator=(const trTypedPass&) = delete;
  // Drops what the pass learnt: called when declarations may have changed
  // within it (scripts compiled while a file is read), between typed
  // operations, never within one (which holds what it learnt).
  static void Forget();
};

// A number as the reader converts it: ParseNumberToken says which member holds it.
union trNumber {
  INT32 i;
  UINT32 u;
  REAL r;
};

// Whole objects and records: error 18 when instanceSize is smaller than the
// type's size (unsigned), else the value at offset 0 with the type's size.
// Writing writes nothing for a type that carries aNoWrite.
void WriteTypedObject(TypeModel* types, SymTok type, trStruct* stream, void* data, UINT32 instanceSize,
                      Pool* pool, spHandle* owner);
void ReadTypedObject(TypeModel* types, SymTok type, trStruct* stream, void* data, UINT32 instanceSize,
                     Pool* pool, spHandle* owner);

// One value of a type at data + offset, size bytes. inList: the value is an
// element of a list its caller opened. holder: the member whose attributes
// apply (null: the type's own).
void WriteTypedValue(TypeModel* types, SymTok type, trStruct* stream, void* data, UINT32 offset, UINT32 size,
                     Pool* pool, BOOL inList, SymTok holder, spHandle* owner);
void ReadTypedValue(TypeModel* types, SymTok type, trStruct* stream, void* data, UINT32 offset, UINT32 size,
                    Pool* pool, BOOL inList, SymTok holder, spHandle* owner);

// The members of a struct or class value at data + offset (the type's size).
void WriteTypedFields(TypeModel* types, SymTok type, trStruct* stream, void* data, UINT32 offset, Pool* pool,
                      SymTok holder, spHandle* owner);
void ReadTypedFields(TypeModel* types, SymTok type, trStruct* stream, void* data, UINT32 offset, Pool* pool,
                     SymTok holder, spHandle* owner);

// One member at data + offset, size bytes: skipped when it carries aNoWrite,
// or when its type is a pointer without aOwn or aRef; its name first when
// names is set and its type is not a class.
void WriteTypedField(TypeModel* types, SymTok member, trStruct* stream, void* data, UINT32 offset,
                     UINT32 size, Pool* pool, BOOL names, spHandle* owner);

// One token (after a ","), converted for a base type: boolean, integer and
// float types store a 4-byte INT32, UINT32 or REAL in out (when outSize is at
// least 4); an enum the token's text, cut to outSize - 1 characters; other
// base types store nothing.
void ReadTypedScalar(trStruct* stream, UINT32 baseType, void* out, UINT32 outSize);

// Converts a number token (a "-" takes the next token behind it): "0x" hex,
// a text with ".", "e" or "E" a real (answer 1), else decimal or, with a
// leading 0, octal (answer 0). 32-bit conversions: signed results saturate
// at the INT32 range, unsigned ones wrap a negated value and saturate at
// 0xFFFFFFFF, as the C library's do on 32-bit words.
INT32 ParseNumberToken(trStruct* stream, const CHAR* token, BOOL isSigned, trNumber* out);

// A member name or a text value into buffer (kScanBufferSize bytes): one
// token, or after a "," the next one; after ", {" the first token of that
// list, the rest of the list being dropped. longText (or null) receives a
// string longer than the buffer, which the caller releases.
void ReadFieldToken(trStruct* stream, CHAR* buffer, CHAR** longText);

// Takes an optional "," and then "{" when it follows; FALSE, taking nothing
// more, when no list begins.
BOOL OpenList(trStruct* stream);
// Skips what is left of a list (nested lists whole) and takes its "}";
// the end of the text inside it raises 9.
void FinishList(trStruct* stream);
// Skips one value: an optional ",", then tokens and nested lists up to the
// next "," or "}" (which stays) or the end of the text.
void SkipFieldValue(trStruct* stream);

// Stores and loads by size: 2 bytes when size is 2, 4 when 4, else 1.
// Stores keep the low bytes; loads extend with zeros or the sign.
void StoreUintBySize(void* dst, UINT32 size, UINT32 value);
void StoreIntBySize(void* dst, UINT32 size, INT32 value);
UINT32 LoadUintBySize(const void* src, UINT32 size);
INT32 LoadIntBySize(const void* src, UINT32 size);

// The element type of a dynamic array member: when the declared type
// resolves to a pointer to uArray or a class derived from it, the type named
// as the declared type followed by "Base"; else 0. owner is not used.
SymTok FindArrayElementType(TypeModel* types, spHandle* owner, SymTok declaredType);
// The enumeration of an integer or enum type: for the six integer types the
// type named as the declared type followed by "Enum"; an enum type is its
// own; 0 for any other.
SymTok FindEnumType(TypeModel* types, SymTok declaredType);
