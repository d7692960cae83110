// A grid whose entries show colours, for the grid tests and benchmark: an
// entry's object is its colour as 0xRRGGBB; DrawCell fills the cell inside a
// one-pixel white border with it and frames a selected cell in black. It
// records what the grid hands its hooks: opened entries, drags, drag-overs,
// drops, the editor's moves and ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/render/GdiDrawDevice.h"
#include "framework/frGrid.h"

class ColourGrid : public frGrid {
 public:
  ColourGrid(frLink* parent, const frRect& bounds) : frGrid(parent, bounds, 0) {}

  static void* ObjectOf(uint32_t rgb) { return reinterpret_cast<void*>(static_cast<uintptr_t>(rgb)); }
  static uint32_t ColourOf(const frGridEntry* e) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e->object));
  }

  void DrawCell(osDevice* context, frGridEntry* entry, const frRect& cell) override {
    const uint32_t rgb = ColourOf(entry);
    const ctColor colour{static_cast<UINT8>(rgb >> 16), static_cast<UINT8>(rgb >> 8), static_cast<UINT8>(rgb),
                         255};
    const INT32 fill[4] = {cell.left + 1, cell.top + 1, cell.right - 2, cell.bottom - 2};
    context->vtbl->PaintRect(context, fill, &colour);
    if (IsSelected(entry)) {
      const INT32 frame[4] = {cell.left, cell.top, cell.right, cell.bottom};
      context->vtbl->FrameRect(context, frame);
    }
    ++cellsDrawn;
  }
  void Draw() override {
    ++draws;
    frGrid::Draw();
  }
  void OpenEntry(frGridHit* hit) override {
    log.push_back("open " + std::to_string(IndexOf(hit->entry)));
    frGrid::OpenEntry(hit);
  }
  void BeginDragEntry(frGridHit* press) override {
    log.push_back("drag " + std::to_string(IndexOf(press->entry)));
  }
  void DragOverGrid(frGridHit* hit, void* data) override {
    log.push_back("over " + std::to_string(hit->entry ? IndexOf(hit->entry) : -1));
    frGrid::DragOverGrid(hit, data);
  }
  void DropOnGrid(frGridHit* hit, void* data) override {
    log.push_back("drop " + std::to_string(hit->entry ? IndexOf(hit->entry) : -1));
    frGrid::DropOnGrid(hit, data);
  }
  void ContextClick(frEvent*) override { log.push_back("context"); }
  void EditPrevious() override { log.push_back("previous"); }
  void EditNext() override { log.push_back("next"); }
  BOOL EndLabelEdit(BOOL cancel) override {
    if (editor) log.push_back(cancel ? "cancel" : "end");
    return frGrid::EndLabelEdit(cancel);
  }

  std::vector<std::string> log;
  int64_t cellsDrawn = 0;
  int64_t draws = 0;
};
