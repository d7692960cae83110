// Builds symbol tables for tests through scSymbol's own operations
// (AllocSymbol, AddName, SetToken, GetSymbolPtr), without the type model:
// base types, packages, typedef chains, enumerations, structs, classes with
// fields, methods, arguments and locals, class identifiers, friends,
// constants and attributes, laid out as declarations lay them out. Other
// builders can be made visible (See) so that records may refer to types of
// another scope. BuildSampleSystem makes the System table every script test
// starts from.
#pragma once

#include <string>
#include <vector>

#include "script/scSymbol.h"

struct Pool;

class SymbolBuilder {
 public:
  // A new table of location `loc` as the pool's root 3, with its Root
  // record named by the scope ("Local", "Global", "System").
  SymbolBuilder(Pool* pool, UINT32 loc);

  // Records of another builder's table may be named by this one's.
  void See(const SymbolBuilder& other) { peers_.push_back(&other); }

  Pool* pool() const { return pool_; }
  UINT32 loc() const { return loc_; }
  scSymbol* table() const;  // re-read from the pool: tables move when they grow
  SymTok root() const { return root_; }

  // The record of a token of this table or of a seen one (null when none).
  SymRecord* Record(SymTok tok) const;
  template <class T>
  T* Get(SymTok tok) const {
    return static_cast<T*>(Record(tok));
  }
  std::string NameOf(SymTok tok) const;

  SymStr Name(const std::string& text);
  // A zeroed record of the tag named `name` (none when empty), made the
  // newest symbol of that name.
  SymTok New(UINT32 tag, const std::string& name);
  // Appends tok at the end of the child chain of parent and sets its parent.
  void AppendChild(SymTok parent, SymTok tok);
  // Appends tok at the end of the chain that starts at *head (through next).
  void AppendChain(SymTok* head, SymTok tok);

  // Types, named by their signature; nothing is interned.
  SymTok Type(UINT32 base, SymTok target, UINT32 align, UINT32 size);
  // The eleven base types in the type model's order (boolean, int8, uint8,
  // int16, uint16, int32, uint32, float, string, void, pointer to void).
  std::vector<SymTok> BaseTypes();
  SymTok Pointer(SymTok type) { return Type(symPOINTER, type, 4, 4); }
  SymTok Array(SymTok type, UINT32 count);
  // A Type's, Typedef's or Field's size and alignment, through typedefs.
  UINT32 SizeOf(SymTok type) const;
  UINT32 AlignOf(SymTok type) const;

  // Packages: an open package (rangeEnd: location | 0x0FFFFFFF) appended to
  // the root's children; until it is closed every declaration below that
  // takes a package goes into it.
  SymTok Package(const std::string& name);
  void ClosePackage(SymTok package);  // rangeEnd: the table's last word

  struct FieldSpec {
    std::string name;
    SymTok type;
    UINT32 flags = symfPublic;
  };
  SymTok ConstInt(const std::string& name, INT32 value);
  SymTok ConstFloat(const std::string& name, REAL value);
  SymTok Typedef(const std::string& name, SymTok type);
  // Enumerators with an explicit value, or counted (value ignored).
  struct EnumSpec {
    std::string name;
    INT32 value;
    bool counted;
  };
  SymTok Enum(const std::string& name, const std::vector<EnumSpec>& values);
  SymTok Struct(const std::string& name, const std::vector<FieldSpec>& fields);
  // A class with its fields laid out after the superclass's size (after
  // the method-table word without one).
  SymTok Class(const std::string& name, SymTok super, const std::vector<FieldSpec>& fields);
  // A method of the class, appended to its method chain: its Args record
  // (offsets from 4), its outermost Block of locals laid out after the
  // arguments, the float-argument bits, and the class's numSlots raised
  // past a virtual method's slot.
  SymTok Method(SymTok cls, const std::string& name, SymTok returnType, UINT32 flags, UINT32 slot,
                const std::vector<FieldSpec>& params, const std::vector<FieldSpec>& locals = {});
  // A block of locals nested in another block of a method.
  SymTok Block(SymTok outer, const std::vector<FieldSpec>& locals);
  SymTok Uuid(SymTok cls, const GUID& guid);
  SymTok Friend(SymTok cls, SymTok classType);
  // An attribute appended to the symbol's attributes, without a value or with one.
  SymTok Attr(SymTok sym, const std::string& name);
  SymTok Attr(SymTok sym, const std::string& name, const std::string& value);

 private:
  void AppendToPackage(SymTok tok);
  SymTok Fields(SymTok holder, const std::vector<FieldSpec>& fields, UINT32 start, bool pad4, UINT32* end);

  Pool* pool_;
  UINT32 loc_;
  SymTok root_ = 0;
  SymTok package_ = 0;
  std::vector<const SymbolBuilder*> peers_;
};

// The System table of the tests, in a pool of its own:
//   base types; package "system" (left open, as the engine's own is);
//   typedef INT32 is int32, COUNT is INT32 (a chain); const MAXITEMS = 64,
//   const PI = 3.5; enum ColorVals { Red, Green = 5, Blue };
//   struct Point { int8 tag; int32 x; int16 y; } (offsets 0, 4, 8, size 12);
//   struct Rect { Point min; Point max; } (a nested struct);
//   struct scBuiltin { Sys, Mem, Mdl, Util, Math } (pointers to void);
//   class Base { int32 id; Rect bounds; } (size 32) with
//     virtual void Draw(int32 mode, float scale) { int32 count; { float inner; } }  slot 0
//     virtual final int32 Count()                                                 slot 1
//     static void Helper()                                                        (non-virtual)
//   class Derived : Base { COUNT items; ColorVals color; uint8 flag; Base* peer; }
//     (size 48) with Draw (slot 0) and virtual float Area() (slot 2), a class
//     identifier, a friend (Base), and attributes: on Derived "editable"
//     (no value); on items "min" = "0", "range" = "10"; on color "hidden" =
//     "False"; on COUNT "units" = "items".
struct SampleSystem {
  std::vector<SymTok> base;  // by scBaseTypeSlot
  SymTok package, typedefInt, typedefCount, maxItems, pi;
  SymTok colorEnum, colorType, red, green, blue;
  SymTok point, pointType, rect, rectType, builtins, builtinsType, mathField;
  SymTok base_, baseType, baseId, baseBounds, draw, drawArgs, drawMode, drawScale, drawLocals, drawCount,
      innerBlock, innerLocal, count, helper;
  SymTok derived, derivedType, items, color, flag, peer, derivedDraw, area, uuid, friendRec;
  GUID derivedGuid;
};
SampleSystem BuildSampleSystem(SymbolBuilder& b);
