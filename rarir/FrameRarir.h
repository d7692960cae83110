// Read-only access to a stopped script's symbols and values: from the
// three symbol tables of the stopped script (system, global, local), the
// symbol of the method or block that holds the stopped instruction and the
// interpreter frame, it finds variables, their types, members and values.
// The data tree and the breakpoint conditions both walk the engine's
// records through it. Records are reached through the tables' own
// operations (GetSymbolPtr, GetName, FindToken); every other read of
// engine memory goes through the probed reads of EngineMemory.h.
#pragma once

#include "generic/Types.h"
#include "script/scSymbol.h"

// The value kind of the `this` row and the widths values are read with.
constexpr INT32 kThisKind = 256;
// Names are compared through buffers of this many characters.
constexpr UINT32 kSymbolNameChars = 128;

class FrameRarir {
 public:
  FrameRarir() = default;
  FrameRarir(scSymbol* system, scSymbol* global, scSymbol* local, SymTok context, void* frame)
      : systemSymbols(system), globalSymbols(global), localSymbols(local), context(context), frame(frame) {}

  // The record a token names, null for 0, for location bits 11, for a table
  // that is missing and for a token its table does not answer.
  const SymRecord* GetSymbol(SymTok token) const;
  // Empties the buffer, then copies the record's name (at most size characters).
  void GetSymbolName(SymTok token, CHAR* buffer, UINT32 size) const;
  // The class of that name in the local, then the global, then the system table; 0 when none.
  SymTok FindClassSymbol(const CHAR* className) const;
  // The class symbol of an engine object at the address (its block header
  // readable, the engine's magic, the object flag); 0 for anything else.
  SymTok ObjectClass(UINT32 pointer) const;
  // The type of a type, typedef, field, method or class record, followed
  // through typedefs; 0 for other tags.
  SymTok GetTypeOf(SymTok token) const;
  // The base type of the token's type: symVOID for token 0 or no type,
  // 0 when the type is no type record.
  INT32 ResolveKind(SymTok token) const;
  // The struct or class symbol of a struct- or class-typed token, else 0.
  SymTok GetClassOf(SymTok token) const;
  // What a pointer of the token's type points at: the actual class of an
  // engine object, else the pointer type's target; 0 otherwise.
  SymTok GetPointedType(SymTok token, UINT32 value) const;
  // Members of a scope in order: from the outermost block or the topmost
  // base class inward, each scope's members in declaration order.
  SymTok FirstMember(SymTok scope) const;
  SymTok NextMember(SymTok scope, SymTok member) const;
  // The first field of that name (exactly) in member order; 0 when none.
  SymTok FindField(const CHAR* name, SymTok scope) const;
  // The text of an engine string id held by the object the token's frame
  // names: empty for id 0, for ids at or below 0xFFFFF and for an id whose
  // string table is not loaded.
  void ReadString(SymTok token, UINT32 stringId, CHAR* buffer, UINT32 size) const;

  // A value of the kind at the address, read with its width as the data
  // tree reads it (bytes and halves with their sign); arrays, structs and
  // classes read as the address itself; other kinds as `previous`.
  static UINT32 ReadValue(INT32 kind, UINT32 address, UINT32 previous);
  // The frame's address, 0 without a frame; the object that runs the
  // stopped method (the frame's first word).
  UINT32 FrameAddress() const;
  UINT32 ThisObject() const;

  // The first record of the tag met from the token outward along the owners; 0 when none.
  SymTok EnclosingOfTag(SymTok token, UINT32 tag) const;
  // A record's tag (scTagFree for none) and owner (0 for none).
  UINT32 TagOf(SymTok token) const;
  SymTok OwnerOf(SymTok token) const;

  scSymbol* systemSymbols = nullptr;
  scSymbol* globalSymbols = nullptr;
  scSymbol* localSymbols = nullptr;
  SymTok context = 0;
  void* frame = nullptr;

 private:
  scSymbol* TableOf(SymTok token) const;
  SymTok ChildOf(SymTok token) const;
  // The superclass of a class record, 0 for anything else.
  SymTok SuperOf(SymTok token) const;
  // The outward (block) or rootward (class) neighbour of a scope of that kind, else 0.
  SymTok OuterScope(SymTok scope, UINT32 tag) const;
};

// The record of a token viewed as a record of a kind; null unless it has the tag.
template <class R>
const R* SymbolAs(const SymRecord* r, UINT32 tag) {
  return r && r->tag == tag ? static_cast<const R*>(r) : nullptr;
}
