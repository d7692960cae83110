// A recording double of the authoring units' operations (auUnitOps) for the
// application's tests: units are small low-memory words with their facts
// (kind, name, parent, root builder object) kept beside them; the double
// answers the application's questions from those facts and records every
// change it is asked for, one line each ("MoveUnder Camera1 World"), while
// it lives (installed by its constructor, removed by its destructor).
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "builder/blObject.h"
#include "core/kernel/exSys.h"
#include "frame/auUnitOps.h"
#include "platform/LowMemory.h"

class RecordingUnits {
 public:
  // Kinds beside auKindCamera and auKindGround.
  static constexpr INT32 kOther = 0;
  static constexpr INT32 kBehavior = 10;

  struct Unit {
    INT32 kind = kOther;
    std::string name;
    frObject* parent = nullptr;
    bool hasRoot = true;   // under a builder object (GetRootBlObj answers one)
    bool hasPool = false;  // as an item: its engine object has a pool
    blDoc* doc = nullptr;  // as an item: its project document
  };

  RecordingUnits() {
    Current() = this;
    auUnitOps ops{};
    ops.GetWorldUnits = GetWorldUnits;
    ops.IsUnitKind = IsUnitKind;
    ops.IsBelow = IsBelow;
    ops.FindUnitBelow = FindUnitBelow;
    ops.MoveUnder = MoveUnder;
    ops.SendUpdate = SendUpdate;
    ops.NewUnit = NewUnit;
    ops.SetViewBounds = SetViewBounds;
    ops.SetTransform = SetTransform;
    ops.SetRenderSize = SetRenderSize;
    ops.GetObjectName = GetObjectName;
    ops.SetObjectName = SetObjectName;
    ops.ClearSelect = ClearSelect;
    ops.GetRootBlObj = GetRootBlObj;
    ops.MakeViewer = MakeViewer;
    ops.NewBehaviorUnit = NewBehaviorUnit;
    ops.SetBehaviorNames = SetBehaviorNames;
    ops.ClearStartValues = ClearStartValues;
    ops.SetBehaviorGroup = SetBehaviorGroup;
    ops.Adopt = Adopt;
    ops.GetNameCounter = GetNameCounter;
    ops.FirstSelected = FirstSelected;
    ops.LoadObject = LoadObject;
    ops.UnloadChunk = UnloadChunk;
    ops.ObjectHasPool = ObjectHasPool;
    ops.GetItemDoc = GetItemDoc;
    ops_ = ops;
    SetAuUnitOps(&ops_);
    root_ = static_cast<frObject*>(platform::LowAlloc(16));
  }
  ~RecordingUnits() {
    SetAuUnitOps(nullptr);
    // Only the units made here: real units that reach the table (a project's
    // World item's unit) get entries too, and are not this double's to free.
    for (frObject* o : made_) platform::LowFree(o);
    platform::LowFree(root_);
    Current() = nullptr;
  }
  RecordingUnits(const RecordingUnits&) = delete;
  RecordingUnits& operator=(const RecordingUnits&) = delete;

  // A unit of the kind and name under parent (none: in the world's object
  // list, which keeps the order units are made in).
  frObject* Make(INT32 kind, const std::string& name, frObject* parent = nullptr) {
    auto* o = static_cast<frObject*>(platform::LowAlloc(16));
    Unit u;
    u.kind = kind;
    u.name = name;
    u.parent = parent;
    units[o] = u;
    made_.push_back(o);
    if (!parent) world.push_back(o);
    return o;
  }
  Unit& Of(frObject* o) { return units[o]; }
  const std::string& Name(frObject* o) { return o ? units[o].name : none_; }
  // The first unit of the name, or null.
  frObject* Find(const std::string& name) {
    for (auto& u : units)
      if (u.second.name == name) return u.first;
    return nullptr;
  }
  void Clear() { calls.clear(); }

  std::map<frObject*, Unit> units;
  std::vector<frObject*> world;  // the world's object list, in order
  std::vector<std::string> calls;
  INT32 nameCounter = 0;
  frObject* selected = nullptr;   // FirstSelected's answer
  INT32 raiseOnNewUnit = 0;       // an error code NewUnit raises (0: none)
  bool (*groupOpen)() = nullptr;  // asked when a behaviour is adopted

 private:
  static RecordingUnits*& Current() {
    static RecordingUnits* current = nullptr;
    return current;
  }
  static RecordingUnits& R() { return *Current(); }
  void Log(const std::string& line) { calls.push_back(line); }

