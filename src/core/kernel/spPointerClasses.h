// The pointer-class table: for each class field whose declared type is a
// pointer to a class, the class that declares it, the field's byte offset
// and the pointed-to class, by name. kscc --system derives it from the
// engine's declarations into "system.ptc"; every program carries it as the
// resource 'PtrC' id 1, and the check of a loaded pool reads it to refuse a
// pointer field that names an engine object of another class.
//
// The file and the resource hold the same bytes (little-endian):
//   UINT32 count                    number of entries
//   count entries, back to back:
//     UINT32 offset                 the field's byte offset in the object
//     CHAR   className[]            the declaring class, zero-terminated
//     CHAR   targetName[]           the pointed-to class, zero-terminated
// An entry belongs to the class that declares the field, not to its
// subclasses (a reader walks an object's class chain). Fields of embedded
// structures and arrays have their own entries at their own offsets.
#pragma once

#include <string>
#include <vector>

#include "generic/Types.h"

struct spInstance;

constexpr const CHAR* kPointerClassFile = "system.ptc";
constexpr const CHAR* kPointerClassResourceType = "PtrC";

struct spPointerClassEntry {
  std::string className;
  UINT32 offset;
  std::string targetName;

  bool operator==(const spPointerClassEntry&) const = default;
};

// The bytes of the table.
std::vector<UINT8> WritePointerClasses(const std::vector<spPointerClassEntry>& entries);
// The entries of the bytes; false (and no entries) when they are not a
// whole table: a count that the bytes do not hold, a name that does not end
// inside them, or bytes left over.
bool ReadPointerClasses(const UINT8* bytes, UINT32 size, std::vector<spPointerClassEntry>* out);

// The table of the host's module (0: the program): its 'PtrC' resource,
// read. A module without the resource, or with a damaged one, has no
// entries. Tests may put a table of their own in its place
// (SetPointerClassOverride; null gives the resource back).
std::vector<spPointerClassEntry> HostPointerClasses(spInstance* host);
void SetPointerClassOverride(const std::vector<spPointerClassEntry>* table);
// The table a test put in place of the resource, or null.
const std::vector<spPointerClassEntry>* PointerClassOverride();
