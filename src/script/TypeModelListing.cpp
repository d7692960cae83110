// The diagnostic listing of the current scope's table: from the Root
// record down, each record on a line indented four spaces per level with
// its name, " : " and a label of its tag, then its attributes and its
// children one level deeper. The compile does not call it.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/files/fiFile.h"
#include "script/TypeModel.h"

namespace {

// Listing depth beyond which a (damaged) tree is not followed.
constexpr UINT32 kMaxListDepth = 64;

class Lister {
 public:
  Lister(TypeModel* model, fiFile* out) : m_(model), out_(out), budget_(model->StepLimit()) {}

  void Record(SymTok tok, UINT32 depth) {
    // Every call takes from the budget, so that a sibling chain that loops
    // below the deepest level listed still ends.
    if (!budget_) return;
    --budget_;
    SymRecord* r = m_->GetSymbol(tok);
    if (!r || depth > kMaxListDepth) return;
    std::string line(4 * depth, ' ');
    line += Name(r->name);
    line += " : ";
    line += Label(r);
    out_->vtbl->Write(out_, line.data(), static_cast<INT32>(line.size()), nullptr);
    for (SymTok a = r->attrs; SymRecord* attr = m_->GetSymbol(a); a = attr->next) {
      if (!budget_) return;
      Record(a, depth + 1);
    }
    for (SymTok c = r->child; SymRecord* child = m_->GetSymbol(c); c = child->next) {
      if (!budget_) return;
      Record(c, depth + 1);
    }
  }

 private:
  std::string Name(SymStr name) {
    const CHAR* text = m_->NameText(name);
    return text ? text : "";
  }

  static std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2))) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
  }

  static std::string Tagged(const char* label, const std::string& type) {
    std::string text = label;
    text += type;
    return text + "\n";
  }

  static const char* Access(UINT32 flags) {
    if (flags & symfPrivate) return " private";
    if (flags & symfProtected) return " protected";
    return "";
  }

  // A type as "typedef X is ..." chains, "array[n] of ...", "pointer to
  // ...", the base type's name (with the declaring record's name for enum,
  // struct and class), or "**invalid type**".
  std::string TypeText(SymTok type) {
    std::string text;
    for (UINT32 steps = m_->StepLimit(); steps; --steps) {
      SymRecord* r = m_->GetSymbol(type);
      if (r && r->tag == scTagTypedef) {
        text += "typedef ";
        text += Name(r->name);
        text += " is ";
        type = static_cast<SymField*>(r)->type;
        continue;
      }
      if (!r || r->tag != scTagType) break;
      auto* t = static_cast<SymType*>(r);
      if (t->baseType == symARRAY) {
        UINT32 element = m_->GetSize(t->target);
        text += Format("array[%u] of ", element ? t->size / element : 0u);
        type = t->target;
        continue;
      }
      if (t->baseType == symPOINTER) {
        text += "pointer to ";
        type = t->target;
        continue;
      }
      if (t->baseType == 0 || t->baseType >= symMAXENUM) break;
      text += BaseTypeName(t->baseType);
      if (t->baseType == symENUM || t->baseType == symSTRUCT || t->baseType == symCLASS) {
        SymRecord* declaring = m_->GetSymbol(t->target);
        text += ' ';
        if (declaring) text += Name(declaring->name);
      }
      return text;
    }
    return text + "**invalid type**";
  }

  std::string Label(SymRecord* r) {
    switch (r->tag) {
      case scTagConstInt:
        return Format("<ConstInt> val(%d)\n", static_cast<SymConstInt*>(r)->value);
      case scTagConstFloat:
        return Format("<ConstFloat> val(%g)\n", double(static_cast<SymConstFloat*>(r)->value));
      case scTagTypedef:
        return Tagged("<Typedef> ", TypeText(static_cast<SymField*>(r)->type));
      case scTagEnumField:
        return Format("<EnumField> val(%u)\n", static_cast<UINT32>(static_cast<SymEnumField*>(r)->value));
      case scTagEnum:
        return "<Enum>\n";
      case scTagField: {
        auto* f = static_cast<SymField*>(r);
        return std::string("<Field>") + Access(f->flags) +
               Format(" size(%u) offset(%u) type(", f->size, f->offset) + TypeText(f->type) + ")\n";
      }
      case scTagStruct:
        return "<Struct>\n";
      case scTagBlock:
        return "<Block>]\n";
      case scTagArgs:
        return "<Args>\n";
      case scTagMethod: {
        auto* m = static_cast<SymMethod*>(r);
        std::string text = "<Method>";
        if (m->flags & symmFinal) text += " final";
        text += Access(m->flags);
        if (m->flags & symmVirtual)
          text += " virtual";
        else if (m->flags & symmInline)
          text += " inline";
        else if (m->flags & symmStatic)
          text += " static";
        else
          text += " nonvirtual";
        return text + " returns (" + TypeText(m->returnType) + Format("), index(%u)\n", m->index);
      }
      case scTagClass: {
        SymRecord* super = m_->GetSymbol(static_cast<SymClass*>(r)->super);
        std::string text = "<Class>";
        if (super) {
          text += " super(";
          text += Name(super->name);
          text += ')';
        }
        return text + "\n";
      }
      case scTagUuid: {
        const GUID& g = static_cast<SymUuid*>(r)->guid;
        return Format("<uuid> %08X-%04X-%04X-%02X%02X%02X%02X%02X%02X%02X%02X\n", g.Data1, g.Data2, g.Data3,
                      g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                      g.Data4[7]);
      }
      case scTagPackage:
        return "<Package>\n";
      case scTagRoot:
        return "<Root>\n";
      case scTagFriend:
        return Tagged("<Friend> ", TypeText(static_cast<SymFriend*>(r)->type));
      case scTagAttr:
        return "<Attr>\n";
      default:
        return "<?}\n";
    }
  }

  TypeModel* m_;
  fiFile* out_;
  UINT32 budget_;  // records still to list: a damaged tree may loop
};

}  // namespace

void TypeModel::ListSymbols(fiFile* out) {
  scSymbol* table = GetTable(rarir);
  if (!table || !out) return;
  Lister(this, out).Record(table->rootId, 0);
}
