// The packages' build double: the package class's method table swapped for
// one whose BuildPackage looks the package's name up.
#include "support/PackageBuildDouble.h"

#include <map>
#include <utility>

#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"

namespace {

std::map<std::string, std::pair<PackageBuild, INT32>>& Outcomes() {
  // Made on first use and shared by every package that has the double's table.
  static std::map<std::string, std::pair<PackageBuild, INT32>> outcomes;
  return outcomes;
}

const blPackageMethods* DoubleMethods() {
  static const blPackageMethods* table = [] {
    // The table starts as a copy of the real one, so every method but BuildPackage behaves as
    // before.
    blPackageMethods t = *blPackage::Methods();
    t.BuildPackage = [](blPackage* self, BOOL* scriptsOk, BOOL* buildOk) {
      blObject::ReportCall("BuildPackage", self);
      CHAR name[blNameSize];
      self->Ops()->GetName(self, name);
      const auto found = Outcomes().find(name);
      // A package with no outcome set leaves both flags as the caller gave them.
      if (found == Outcomes().end()) return;
      switch (found->second.first) {
        case PackageBuild::kBuilt:
          break;
        case PackageBuild::kScriptsFail:
          *scriptsOk = *buildOk = FALSE;
          break;
        case PackageBuild::kPackageFails:
          *buildOk = FALSE;
          break;
        case PackageBuild::kRaises:
          // Control leaves through the engine's error, with both flags untouched.
          exTHROW(found->second.second);
          break;
      }
    };
    return MakeStaticTable(t);
  }();
  return table;
}

}  // namespace

PackageBuildDouble::PackageBuildDouble() {
  // Outcomes are cleared here and at the end, so one test's settings don't reach the next.
  Outcomes().clear();
  *blPackageClass()->singleton = DoubleMethods();
}

PackageBuildDouble::~PackageBuildDouble() {
  *blPackageClass()->singleton = blPackage::Methods();
  Outcomes().clear();
}

void PackageBuildDouble::Set(const std::string& name, PackageBuild outcome, INT32 code) {
  Outcomes()[name] = {outcome, code};
}

// Only this package's table changes, and the destructor does not put it back.
void PackageBuildDouble::Apply(blPackage* package) { package->vtbl = DoubleMethods(); }
