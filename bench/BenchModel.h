// The benchmarks' model: a unit of a named class made through the host's
// class table, and a model (a World) with a placed camera standing at a
// world matrix, as the tool makes them.
#pragma once

#include "authoring/host/BuilderHost.h"
#include "core/kernel/spClassTable.h"
#include "core/math/fxMat4.h"
#include "core/scene/world/World.h"
#include "frame/auClassOps.h"
#include "frame/auModel.h"
#include "frame/auRnView.h"

// A new unit of the class under parent (null: at the top of the host's
// pool), over an engine object of engineClass (null: the class's own).
inline auObject* NewBenchUnit(BuilderHost* host, const char* className, frObject* parent,
                              spClass* engineClass) {
  spClassTable* classes = host->GetSpClassTable();
  auto* cls = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, className));
  return auClassOps::NewUnit(cls, parent, parent ? nullptr : host->pool, engineClass);
}

// The model with its camera at cameraAt; null (and no camera) when either
// cannot be made.
inline auModel* NewBenchModel(BuilderHost* host, const fxMat4& cameraAt, auRnView** camera) {
  *camera = nullptr;
  auto* model = static_cast<auModel*>(NewBenchUnit(host, "auModel", nullptr, WorldClass()));
  if (!model) return nullptr;
  *camera = static_cast<auRnView*>(NewBenchUnit(host, "dgRnCamera", model, nullptr));
  if (!*camera) return nullptr;
  (*camera)->GeoOps()->SetWorldMatrix(*camera, &cameraAt);
  return model;
}
