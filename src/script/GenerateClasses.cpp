// The generation step of a compile: every class of the open package that
// has compiled methods becomes one class image (a Bytecode with its
// Debugcode), which registers its script class at once; the cue form turns
// a chain of top-level methods into one nameless image.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spSlots.h"
#include "script/ClassImageBuilder.h"
#include "script/GenerateCode.h"
#include "script/ParseTree.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"

namespace {

ParseTree* GenerationTree(TypeModel* model) { return static_cast<ParseTree*>(model->tree.get()); }

// The body node of the first method of the chain that has one: where a
// message about the class as a whole is reported.
ParseNode* FirstBody(TypeModel* model, SymTok methods) {
  UINT32 steps = model->StepLimit();
  for (SymTok m = methods; m && steps; --steps) {
    SymMethod* method = model->As<SymMethod>(m, scTagMethod);
    if (!method) break;
    if (method->body) return WordNode(method->body);
    m = method->next;
  }
  return nullptr;
}

// Every virtual method of the chain with a body, in chain order.
template <class F>
void ForEachCompiledMethod(TypeModel* model, SymTok methods, F&& each) {
  UINT32 steps = model->StepLimit();
  for (SymTok m = methods; m && steps; --steps) {
    SymMethod* method = model->As<SymMethod>(m, scTagMethod);
    if (!method) break;
    const SymTok next = method->next;
    if ((method->flags & symmVirtual) && method->body) each(m);
    m = next;
  }
}

// A type as a declaration writes it: a typedef's, class's, struct's or
// enum's name, a base type's keyword, a pointer as its target and " *".
std::string DeclaredTypeText(TypeModel* model, SymTok type, UINT32 depth = 0) {
  SymRecord* r = model->GetSymbol(type);
  if (!r) return "void";
  const CHAR* name = nullptr;
  if (r->tag != scTagType) {
    name = model->NameText(r->name);
  } else {
    auto* t = static_cast<SymType*>(r);
    if ((t->baseType == symPOINTER || t->baseType == symARRAY) && depth < 8)
      return DeclaredTypeText(model, t->target, depth + 1) + (t->baseType == symPOINTER ? " *" : "[]");
    if (t->baseType == symENUM || t->baseType == symSTRUCT || t->baseType == symCLASS)
      if (SymRecord* d = model->GetSymbol(t->target)) name = model->NameText(d->name);
    if (!name) name = BaseTypeName(t->baseType);
  }
  return name ? name : "?";
}

// A method's declaration: its result type, name and argument types.
std::string DeclaredMethodText(TypeModel* model, SymTok method) {
  SymMethod* m = model->As<SymMethod>(method, scTagMethod);
  if (!m) return "?";
  const CHAR* name = model->NameText(m->name);
  std::string text = DeclaredTypeText(model, m->returnType) + " " + (name ? name : "?") + "(";
  SymRecord* args = model->GetSymbol(m->args);
  UINT32 steps = model->StepLimit();
  const CHAR* comma = "";
  for (SymTok a = args ? args->child : 0; a && steps; --steps) {
    SymField* f = model->As<SymField>(a, scTagField);
    if (!f) break;
    text += comma + DeclaredTypeText(model, f->type);
    comma = ", ";
    a = f->next;
  }
  return text + ")";
}

// The method a class's method overrides: the nearest superclass's method
// of the same name, or 0.
SymTok OverriddenMethod(TypeModel* model, SymClass* cls, SymStr name) {
  UINT32 steps = model->StepLimit();
  for (SymTok s = cls->super; s && steps; --steps) {
    SymClass* super = model->As<SymClass>(s, scTagClass);
    if (!super) break;
    if (const SymTok found = model->FindInChain(super->methods, name)) return found;
    s = super->super;
  }
  return 0;
}

// The method of the chain that took the slot, or 0.
SymTok MethodOfSlot(TypeModel* model, SymTok methods, UINT32 slot) {
  SymTok found = 0;
  ForEachCompiledMethod(model, methods, [&](SymTok m) {
    if (!found && model->As<SymMethod>(m, scTagMethod)->index == slot) found = m;
  });
  return found;
}

// Refuses a method that overrides an engine method with another signature
// (native callers would hand it other arguments or take another result):
// at the method, naming the slot's own declaration.
void ReportUnfitOverride(TypeModel* model, ParseTree* tree, SymTok c, UINT32 slot, const spSlotInfo* info) {
  SymClass* cls = model->As<SymClass>(c, scTagClass);
  const SymTok method = MethodOfSlot(model, cls->methods, slot);
  SymMethod* m = model->As<SymMethod>(method, scTagMethod);
  const CHAR* name = m ? model->NameText(m->name) : nullptr;
  const SymTok declared = m ? OverriddenMethod(model, cls, m->name) : 0;
  std::string declaration;
  if (declared)
    declaration = DeclaredMethodText(model, declared);
  else if (info)
    declaration = std::string(info->name ? info->name : "") + (info->name ? ", " : "") +
                  std::to_string(info->argWords) + " argument words, result kind " +
                  std::to_string(info->resultKind);
  const std::string text =
      std::string("method ") + (name ? name : "?") +
      (info && info->thunk ? " does not match the engine method of its slot "
                           : " overrides an engine method scripts cannot override, slot ") +
      std::to_string(slot) + ": " + declaration;
  tree->Error(m && m->body ? WordNode(m->body) : nullptr, text.c_str());
}

// An engine error raised while a class was made, at the class's
// declaration: "class NAME cannot be made: error CODE (TEXT) DETAIL".
void ReportClassError(TypeModel* model, ParseTree* tree, SymTok c, INT32 code, const CHAR* detail) {
  SymClass* cls = model->As<SymClass>(c, scTagClass);
  const CHAR* name = cls ? model->NameText(cls->name) : nullptr;
  const CHAR* file = cls ? model->NameText(cls->file) : nullptr;
  std::string text = std::string("class ") + (name ? name : "?") + " cannot be made";
  if (code) {
    const CHAR* meaning = exErrorText(code);
    text += ": error " + std::to_string(code) + (meaning ? std::string(" (") + meaning + ")" : std::string());
    if (detail && detail[0]) text += std::string(" ") + detail;
  }
  const UINT32 pos = tree->reader && file && cls ? tree->reader->PositionOf(file, cls->line) : 0;
  tree->ErrorAt(pos, text.c_str());
}

// What became of one class of GenerateClasses: made; refused with its
// errors reported, the generation going on with the next class to report
// theirs; or refused so that the generation stops.
enum : INT32 { kClassMade, kClassReported, kClassStop };

// Releases a chain of images made by this generation, newest first.
void ReleaseImages(Bytecode* last) {
  while (Bytecode* code = last) {
    last = code->nextCode;
    code->nextCode = nullptr;
    code->vtbl->Release(reinterpret_cast<spHandle*>(code));
  }
}

// The images of one generation until it succeeds: released when it fails,
// raises included, so no class of a failed compile stays registered.
struct GeneratedImages {
  Bytecode* last = nullptr;
  BOOL kept = FALSE;
  ~GeneratedImages() {
    if (!kept) ReleaseImages(last);
  }
};

}  // namespace

