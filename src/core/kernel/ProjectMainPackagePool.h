// The pool of the current project's main package: the Global scope of the
// type model of a class compiled from a project script.
#pragma once

struct Pool;
struct spInstance;

// The project document's main package pool once the builder exists (the
// pool of the engine Package of the project's main package item). Until
// then there is no project document to ask, so the answer is null and a
// script class's type model has no Global scope.
inline Pool* ProjectMainPackagePool(spInstance* /*host*/) { return nullptr; }