  static INT32 GetWorldUnits(frObject*, frObject** out, INT32 capacity) {
    const INT32 n = static_cast<INT32>(R().world.size());
    for (INT32 i = 0; i < n && i < capacity; ++i) out[i] = R().world[static_cast<size_t>(i)];
    return n;
  }
  static BOOL IsUnitKind(frObject* unit, INT32 kind) { return R().Of(unit).kind == kind; }
  static BOOL IsBelow(frObject* unit, frObject* ancestor) {
    for (frObject* p = unit ? R().Of(unit).parent : nullptr; p; p = R().Of(p).parent)
      if (p == ancestor) return TRUE;
    return FALSE;
  }
  static frObject* FindUnitBelow(frObject* model, INT32 kind) {
    for (auto& u : R().units)
      if (u.second.kind == kind && IsBelow(u.first, model)) return u.first;
    return nullptr;
  }
  static void MoveUnder(frObject* unit, frObject* parent) {
    RecordingUnits& r = R();
    r.Log("MoveUnder " + r.Name(unit) + " " + r.Name(parent));
    // Taken out of the world's list: a walk over the live list would skip
    // the unit after it.
    for (size_t i = 0; i < r.world.size(); ++i)
      if (r.world[i] == unit) r.world.erase(r.world.begin() + static_cast<std::ptrdiff_t>(i));
    r.Of(unit).parent = parent;
  }
  static void SendUpdate(frObject* unit, INT32 reason, void*) {
    R().Log("Update " + R().Name(unit) + " " + std::to_string(reason));
  }
  static frObject* NewUnit(frObject* model, INT32 kind) {
    RecordingUnits& r = R();
    r.Log("NewUnit " + std::to_string(kind) + " " + r.Name(model));
    if (r.raiseOnNewUnit) exTHROW(r.raiseOnNewUnit);
    return r.Make(kind, kind == auKindCamera ? "Camera" : "Ground", model);
  }
  static void SetViewBounds(frObject* camera, const INT32* b) {
    CHAR text[96];
    std::snprintf(text, sizeof text, " %d %d %d %d", b[0], b[1], b[2], b[3]);
    R().Log("ViewBounds " + R().Name(camera) + text);
  }
  static void SetTransform(frObject* unit, const REAL* m) {
    // The matrix's diagonal and whether every other entry is 0.
    bool offDiagonalZero = true;
    for (INT32 i = 0; i < 16; ++i)
      if (i % 5 != 0 && m[i] != 0.0f) offDiagonalZero = false;
    CHAR text[96];
    std::snprintf(text, sizeof text, " %g %g %g %g%s", m[0], m[5], m[10], m[15],
                  offDiagonalZero ? "" : " skewed");
    R().Log("Transform " + R().Name(unit) + text);
  }
  static void SetRenderSize(frObject* camera, INT32 w, INT32 h) {
    R().Log("RenderSize " + R().Name(camera) + " " + std::to_string(w) + " " + std::to_string(h));
  }
  static void GetObjectName(frObject* unit, CHAR* name) {
    std::snprintf(name, blNameSize, "%s", R().Name(unit).c_str());
  }
  static void SetObjectName(frObject* unit, const CHAR* name) {
    R().Log("SetObjectName " + R().Name(unit) + " " + name);
    R().Of(unit).name = name;
  }
  static void ClearSelect(frObject* model) { R().Log("ClearSelect " + R().Name(model)); }
  static frObject* GetRootBlObj(frObject* object) {
    return object && R().Of(object).hasRoot ? R().root_ : nullptr;
  }
  static void MakeViewer(frObject* item) { R().Log(item == R().root_ ? "MakeViewer root" : "MakeViewer ?"); }
  static frObject* NewBehaviorUnit(frObject* object) {
    R().Log("NewBehaviorUnit " + R().Name(object));
    return R().Make(kBehavior, "", object);
  }
  static void SetBehaviorNames(frObject* behavior, const CHAR* name, const CHAR* objectName) {
    R().Of(behavior).name = name;
    R().Log(std::string("BehaviorNames ") + name + " " + objectName);
  }
  static void ClearStartValues(frObject* behavior) { R().Log("ClearStartValues " + R().Name(behavior)); }
  static void SetBehaviorGroup(frObject* behavior, const CHAR* group) {
    R().Log("Group " + R().Name(behavior) + " " + group);
  }
  static void Adopt(frObject* object, frObject* behavior) {
    RecordingUnits& r = R();
    const bool inGroup = r.groupOpen && r.groupOpen();
    r.Log("Adopt " + r.Name(object) + " " + r.Name(behavior) + (inGroup ? " in group" : " outside a group"));
  }
  static INT32 GetNameCounter() { return R().nameCounter; }
  static frObject* FirstSelected(blDoc*, INT32 kind) { return kind == 1 ? R().selected : nullptr; }
  static frObject* LoadObject(frObject* item) {
    R().Log("LoadObject " + R().Name(item));
    return item;
  }
  static void UnloadChunk(frObject* item) { R().Log("UnloadChunk " + R().Name(item)); }
  static BOOL ObjectHasPool(frObject* object) { return R().Of(object).hasPool; }
  static blDoc* GetItemDoc(frObject* item) { return R().Of(item).doc; }

  auUnitOps ops_{};
  frObject* root_ = nullptr;
  std::vector<frObject*> made_;  // the units Make allocated
  std::string none_ = "-";
};