BOOL TypeModel::GenerateMethod(SymTok method, ClassImageBuilder* builder) {
  ParseTree* tree = GenerationTree(this);
  SymMethod* m = As<SymMethod>(method, scTagMethod);
  if (!tree || !builder || !m || !(m->flags & symmVirtual) || !m->body) return TRUE;
  ParseNode* body = WordNode(m->body);
  const UINT32 start = builder->CodeLength();
  GenerateCode(tree, body, method, builder);

  // Records may have moved while the code was generated.
  m = As<SymMethod>(method, scTagMethod);
  const UINT32 argWords = GetArgWords(method);
  const UINT32 argsEnd = 4 + 4 * argWords;
  const UINT32 frameEnd = m->frameSize > argsEnd ? m->frameSize : argsEnd;
  const UINT32 localWords = (frameEnd - argsEnd) / 4;
  const UINT32 flags = (m->flags & symmFloatArgMask) | GetResultKind(method);
  if (localWords > kMaxEntryWords || argWords > kMaxEntryWords) {
    tree->Error(body, "method frame too large");
    return FALSE;
  }
  if (!builder->AddMethod(m->index, start, 0, localWords, argWords, flags)) {
    tree->Error(body, "too many methods in class");
    return FALSE;
  }
  return TRUE;
}

