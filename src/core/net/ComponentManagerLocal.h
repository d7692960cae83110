// What the component manager's files share: the service's neighbours, the
// component and manifest folders, version ranges, record look-up, image writing and the
// request life cycle.
#pragma once

#include <string>
#include <vector>

#include "core/files/fiSys.h"
#include "core/net/ComponentManager.h"

struct Pool;

namespace compLocal {

fiSys* Files(ComponentManager* self);
void FreeBlock(void* data);

// The libraries' folder from the hooks (256 bytes); FALSE when there is none.
BOOL Folder(ComponentManager* self, CHAR* out);
// The manifest's folder from the hooks (256 bytes); FALSE when there is none.
BOOL ManifestFolder(ComponentManager* self, CHAR* out);
// The path of the component file `file` + `extension` in the component folder
// `folder`: FALSE (out empty) unless the file is a plain name, the whole path
// fits and the path's folder is the component folder.
BOOL ComponentFilePath(fiSys* fs, const CHAR* folder, const CHAR* file, const CHAR* extension, CHAR* out);

// The names of the folder's "*.dll" files that begin with prefix (ignoring case).
std::vector<std::string> LibrariesOf(ComponentManager* self, const CHAR* folder, const CHAR* prefix);

// Whether minimum ≤ version ≤ maximum as dotted versions; FALSE when a bound is missing.
BOOL InRange(const CHAR* version, const CHAR* minimum, const CHAR* maximum);

// The first record without compfUnusable whose name matches by dotted prefix.
ComponentRecord* FirstUsableMatch(ComponentManager* self, const CHAR* name);

// Unloads every record and empties the list.
void EmptyList(ComponentManager* self);

// The bytes and byte count of the holder's image; FALSE when it holds none
// or its count does not fit the block after the count word.
BOOL ImageBytes(ComponentImageHolder* holder, const UINT8** bytes, UINT32* count);

// Writes the holder's image to an open file (whose reference it keeps);
// FALSE when the holder has no valid image or the write fails.
BOOL WriteImage(fiFile* file, ComponentImageHolder* holder);

// Hands the stale manifest's refresh request to the manifest download hook.
void StartRefresh(ComponentManager* self);

}  // namespace compLocal
