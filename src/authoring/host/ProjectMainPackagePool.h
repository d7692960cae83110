// The pool of the current project's main package: the Global scope of the
// type model of a class compiled from a project script.
#pragma once

struct Pool;
struct spInstance;

// The pool of the engine Package of the authoring host's project's main
// package item; null when the host is no authoring host, has no project,
// the project no main package, that package no engine Package or the
// Package no loaded pool. No reference is added: the package holds the pool.
Pool* ProjectMainPackagePool(spInstance* host);