Bytecode* TypeModel::GenerateClasses(spHandle* unit, const CHAR* unitFile) {
  ParseTree* tree = GenerationTree(this);
  SymRecord* package = GetSymbol(openPackage);
  if (!tree || !package || package->tag != scTagPackage) return nullptr;
  spInstance* host = HostOfPool(pool);
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;

  // A class of the package without methods of its own (fields only) still
  // becomes a class when a class of the package with methods derives from
  // it, near or far: otherwise that subclass would find no superclass.
  std::vector<SymTok> bases;
  UINT32 steps = StepLimit();
  for (SymTok c = package->child; c && steps; --steps) {
    SymRecord* record = GetSymbol(c);
    if (!record) break;
    SymClass* cls = As<SymClass>(c, scTagClass);
    if (cls && cls->numMethods != 0)
      for (SymTok s = cls->super; s && steps; --steps) {
        SymClass* super = As<SymClass>(s, scTagClass);
        if (!super || super->parent != openPackage) break;
        if (super->numMethods == 0 && std::find(bases.begin(), bases.end(), s) == bases.end())
          bases.push_back(s);
        s = super->super;
      }
    c = record->next;
  }

  GeneratedImages made;
  BOOL failed = FALSE;
  // One class: its methods generated, its image finished, checked against
  // the engine methods it overrides and made into a class.
  auto makeClass = [&](SymTok c, INT32 errorsBefore) -> INT32 {
    ClassImageBuilder builder(this, c);
    ForEachCompiledMethod(this, As<SymClass>(c, scTagClass)->methods,
                          [&](SymTok m) { GenerateMethod(m, &builder); });
    if (tree->errorCount != errorsBefore || failed) return kClassReported;
    SymClass* cls = As<SymClass>(c, scTagClass);
    SymClass* super = As<SymClass>(cls->super, scTagClass);
    GUID uuid{}, superUuid{};
    const BOOL hasUuid = GetUuid(c, &uuid);
    const BOOL hasSuperUuid = super && GetUuid(cls->super, &superUuid);
    const CHAR* name = NameText(cls->name);
    const CHAR* superName = super ? NameText(super->name) : "";
    Bytecode* code = builder.Finish(pool, unit, unitFile, cls->size, super ? super->numSlots : 0,
                                    name ? name : "", superName ? superName : "", hasUuid ? &uuid : nullptr,
                                    hasSuperUuid ? &superUuid : nullptr);
    if (!code) {  // a raise that returned
      ReportClassError(this, tree, c, 0, nullptr);
      return kClassStop;
    }
    code->nextCode = made.last;
    made.last = code;
    const spSlotInfo* slot = nullptr;
    const INT32 unfit = BytecodeUnfitOverride(code, &slot);
    if (unfit >= 0) {
      ReportUnfitOverride(this, tree, c, static_cast<UINT32>(unfit), slot);
      return kClassStop;
    }
    if (classes) code->hClassInfo = classes->Ops()->BuildClassLayout(classes, code->ClassName(), this, pool);
    code->vtbl->CreateClassObj(code, pool);
    if (!code->classRec) {  // refused (a raise that returned)
      ReportClassError(this, tree, c, 0, nullptr);
      return kClassStop;
    }
    code->vtbl->SetClassInfo(code);
    if (classes) code->extraInfo = classes->Ops()->BuildKeyLayout(classes, code, this);
    return kClassMade;
  };
  steps = StepLimit();
  for (SymTok c = package->child; c && steps; --steps) {
    SymRecord* record = GetSymbol(c);
    if (!record) break;
    const SymTok next = record->next;
    SymClass* cls = As<SymClass>(c, scTagClass);
    if (!cls || (cls->numMethods == 0 && std::find(bases.begin(), bases.end(), c) == bases.end())) {
      c = next;
      continue;
    }
    const INT32 errorsBefore = tree->errorCount;
    // A slot-map byte holds an entry number below 255, and override entries
    // exist for the first kMaxScriptSlots slots only.
    const UINT32 slots = cls->numSlots > cls->numMethods ? cls->numSlots : cls->numMethods;
    if (cls->numMethods > kMaxImageEntries || slots > kMaxScriptSlots) {
      tree->Error(FirstBody(this, cls->methods), "too many methods in class");
      failed = TRUE;
      c = next;
      continue;
    }
    // An engine error while the class is generated or made (its superclass
    // unknown, an image the class table refuses, memory) is reported at the
    // class, so that no compile fails without a file and line.
    INT32 outcome = kClassStop;
    INT32 raised = 0;
    CHAR detail[kMaxClassNameBytes] = {};
    exTRY {
      outcome = makeClass(c, errorsBefore);
      exPopTry(FALSE);
    }
    exCATCH {
      raised = exGetErrorCode();
      exGetErrorMessage(detail, sizeof detail);
      exPopTry(FALSE);
    }
    exEND
    if (raised) ReportClassError(this, tree, c, raised, detail);
    if (raised || outcome != kClassMade) failed = TRUE;
    if (raised || outcome == kClassStop) break;
    c = next;
  }
  if (failed) return nullptr;
  made.kept = TRUE;
  return made.last;
}

Bytecode* TypeModel::GenerateClass(SymTok, SymTok methods) {
  ParseTree* tree = GenerationTree(this);
  if (!tree) return nullptr;
  // The cue methods take the slots 0, 1, 2 ... in chain order.
  UINT32 count = 0;
  ForEachCompiledMethod(this, methods, [&](SymTok m) { As<SymMethod>(m, scTagMethod)->index = count++; });
  if (count == 0) return nullptr;
  if (count > kMaxImageEntries) {
    tree->Error(FirstBody(this, methods), "too many methods in class");
    return nullptr;
  }
  const INT32 errorsBefore = tree->errorCount;
  ClassImageBuilder builder(this, count, count);
  ForEachCompiledMethod(this, methods, [&](SymTok m) { GenerateMethod(m, &builder); });
  if (tree->errorCount != errorsBefore) return nullptr;
  return builder.Finish(pool, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr);
}
