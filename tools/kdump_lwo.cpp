// kdump's LightWave part: an LWOB object file's chunk walk (each chunk's tag
// and size, checked to lie inside its parent), the surface names, the point
// count and bounds, each triangle's corners and surface, and each surface's
// sub-chunks. It reads the bytes itself, apart from the builder's writer.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/kdump.h"

namespace kdump_lwo {

// High byte first. Each byte is widened to UINT32 before its shift, since a top byte of 0x80 or
// more would overflow a signed int. The readers here check no bounds; callers do.
UINT32 Be32(const std::vector<UINT8>& b, size_t at) {
  return UINT32{b[at]} << 24 | UINT32{b[at + 1]} << 16 | UINT32{b[at + 2]} << 8 | b[at + 3];
}
UINT32 Be16(const std::vector<UINT8>& b, size_t at) { return UINT32{b[at]} << 8 | b[at + 1]; }
float BeReal(const std::vector<UINT8>& b, size_t at) {
  const UINT32 u = Be32(b, at);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
std::string Tag(const std::vector<UINT8>& b, size_t at) {
  std::string t;
  for (size_t i = 0; i < 4; ++i) {
    const char c = static_cast<char>(b[at + i]);
    t += c >= 32 && c < 127 ? c : '?';
  }
  return t;
}
// A zero-ended text padded to even length at `at`, not past `end`; *next
// after its padding.
std::string Text(const std::vector<UINT8>& b, size_t at, size_t end, size_t* next) {
  std::string s;
  size_t i = at;
  while (i < end && b[i]) s += static_cast<char>(b[i++]);
  // Steps over the closing zero, or stops at `end` when there is none. Either way a call with at <
  // end moves on by at least one byte, which keeps the SRFS loop finite.
  i = i < end ? i + 1 : end;
  // Evenness is measured from the text's own start: "ab" and its zero take 3 bytes and get one of
  // padding, while "abc" and its zero take 4 and get none.
  if ((i - at) & 1 && i < end) ++i;
  *next = i;
  return s;
}

void Surface(const std::vector<UINT8>& b, size_t at, size_t end) {
  size_t p;
  std::printf("    name \"%s\"\n", Text(b, at, end, &p).c_str());
  while (p + 6 <= end) {
    const UINT32 size = Be16(b, p + 4);
    std::printf("    %s size %u", Tag(b, p).c_str(), size);
    // Tested before the bytes are printed, as the size comes from the file.
    if (p + 6 + size > end) {
      std::printf(" (past the surface's end)\n");
      return;
    }
    for (UINT32 i = 0; i < size; ++i) std::printf(" %02X", b[p + 6 + i]);
    std::printf("\n");
    p += 6 + size;
  }
}

}  // namespace kdump_lwo

bool IsLwoFileBytes(const std::vector<UINT8>& b) {
  return b.size() >= 12 && std::memcmp(b.data(), "FORM", 4) == 0 && std::memcmp(b.data() + 8, "LWOB", 4) == 0;
}

int DumpLwo(const std::vector<UINT8>& b) {
  using namespace kdump_lwo;
  // The FORM size leaves out its own 8-byte head, so a 108-byte file should say 100. A difference
  // is only reported, and the walk keeps to the smaller of the two ends.
  const UINT32 formSize = Be32(b, 4);
  std::printf("FORM LWOB size %u (file %zu bytes%s)\n", formSize, b.size(),
              formSize + 8 == b.size() ? "" : ", size differs");
  const size_t end = std::min(b.size(), size_t{formSize} + 8);
  INT32 surface = 0;
  for (size_t at = 12; at + 8 <= end;) {
    const std::string tag = Tag(b, at);
    const UINT32 size = Be32(b, at + 4);
    std::printf("%s size %u\n", tag.c_str(), size);
    if (at + 8 + size > end) {
      std::printf("  chunk runs past the FORM's end\n");
      return 1;
    }
    const size_t data = at + 8, stop = data + size;
    if (tag == "SRFS") {
      // Numbered from 1, as polygons refer to their surfaces; Text moves p on to the next name.
      for (size_t p = data; p < stop;) std::printf("  %d \"%s\"\n", ++surface, Text(b, p, stop, &p).c_str());
    } else if (tag == "PNTS") {
      const size_t n = size / 12;
      float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
      for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < 3; ++k) {
          const float v = BeReal(b, data + 12 * i + 4 * k);
          // The first point sets both bounds. Starting from the zeros would pull the origin in, so
          // x values of 5 to 9 would show as 0 to 9.
          if (i == 0 || v < lo[k]) lo[k] = v;
          if (i == 0 || v > hi[k]) hi[k] = v;
        }
      std::printf("  %zu points, from (%g %g %g) to (%g %g %g)\n", n, lo[0], lo[1], lo[2], hi[0], hi[1],
                  hi[2]);
    } else if (tag == "POLS") {
      size_t count = 0;
      for (size_t p = data; p + 2 <= stop; ++count) {
        const UINT32 corners = Be16(b, p);
        // A polygon is a corner count, that many point numbers and a surface number, 16 bits each:
        // 8 bytes for a triangle. One that does not fit ends this chunk's list only, and the walk
        // goes on with the next chunk.
        if (p + 2 + 2 * corners + 2 > stop) {
          std::printf("  polygon %zu runs past the chunk\n", count);
          break;
        }
        std::printf("  %zu:", count);
        for (UINT32 k = 0; k < corners; ++k) std::printf(" %u", Be16(b, p + 2 + 2 * k));
        // The surface number is signed, so FF FF prints as -1.
        std::printf(" surface %d\n", static_cast<INT16>(Be16(b, p + 2 + 2 * corners)));
        p += 2 + 2 * corners + 2;
      }
    } else if (tag == "SURF") {
      Surface(b, data, stop);
    }
    // A chunk of odd size is followed by a padding byte that its size does not count: after 5
    // bytes of data the next chunk starts 6 on.
    at = stop + (size & 1);
  }
  return 0;
}
