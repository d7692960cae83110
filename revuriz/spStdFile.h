// The tool's standard-file service (slot 19): open, save, media, package
// and folder dialogs over the system's file dialogs, with file-type filters
// built from type codes. The slot interface is core/kernel/spStdFile.h.
#pragma once

#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"

// The factory: allocates and clears the service in the host's pool; 0.
INT32 CreateStdFileSvc(spInstance* host, void** out);

// The filter buffer: whole entries (description, zero, patterns, zero),
// then one more zero.
constexpr INT32 kStdFileFilterBytes = 512;
// The string of a file type code (5 for 0, all files), 0 for a code that
// adds no filter entry.
UINT32 StdFileFilterString(UINT32 code);
// Fills `out` from the count codes and one step for all files (added once),
// after the string `head` when it is nonzero; answers the number of
// entries written. Entries that do not fit whole are left out.
INT32 StdFileBuildFilter(INT32 count, const UINT32* types, UINT32 head, CHAR (&out)[kStdFileFilterBytes]);

// The templates the dialogs add and their items.
constexpr INT32 kStdFileFolderTemplate = 162;
constexpr INT32 kStdFileSelectButton = 1014;
constexpr INT32 kStdFileMediaTemplate = 199;
constexpr INT32 kStdFilePreviewBox = 1018;
constexpr INT32 kStdFilePackageTemplate = 350;
constexpr INT32 kStdFileCurrentPackage = 1030;
constexpr INT32 kStdFileNewPackage = 1031;
constexpr INT32 kStdFileNewStream = 1032;
constexpr INT32 kStdFileOptionTemplate = 356;
constexpr INT32 kStdFileCollectScripts = 1035;
constexpr UINT32 kStdFilePackageHeadString = 33;
