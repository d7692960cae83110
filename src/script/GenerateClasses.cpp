// The generation step of a compile: every class of the open package that
// has compiled methods becomes one class image (a Bytecode with its
// Debugcode), which registers its script class at once; the cue form turns
// a chain of top-level methods into one nameless image.
#include <cstring>

#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "script/ClassImageBuilder.h"
#include "script/GenerateCode.h"
#include "script/ParseTree.h"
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

  GeneratedImages made;
  BOOL failed = FALSE;
  UINT32 steps = StepLimit();
  for (SymTok c = package->child; c && steps; --steps) {
    SymRecord* record = GetSymbol(c);
    if (!record) break;
    const SymTok next = record->next;
    SymClass* cls = As<SymClass>(c, scTagClass);
    if (!cls || cls->numMethods == 0) {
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
    ClassImageBuilder builder(this, c);
    ForEachCompiledMethod(this, As<SymClass>(c, scTagClass)->methods,
                          [&](SymTok m) { GenerateMethod(m, &builder); });
    if (tree->errorCount != errorsBefore || failed) {
      failed = TRUE;
      c = next;
      continue;
    }

    cls = As<SymClass>(c, scTagClass);
    SymClass* super = As<SymClass>(cls->super, scTagClass);
    GUID uuid{}, superUuid{};
    const BOOL hasUuid = GetUuid(c, &uuid);
    const BOOL hasSuperUuid = super && GetUuid(cls->super, &superUuid);
    const CHAR* name = NameText(cls->name);
    const CHAR* superName = super ? NameText(super->name) : "";
    Bytecode* code = builder.Finish(pool, unit, unitFile, cls->size, super ? super->numSlots : 0, name ? name : "",
                                    superName ? superName : "", hasUuid ? &uuid : nullptr,
                                    hasSuperUuid ? &superUuid : nullptr);
    if (!code) {
      failed = TRUE;
      break;
    }
    code->nextCode = made.last;
    made.last = code;
    if (classes)
      code->hClassInfo = classes->Ops()->BuildClassLayout(classes, code->ClassName(), this, pool);
    code->vtbl->CreateClassObj(code, pool);
    if (!code->classRec) {  // refused (a raise that returned)
      failed = TRUE;
      break;
    }
    code->vtbl->SetClassInfo(code);
    if (classes) code->extraInfo = classes->Ops()->BuildKeyLayout(classes, code, this);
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
