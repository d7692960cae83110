// Evaluating a condition: the instance check by the running object's name,
// the variable's look-up from the stopped block outward, and the walk down
// its members, array elements and pointers to the value compared.
#include "rarir/ConditionEvaluator.h"

#include <cstring>

#include "rarir/EngineMemory.h"

namespace {

// Bounds the walk down a path: a type that contains itself ends here.
constexpr size_t kExtraSteps = 64;
// A field's offset (its byte offset in the object or the frame).
UINT32 OffsetOf(const SymRecord* r) {
  const SymField* f = SymbolAs<SymField>(r, scTagField);
  return f ? f->offset : 0;
}

bool IsGraphic(UINT32 c) { return c > 0x20 && c < 0x7F; }

}  // namespace

bool ConditionEvaluator::Evaluate(const CHAR* condition) const {
  ConditionParser parser;
  parser.Parse(condition);
  for (ConditionExpression* e = parser.First(); e; e = parser.Next(e)) {
    if (!e->instance.empty() && !InstanceMatches(e->instance)) continue;
    if (ExpressionHolds(parser)) return true;
  }
  return false;
}

bool ConditionEvaluator::InstanceMatches(const std::string& instance) const {
  const SymTok cls = EnclosingOfTag(context, scTagClass);
  const SymTok field = cls ? FindField("hName", cls) : 0;
  if (!field) return false;
  const UINT32 id = ReadEngineWord(ThisObject() + OffsetOf(GetSymbol(field)));
  CHAR name[kSymbolNameChars];
  ReadString(cls, id, name, sizeof(name));
  return instance == name;
}

SymTok ConditionEvaluator::FindVariable(const CHAR* name, bool* inObject) const {
  *inObject = false;
  SymTok scope = context;
  for (UINT32 steps = 65536; scope && steps; --steps) {
    const SymRecord* r = GetSymbol(scope);
    if (!r) return 0;
    if (SymTok found = FindField(name, scope)) {
      *inObject = r->tag == scTagClass;
      return found;
    }
    if (r->tag == scTagClass) return 0;
    if (const SymMethod* m = SymbolAs<SymMethod>(r, scTagMethod))
      if (SymTok found = FindField(name, m->args)) return found;
    scope = r->parent;
  }
  return 0;
}

bool ConditionEvaluator::ExpressionHolds(ConditionParser& parser) const {
  const std::string variable = parser.GetVariable();
  bool inObject = false;
  SymTok part = FindVariable(variable.c_str(), &inObject);
  if (!part) return false;
  UINT32 address = (inObject ? ThisObject() : FrameAddress()) + OffsetOf(GetSymbol(part));
  INT32 kind = ResolveKind(part);
  UINT32 value = ReadValue(kind, address, 0);
  bool element = false;  // the part is an array element

  const ConditionExpression* e = parser.Current();
  for (size_t steps = e->path.size() + kExtraSteps; steps; --steps) {
    switch (kind) {
      case symBOOLEAN:
        return parser.CompareString(value ? "TRUE" : "FALSE");
      case symUINT8: {
        if (!IsGraphic(value)) return parser.CompareInt(static_cast<INT32>(value));
        const CHAR text[2] = {static_cast<CHAR>(value), 0};
        return parser.CompareString(text);
      }
      case symINT8:
      case symINT16:
      case symUINT16:
      case symINT32:
      case symUINT32:
      case symENUM:
        return parser.CompareInt(static_cast<INT32>(value));
      case symFLOAT: {
        REAL f;
        std::memcpy(&f, &value, sizeof(f));
        return parser.CompareFloat(f);
      }
      case symSTRING: {
        CHAR text[kSymbolNameChars];
        ReadString(part, value, text, sizeof(text));
        return parser.CompareString(text);
      }
      case symARRAY: {
        const SymType* array = SymbolAs<SymType>(GetSymbol(GetTypeOf(part)), scTagType);
        if (!array || array->baseType != symARRAY) return false;
        const SymTok elementType = GetTypeOf(array->target);
        const SymType* t = SymbolAs<SymType>(GetSymbol(elementType), scTagType);
        // A negative index would read before the array: it names no element.
        const INT32 index = e->index;
        if (!t || t->size == 0 || index < 0 || static_cast<UINT32>(index) >= array->size / t->size)
          return false;
        address += static_cast<UINT32>(index) * t->size;
        part = elementType;
        kind = static_cast<INT32>(t->baseType);
        value = ReadValue(kind, address, 0);
        element = true;
        continue;
      }
      case symSTRUCT:
      case symCLASS:
      case symPOINTER: {
        // An element of struct or class kind has no class to walk into.
        if (element && kind != symPOINTER) return false;
        if (kind == symPOINTER && value == 0) return false;
        const SymTok cls = kind == symPOINTER ? GetClassOf(GetPointedType(part, value)) : GetClassOf(part);
        const std::string name = parser.GetNextMember();
        const SymTok member = cls ? FindField(name.c_str(), cls) : 0;
        if (!member) return false;
        address = (kind == symPOINTER ? value : address) + OffsetOf(GetSymbol(member));
        part = member;
        kind = ResolveKind(member);
        value = ReadValue(kind, address, 0);
        element = false;
        continue;
      }
      default:
        return false;
    }
  }
  return false;
}
