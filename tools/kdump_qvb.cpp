// kdump's applet scene part: a .qvb file's records (name, length, the
// object chunk) and, for the kinds whose chunks it knows (objects,
// geometries, meshes), their chunks and the records of their children. It
// reads the bytes itself, apart from the builder's writer.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/kdump.h"

namespace kdump_qvb {

// A cursor over the file's bytes. Once set, bad stays set, but later reads still run, so a caller
// must test it before it relies on what it read.
struct Reader {
  const std::vector<UINT8>& b;
  size_t at;
  bool bad = false;
  // Reads n bytes (at most 4) with the high byte first: 01 02 gives 258. A read that would pass
  // the end returns 0 and leaves the position where it was.
  UINT32 Take(int n) {
    if (at + n > b.size()) {
      bad = true;
      return 0;
    }
    UINT32 v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b[at++];
    return v;
  }
  float Real() {
    const UINT32 u = Take(4);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  // A two-byte count, then that many bytes. The position moves by the full count while the text
  // stops at the first NUL, so a count of 5 over "Poly" and its NUL gives "Poly".
  std::string String() {
    const UINT32 n = Take(2);
    if (at + n > b.size()) {
      bad = true;
      return std::string();
    }
    std::string s(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
    at += n;
    return s.substr(0, s.find('\0'));
  }
  std::string Tag() {
    std::string t;
    for (int i = 0; i < 4; ++i) t += static_cast<char>(Take(1));
    return t;
  }
};

// The low corner always follows the count and flag. With flag 1 the chunk ends there; otherwise
// the high corner and the packed values follow.
void Packed(Reader& r, const char* indent, const char* what) {
  const UINT32 reals = r.Take(2), flag = r.Take(2);
  float lo[3], hi[3] = {0, 0, 0};
  for (float& v : lo) v = r.Real();
  if (flag == 1) {
    std::printf("%s%s: %u reals at one point (%g %g %g)\n", indent, what, reals, lo[0], lo[1], lo[2]);
    return;
  }
  for (float& v : hi) v = r.Real();
  std::printf("%s%s: %u reals from (%g %g %g) to (%g %g %g)\n", indent, what, reals, lo[0], lo[1], lo[2],
              hi[0], hi[1], hi[2]);
  // Every three reals are packed into 4 bytes, which are skipped unprinted: 300 reals take 400
  // bytes.
  r.at += 4 * static_cast<size_t>(reals / 3);
}

void Record(Reader& r, int depth) {
  const std::string indent(2 * static_cast<size_t>(depth), ' ');
  const std::string name = r.String();
  const size_t lengthAt = r.at;
  const UINT32 length = r.Take(4);
  // The length counts its own four bytes: a length of 50 stored at offset 10 ends the record at
  // 60.
  const size_t end = lengthAt + length;
  std::printf("%s%s length %u%s\n", indent.c_str(), name.c_str(), length,
              end > r.b.size() ? " (past the file's end)" : "");
  if (r.bad || end > r.b.size()) return;
  const UINT32 next = r.Take(1), child = r.Take(1);
  const std::string objectName = r.String();
  const UINT32 flags = r.Take(4);
  std::printf("%s  object \"%s\" flags 0x%08X%s%s\n", indent.c_str(), objectName.c_str(), flags,
              next ? " next" : "", child ? " child" : "");
  // Children are walked only for known kinds, since they start after chunks whose extent must be
  // known.
  bool known = name == "mdObject";
  if (name == "Geometry" || name == "Poly") {
    const UINT32 geomFlags = r.Take(4), colour = r.Take(4);
    const std::string material = r.String();
    std::printf("%s  geometry flags 0x%08X colour 0x%08X material \"%s\"\n", indent.c_str(), geomFlags,
                colour, material.c_str());
    r.Tag();
    std::printf("%s  MTRX", indent.c_str());
    for (int k = 0; k < 12; ++k) std::printf(" %g", r.Real());
    std::printf("\n");
    known = true;
  }
  if (name == "Poly") {
    const UINT32 polyFlags = r.Take(2), lightMap = r.Take(2);
    std::printf("%s  mesh flags 0x%04X light map 0x%04X\n", indent.c_str(), polyFlags, lightMap);
    const std::string more = indent + "  ";
    while (r.at + 4 <= end) {
      const size_t here = r.at;
      const std::string tag = r.Tag();
      if (tag == "VERT") {
        Packed(r, more.c_str(), "VERT");
      } else if (tag == "STS ") {
        Packed(r, more.c_str(), "STS ");
      } else if (tag == "PLYI") {
        const UINT32 n = r.Take(2);
        std::printf("%sPLYI: %u indexes\n", more.c_str(), n);
        r.at += 2 * static_cast<size_t>(n);
      } else {
        // No mesh chunk: step back over the four bytes, as they may begin a child record's name.
        r.at = here;
        break;
      }
    }
  }
  // Siblings are found by reading on until this record's end; the "next" byte is only printed.
  if (known && child)
    while (!r.bad && r.at < end) Record(r, depth + 1);
  else if (!known)
    std::printf("%s  (%zu bytes of chunks)\n", indent.c_str(), end - r.at);
  // The stored length decides where the next record starts, whatever was read above.
  r.at = end;
}

}  // namespace kdump_qvb

bool IsQvbFileName(const char* path) {
  const size_t n = std::strlen(path);
  return n >= 4 && strcasecmp(path + n - 4, ".qvb") == 0;
}

int DumpQvb(const std::vector<UINT8>& b) {
  kdump_qvb::Reader r{b, 0};
  kdump_qvb::Record(r, 0);
  // All nested records share this one reader, so a short read at any depth shows here and makes
  // the result 1.
  if (r.bad) std::printf("the file ends inside a record\n");
  if (r.at < b.size()) std::printf("%zu bytes after the record\n", b.size() - r.at);
  return r.bad ? 1 : 0;
}
