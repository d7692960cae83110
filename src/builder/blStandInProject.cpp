// The stand-in project file's statements after the header: the saves count
// and one statement per package.
#include "builder/blStandInProject.h"

#include <cstring>
#include <unordered_map>

#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/text/Scanner.h"
#include "core/text/trStruct.h"
#include "frame/frTreeWalker.h"

namespace {

// Reader and writer share these two keys, so a statement written here is recognised when the file
// is read back.
constexpr const CHAR* kStandInSavesKey = "saves";
constexpr const CHAR* kStandInPackageKey = "package";
// Compared with case: a package "main" whose flag is FALSE is not taken by the fallback in
// blReadStandInProject. New documents use the lower-case name below and depend on the flag
// instead.
constexpr const CHAR* kStandInMainName = "Main";
constexpr const CHAR* kStandInNewMainName = "main";

struct StandInOutcomeWord {
  blStandInOutcome outcome;
  const CHAR* word;
};
// Searched by word when reading and by outcome when writing. An outcome without a row here could
// not be read, and blStandInOutcomeWord would give null for it.
constexpr StandInOutcomeWord kStandInOutcomeWords[] = {
    {blOutcomeBuilt, "built"},
    {blOutcomeScriptsFail, "scriptsFail"},
    {blOutcomePackageFails, "packageFails"},
    {blOutcomeRaises, "raises"},
};

struct StandInBuild {
  blStandInOutcome outcome;
  INT32 code;
};

// The outcomes of the stand-in packages, each kept until its package is
// disposed.
std::unordered_map<const blPackage*, StandInBuild>& StandInBuilds() {
  static std::unordered_map<const blPackage*, StandInBuild> builds;
  return builds;
}

const blPackageMethods* StandInPackageMethods() {
  static const blPackageMethods* table = [] {
    blPackageMethods t = *blPackage::Methods();
    t.Dispose = [](spHandle* self) {
      // The map is keyed by address, so the entry must go with the package; otherwise a later
      // package allocated at the same address would inherit its outcome.
      StandInBuilds().erase(static_cast<blPackage*>(self));
      blPackage::Dispose(self);
    };
    t.BuildPackage = [](blPackage* self, BOOL* scriptsOk, BOOL* buildOk) {
      blObject::ReportCall("BuildPackage", self);
      INT32 code = 0;
      const blStandInOutcome outcome = blGetStandInOutcome(self, &code);
      if (outcome == blOutcomeRaises) {
        exTHROW(code);
        return;
      }
      // Flags are only cleared, never set, so the caller must start both at TRUE. A built outcome
      // leaves them as they came in, and a raising one throws before touching them.
      if (outcome == blOutcomeScriptsFail) *scriptsOk = *buildOk = FALSE;
      if (outcome == blOutcomePackageFails) *buildOk = FALSE;
    };
    return MakeStaticTable(t);
  }();
  return table;
}

// A new package item named name, last under the document.
blPackage* AddStandInPackage(blDoc* document, const CHAR* name) {
  spClass* cls = blPackageClass();
  auto* package = static_cast<blPackage*>(cls->vtbl->New(cls, PoolOf(document)));
  if (!package) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  package->Ops()->SetName(package, name);
  attachInfo at{document, nullptr};
  package->Ops()->Attach(package, &at);
  return package;
}

// One package statement, its key peeked.
void ReadStandInPackage(blDoc* document, trStruct* in) {
  const trStructMethods* m = in->vtbl;
  CHAR name[kScanBufferSize];
  CHAR word[kScanBufferSize];
  BOOL main = FALSE;
  m->ExpectName(in, kStandInPackageKey);
  m->ReadString(in, name, sizeof name);
  // The terminator needs a place too: 63 characters pass and 64 are refused, so the name fits the
  // blNameSize buffers used by the fallback search and the writer.
  if (name[0] == 0 || std::strlen(name) >= static_cast<size_t>(blNameSize)) {
    m->SyntaxError(in, "Bad package name", name);
    return;
  }
  m->ReadBool(in, &main);
  m->ReadIdentifier(in, word, sizeof word);
  const StandInOutcomeWord* known = nullptr;
  for (const StandInOutcomeWord& w : kStandInOutcomeWords)
    if (std::strcmp(word, w.word) == 0) known = &w;
  if (!known) {
    m->SyntaxError(in, "Unknown build outcome", word);
    return;
  }
  INT32 code = 0;
  // Only "raises" carries a number: "raises, 12" gives code 12, while 0 and 1000 are refused. For
  // the other outcomes code stays 0.
  if (known->outcome == blOutcomeRaises) {
    m->ReadInt(in, &code, TRUE);
    if (code < 1 || code > blStandInHighestError) {
      m->SyntaxError(in, "Bad error code", word);
      return;
    }
  }
  // The statement is read to its end before the package is made, so a malformed one adds nothing
  // to the document.
  m->ExpectStatementEnd(in);

  blPackage* package = AddStandInPackage(document, name);
  if (!package) return;
  if (main) package->pkgFlags |= blPkgfMain;
  blSetStandInOutcome(package, known->outcome, code);
}

}  // namespace

