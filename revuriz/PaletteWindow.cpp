// The stand-in palette window base and its factory table.
#include "revuriz/PaletteWindow.h"

#include <utility>
#include <vector>

#include "core/kernel/frEvent.h"

namespace {

// Makes panels by kind: a factory is stored under its tag in one shared table, and a later request
// for that tag calls it with the parent, the rectangle and the two values. The table is a static
// local made on first use, so registration may run during static initialisation. Control
// notifications go to the virtual OnItem, which a derived panel overrides, and other events go on
// to frWindow.
std::vector<std::pair<UINT32, PaletteFactory>>& PaletteFactories() {
  static std::vector<std::pair<UINT32, PaletteFactory>> factories;
  return factories;
}

}  // namespace

PaletteWindow::PaletteWindow(frLink* parent, const frRect& bounds, INT32 v1, INT32 v2)
    : frWindow(parent, bounds, 0), value1(v1), value2(v2) {}

UINT32 PaletteWindow::GetTag() { return kTagPaletteWindow; }

BOOL PaletteWindow::IsKindOf(UINT32 tag) { return tag == kTagPaletteWindow || frWindow::IsKindOf(tag); }

INT32 PaletteWindow::HandleEvent(frEvent* event) {
  if (event->type == frNOTIFY) {
    OnItem(event);
    return 1;
  }
  return frWindow::HandleEvent(event);
}

void PaletteWindow::OnItem(frEvent*) {}

void PaletteWindow::ShowPanel(frObject*, const CHAR*) {}

void RegisterPaletteFactory(UINT32 kind, PaletteFactory factory) {
  // Replacing in place keeps one entry per kind, so the lookup cannot meet an older factory first.
  for (auto& entry : PaletteFactories())
    if (entry.first == kind) {
      entry.second = factory;
      return;
    }
  PaletteFactories().emplace_back(kind, factory);
}

PaletteWindow* CreatePaletteWindow(UINT32 kind, frLink* parent, const frRect& bounds, INT32 value1,
                                   INT32 value2) {
  for (const auto& entry : PaletteFactories())
    if (entry.first == kind) return entry.second ? entry.second(parent, bounds, value1, value2) : nullptr;
  return nullptr;
}
