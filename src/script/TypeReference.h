// The type reference pages: HTML pages of the declarations a compile read,
// written beside the compiled source when the builder preference scriptMap
// is on. One page per declaring source file, the type index "typ.htm", in
// script mode the method index "mth.htm", and the static page of the base
// types "KemraScript.htm" that every base-type link names.
#pragma once

#include "generic/Types.h"

struct TypeModel;

// Writes the pages of every package of the model's current scope. Script
// mode documents what scripts may use; file-format mode (fileFormat, the
// source's first line begins with "//FileFormat") what the engine stores
// in files. A page that cannot be created is skipped silently. The lines
// of the symbols, negated while the pages are written, are made positive
// again on every path; an engine error raised while writing (out of
// memory) passes on after that.
void WriteTypeReference(TypeModel* model, const CHAR* filename, BOOL fileFormat);

// The static page of the base types, one anchor per base-type name.
constexpr const CHAR* kTypeReferenceBasePage = "KemraScript.htm";