// Swaps the whole operation table, so every slot but Dispose and BuildPackage becomes blPackage's
// own. A second call replaces the earlier outcome.
void blSetStandInOutcome(blPackage* package, blStandInOutcome outcome, INT32 code) {
  package->vtbl = StandInPackageMethods();
  StandInBuilds()[package] = StandInBuild{outcome, code};
}

blStandInOutcome blGetStandInOutcome(const blPackage* package, INT32* code) {
  // Looked up with find, not the index operator, so that asking about a package without an outcome
  // adds no entry. code may be null.
  const auto found = StandInBuilds().find(package);
  const StandInBuild build = found == StandInBuilds().end() ? StandInBuild{blOutcomeBuilt, 0} : found->second;
  if (code) *code = build.code;
  return build.outcome;
}

const CHAR* blStandInOutcomeWord(blStandInOutcome outcome) {
  for (const StandInOutcomeWord& w : kStandInOutcomeWords)
    if (w.outcome == outcome) return w.word;
  return nullptr;
}

void blReadStandInProject(blDoc* document, trStruct* in) {
  const trStructMethods* m = in->vtbl;
  CHAR key[kScanBufferSize];
  // Peeking leaves the key in the stream for ExpectName. The count is accepted only as the first
  // statement; when it is absent, saveCount keeps its value.
  if (m->PeekToken(in, key, sizeof key) && std::strcmp(key, kStandInSavesKey) == 0) {
    INT32 saves = 0;
    m->ExpectName(in, kStandInSavesKey);
    m->ReadInt(in, &saves, FALSE);
    m->ExpectStatementEnd(in);
    document->saveCount = static_cast<UINT32>(saves);
  }
  while (m->PeekToken(in, key, sizeof key)) {
    if (std::strcmp(key, kStandInPackageKey) != 0) {
      m->SyntaxError(in, "Unknown statement", key);
      return;
    }
    ReadStandInPackage(document, in);
  }
  // Runs after all packages are read, so a flagged package anywhere in the file wins over one
  // merely named "Main".
  if (blDoc::FindMainPackage(document)) return;
  // No package flagged main: the one named exactly "Main" becomes it.
  frTreeWalker walk(document, frWalkChildren, blPackageClass());
  while (frObject* o = walk.Next()) {
    CHAR name[blNameSize];
    o->Ops()->GetName(o, name);
    if (std::strcmp(name, kStandInMainName) == 0) {
      static_cast<blPackage*>(o)->pkgFlags |= blPkgfMain;
      return;
    }
  }
  exSetErrorMessage("There is no main package");
  exTHROW(exErrFileCorrupt);
}

void blWriteStandInProject(blDoc* document, trStruct* out) {
  const trStructMethods* m = out->vtbl;
  m->WriteName(out, kStandInSavesKey);
  m->WriteUInt(out, document->saveCount);
  m->EndStatement(out);
  frTreeWalker walk(document, frWalkChildren, blPackageClass());
  while (frObject* o = walk.Next()) {
    auto* package = static_cast<blPackage*>(o);
    CHAR name[blNameSize];
    package->Ops()->GetName(package, name);
    INT32 code = 0;
    // A package that was never given an outcome is written as "built".
    const blStandInOutcome outcome = blGetStandInOutcome(package, &code);
    m->WriteName(out, kStandInPackageKey);
    m->WriteString(out, name);
    m->WriteBool(out, (package->pkgFlags & blPkgfMain) ? TRUE : FALSE);
    m->WriteToken(out, blStandInOutcomeWord(outcome));
    // Mirrors the reader, which expects a code after "raises" alone.
    if (outcome == blOutcomeRaises) m->WriteInt(out, code);
    m->EndStatement(out);
  }
}

// Attaches last, so the package comes first only while the document has no others. No outcome is
// set, so it keeps the operations its class gave it.
void blAddStandInMainPackage(blDoc* document) {
  if (blPackage* package = AddStandInPackage(document, kStandInNewMainName)) package->pkgFlags |= blPkgfMain;
}
