// The read-only segments of the loaded objects, from their program headers.
#include "platform/ProgramImage.h"

#include <link.h>

#include <cstdint>

namespace platform {

namespace {

struct ImageSearch {
  uintptr_t address;
  bool found;
};

// dl_iterate_phdr calls this for each loaded object until it returns nonzero, so 1 ends the walk
// at the first match.
int SearchObject(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<ImageSearch*>(data);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W)) continue;
    const uintptr_t first = info->dlpi_addr + ph.p_vaddr;
    // Subtracting after the lower-bound test avoids an end address that could wrap; with first
    // 0x1000 and p_memsz 0x200, 0x11FF matches and 0x1200 does not.
    if (search->address >= first && search->address - first < ph.p_memsz) {
      search->found = true;
      return 1;
    }
  }
  return 0;
}

}  // namespace

bool InProgramImage(const void* p) {
  ImageSearch search{reinterpret_cast<uintptr_t>(p), false};
  if (!p) return false;
  dl_iterate_phdr(SearchObject, &search);
  return search.found;
}

}  // namespace platform
