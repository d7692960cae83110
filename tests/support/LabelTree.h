// LabelTree: a tree whose entries carry a text label, for the tree tests
// and benchmarks. DrawEntry fills a selected row's label rectangle with
// (192, 192, 192) and writes the label at the label offset on the row's
// baseline (the root shows rootLabel), GetLabelText answers it, a double
// click on a row opens the label edit over it and a committed edit stores
// the typed text.
#pragma once

#include <string>

#include "core/render/GdiDrawDevice.h"
#include "framework/frEdit.h"
#include "framework/frTree.h"

class LabelEntry : public frTreeEntry {
 public:
  explicit LabelEntry(const std::string& text) : label(text) {}
  std::string label;
};

class LabelTree : public frTree {
 public:
  LabelTree(frLink* parent, const frRect& bounds, INT32 windowFlags) : frTree(parent, bounds, windowFlags) {}

  // A new entry with the label appended under the parent (the root when
  // null).
  LabelEntry* Add(frTreeEntry* parent, const std::string& text, void* data = nullptr) {
    auto* e = new LabelEntry(text);
    e->data = data;
    Append(e, parent ? parent : root);
    return e;
  }
  static const std::string& LabelOf(frTreeEntry* e) { return static_cast<LabelEntry*>(e)->label; }

  void DrawEntry(osDevice* context, frTreeEntry* entry, const frRect& label) override {
    if (!context || !entry) return;
    if (IsSelected(entry)) {
      const INT32 fill[4] = {label.left, label.top, label.right - 1, label.bottom - 1};
      const ctColor grey{192, 192, 192, 255};
      context->vtbl->PaintRect(context, fill, &grey);
    }
    const std::string& text = entry == root ? rootLabel : LabelOf(entry);
    GetRowHeight(context, entry);
    context->vtbl->MoveTo(context, label.left, label.top + rowHeight - fontDescent);
    context->vtbl->TextOut(context, text.c_str(), static_cast<INT32>(text.size()));
  }
  const CHAR* GetLabelText(frTreeEntry* entry) override {
    return entry && entry != root ? LabelOf(entry).c_str() : nullptr;
  }
  void OnEntryEvent(frTreeHit* hit) override {
    if (hit && hit->entry && hit->part == kHitRow && GetLabelText(hit->entry)) {
      frRect r = hit->row;
      r.left = hit->labelX;
      EditLabel(hit->entry, r, GetLabelText(hit->entry));
      return;
    }
    frTree::OnEntryEvent(hit);
  }
  // A committed edit stores the edit's text as the label.
  BOOL EndLabelEdit(BOOL cancel) override {
    if (!cancel && labelEdit && editedEntry) {
      CHAR text[256] = {};
      labelEdit->GetText(text, sizeof text);
      static_cast<LabelEntry*>(editedEntry)->label = text;
      ++commits;
    }
    return frTree::EndLabelEdit(cancel);
  }

  std::string rootLabel = "Root";
  INT32 commits = 0;
};
