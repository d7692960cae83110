// What the layers below the authoring tools ask of them: of an authoring
// host (the host object of the authoring tool, the script editor and the
// exporter: an spInstance with authoring state after it) and of a package's
// builder item. The authoring layer's answers are installed by the
// composition root; until then, and for any other host or item, every answer
// is "none": no authoring host, no preferences, no type model, no project,
// messages go nowhere, no item is streamed, has a URL or is unused, and a
// unit walk finds no units.
#pragma once

#include "generic/Types.h"

struct Pool;
struct TypeModel;
struct spHandle;
struct spInstance;
struct spClass;
class BuilderPrefs;
class DigiPrefs;
class WebPagePublisher;

struct AuthoringAccess {
  BOOL (*IsAuthoringHost)(spInstance* host);
  // The host's message output (compile and build messages); answers what the
  // host's message callback answers, 0 without one.
  INT32 (*SendMessage)(spInstance* host, const CHAR* text);
  // Counts a compile error (warning FALSE) or warning reported for the host.
  void (*CountCompileMessage)(spInstance* host, BOOL warning);
  BuilderPrefs* (*BuilderPrefsOf)(spInstance* host);
  // The application object the host's preferences were made for, or null:
  // a host of a tool without one reads its preference files, never writes them.
  void* (*ApplicationOf)(spInstance* host);
  DigiPrefs* (*DigiPrefsOf)(spInstance* host);
  // The host's web page writer, made with its preferences, or null.
  WebPagePublisher* (*PublisherOf)(spInstance* host);
  // The host's shared script type model (no reference added), or null.
  TypeModel* (*TypeModelOf)(spInstance* host);
  // The loaded pool of the project's main package (no reference added), or null.
  Pool* (*MainPackagePool)(spInstance* host);
  // Whether a package's builder item (a blPackage) is streamed, and its URL
  // (null when it has none); anything that is not a blPackage is neither.
  BOOL (*PackageItemStreamed)(spHandle* item);
  const CHAR* (*PackageItemURL)(spHandle* item);
  // Whether an authoring unit has a builder item that the project does not
  // use (web and stream saves leave such items' objects out).
  BOOL (*UnitItemUnused)(spHandle* unit);
  // The walk over an authoring unit and the units below it (flags as
  // mdTreeWalker's, cls a class filter or null): the unit after `after` (the
  // first when null) whose name equals `name` (any name when null), or null.
  spHandle* (*UnitWalk)(spHandle* unit, UINT32 flags, spClass* cls, const CHAR* name, spHandle* after);
};

// Installs the answers (null: the "none" answers); answers the previous ones.
const AuthoringAccess* SetAuthoringAccess(const AuthoringAccess* access);

// The installed answers; never null.
const AuthoringAccess& Authoring();
