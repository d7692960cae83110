// Logical palettes and the log of their selections (Palettes.h).
#include "platform/win/Palettes.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

// Atomic because palettes come and go without PaletteState's lock being held.
std::atomic<uint32_t> livePalettes{0};

struct PaletteObject : KernelObject {
  PaletteObject() { ++livePalettes; }
  ~PaletteObject() override { --livePalettes; }
  std::vector<PALETTEENTRY> entries;
};

// One lock guards both members, so the log keeps the order in which selections took effect.
struct PaletteState {
  std::mutex lock;
  std::unordered_map<HDC, HPALETTE> selected;  // by device context
  std::vector<PaletteCall> calls;
};

PaletteState& Palettes() {
  static PaletteState s;
  return s;
}

}  // namespace

std::vector<PaletteCall> PaletteCalls() {
  PaletteState& s = Palettes();
  std::lock_guard<std::mutex> g(s.lock);
  // The copy is made before the guard lets go, so callers read it without the lock.
  return s.calls;
}

void ClearPaletteCalls() {
  PaletteState& s = Palettes();
  std::lock_guard<std::mutex> g(s.lock);
  s.calls.clear();
}

uint32_t LivePalettes() { return livePalettes.load(); }

int32_t DeletePaletteObject(HANDLE palette) {
  // A handle of another kind is turned away here and stays open.
  if (!FindHandleOf<PaletteObject>(palette)) return 0;
  return CloseHandle(palette);
}

}  // namespace platform

HPALETTE CreatePalette(const LOGPALETTE* description) {
  if (!description || description->palNumEntries == 0 || description->palNumEntries > 256) return 0;
  auto palette = std::make_shared<platform::PaletteObject>();
  // The array is declared with one element, so the caller's block must really hold palNumEntries
  // of them.
  palette->entries.assign(description->palPalEntry, description->palPalEntry + description->palNumEntries);
  return platform::AddHandle(palette);
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, int32_t background) {
  if (!platform::FindHandleOf<platform::PaletteObject>(palette)) return 0;
  platform::PaletteState& s = platform::Palettes();
  std::lock_guard<std::mutex> g(s.lock);
  // A context seen for the first time gets a 0 slot: selecting A, then B, answers 0, then A.
  HPALETTE& slot = s.selected[dc];
  const HPALETTE previous = slot;
  slot = palette;
  s.calls.push_back(platform::PaletteCall{false, dc, palette, background != 0});
  return previous;
}

uint32_t RealizePalette(HDC dc) {
  platform::PaletteState& s = platform::Palettes();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.selected.find(dc);
  if (it == s.selected.end()) return 0;
  // The map keeps only the handle, so it is looked up again; if it names no palette now, the call
  // is still logged but answers 0.
  auto palette = platform::FindHandleOf<platform::PaletteObject>(it->second);
  s.calls.push_back(platform::PaletteCall{true, dc, it->second, false});
  return palette ? static_cast<uint32_t>(palette->entries.size()) : 0;
}
