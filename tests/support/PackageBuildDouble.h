// A test double of the packages' build until the item kinds build: while a
// PackageBuildDouble lives, every package's BuildPackage reports the call
// ("BuildPackage", blObject::ReportCall) and applies the outcome given for
// its name; the other packages build. Packages made or read while it lives
// take it; Apply gives it to one made before.
//
//   PackageBuildDouble builds;
//   builds.Set("Art", PackageBuild::kPackageFails);
#pragma once

#include <string>

#include "builder/blPackage.h"

enum class PackageBuild {
  kBuilt,         // builds
  kScriptsFail,   // clears scriptsOk and buildOk
  kPackageFails,  // clears buildOk
  kRaises,        // raises the engine error given
};

class PackageBuildDouble {
 public:
  PackageBuildDouble();
  ~PackageBuildDouble();
  PackageBuildDouble(const PackageBuildDouble&) = delete;
  PackageBuildDouble& operator=(const PackageBuildDouble&) = delete;

  // The outcome of the packages named name (code: the engine error of kRaises).
  void Set(const std::string& name, PackageBuild outcome, INT32 code = 0);
  // Gives the double to a package made before it.
  static void Apply(blPackage* package);
};
