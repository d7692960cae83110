// The stand-in project file that blDocSvc::ReadFile reads and
// blDoc::SaveProject writes until the builder reads and writes whole project
// trees. It is a text property file:
//
//   File Builder
//   {
//       fileVersion 203;          201 to 203 are read; 203 is written
//       version { 5, 0 };
//       author "...";
//       copyright "...";
//   };
//   saves 2;                         optional: how often the file was saved
//   package "Main", TRUE, built;     per package: its name, the main flag
//   package "Art", FALSE, scriptsFail;   and the outcome of its build:
//   package "Net", FALSE, packageFails;  built, scriptsFail, packageFails
//   package "Odd", FALSE, raises, 12;    or raises <engine error 1..999>
// (the values may be separated by blanks or by commas).
//
// Packages become blPackage items under the document in file order; each
// takes its outcome (blSetStandInOutcome), which its BuildPackage applies.
#pragma once

#include "generic/Types.h"

struct blDoc;
struct trStruct;

// The kind and file versions of project files.
constexpr const CHAR* blProjectKind = "Builder";
constexpr UINT32 blProjectLowestVersion = 201;
constexpr UINT32 blProjectVersion = 203;  // the version written

// The highest engine error a package may be said to raise.
constexpr INT32 blStandInHighestError = 999;

// A package's build outcome in the stand-in file.
enum blStandInOutcome : UINT32 {
  blOutcomeBuilt = 0,         // "built"
  blOutcomeScriptsFail = 1,   // "scriptsFail": BuildPackage clears scriptsOk and buildOk
  blOutcomePackageFails = 2,  // "packageFails": BuildPackage clears buildOk
  blOutcomeRaises = 3,        // "raises N": BuildPackage raises engine error N
};

// The outcome's word in the file ("built", ...); null for an unknown one.
const CHAR* blStandInOutcomeWord(blStandInOutcome outcome);

struct blPackage;

// Gives the package the stand-in build: its BuildPackage reports the call,
// raises code (outcome blOutcomeRaises) or clears the flags the outcome
// names. The outcome is kept beside the package until it is disposed.
void blSetStandInOutcome(blPackage* package, blStandInOutcome outcome, INT32 code);
// The package's stand-in outcome (blOutcomeBuilt for a package without
// one) and its error code into *code.
blStandInOutcome blGetStandInOutcome(const blPackage* package, INT32* code);

// Reads the statements after the header into the document (its fileVersion
// already set): the saves count and the packages. Raises 9 for a malformed
// statement (an unknown word, an outcome or error code out of range, a name
// above 63 characters) and 12 when no package is flagged main and none is
// named exactly "Main" (that one then becomes the main package).
void blReadStandInProject(blDoc* document, trStruct* in);
// Writes the saves count and the document's packages in tree order.
void blWriteStandInProject(blDoc* document, trStruct* out);
// Puts the package "main", flagged main, first under a new document.
void blAddStandInMainPackage(blDoc* document);
