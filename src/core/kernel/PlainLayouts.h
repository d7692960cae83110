// The handle-offset entries of a class chain, flattened in the order
// spForEachHandleEntry visits them (the class's own entries from the last
// to the first, then each superclass's), for the pool image's loops over
// many objects of few classes: saving and loading an object whose class
// keeps the base Save or Load then walks one short array instead of the
// class chain, once or twice per field.
#pragma once

#include <unordered_map>
#include <vector>

#include "core/kernel/spClass.h"
#include "core/kernel/spHandle.h"

struct PlainField {
  UINT32 offset;  // byte offset of the field in the object
  spHandleOffset entry;
};

struct PlainLayout {
  std::vector<PlainField> fields;
  bool isArray = false;  // an array's Load checks its header and elements first
};

class PlainLayouts {
 public:
  // The layout of a class's objects. The last class asked for is answered
  // without the map (an image holds runs of objects of one class); the
  // map's entries never move.
  const PlainLayout& Of(const spClass* cls, const spClass* arrayClass) {
    if (last_ && cls == lastClass_) return *last_;
    auto [it, fresh] = byClass_.try_emplace(cls);
    if (fresh) {
      for (const spClass* c = cls; c; c = c->superClass) {
        if (c == arrayClass) it->second.isArray = true;
        const spHandleOffset* entries = c->handleOffsets;
        for (INT32 i = c->numHandleOffsets - 1; entries && i >= 0; --i)
          it->second.fields.push_back({HandleOffsetWord(entries[i]) * 4u, entries[i]});
      }
    }
    lastClass_ = cls;
    last_ = &it->second;
    return it->second;
  }
  // Forgets every layout: code that ran may have given a class its layout
  // (a compiled class's code object gives it as it loads).
  void Forget() {
    byClass_.clear();
    lastClass_ = nullptr;
    last_ = nullptr;
  }

 private:
  std::unordered_map<const spClass*, PlainLayout> byClass_;
  const spClass* lastClass_ = nullptr;
  const PlainLayout* last_ = nullptr;
};
