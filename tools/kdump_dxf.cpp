// kdump's DXF part: a DXF text file's sections with their group counts, and
// in the ENTITIES section the entities of each layer by type and each
// POLYLINE's flags, counts and vertices. It reads the groups itself, apart
// from the builder's reader, so that what it shows is the file's own word.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tools/kdump.h"

namespace {

struct Group {
  long code;
  std::string value;
};

// The lines of the bytes: ends CR, LF or CR LF.
std::vector<std::string> Lines(const std::vector<UINT8>& b) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < b.size(); ++i) {
    const char c = static_cast<char>(b[i]);
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < b.size() && b[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The groups as far as each code line is a number with a value line.
std::vector<Group> Groups(const std::vector<UINT8>& b, bool* whole) {
  const std::vector<std::string> lines = Lines(b);
  std::vector<Group> groups;
  *whole = true;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    const char* text = lines[i].c_str();
    char* end = nullptr;
    const long code = std::strtol(text, &end, 10);
    if (end == text) {
      *whole = false;
      return groups;
    }
    groups.push_back({code, lines[i + 1]});
  }
  if (lines.size() % 2) *whole = false;
  return groups;
}

std::string Trimmed(const std::string& s) {
  size_t a = 0, z = s.size();
  while (a < z && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (z > a && std::isspace(static_cast<unsigned char>(s[z - 1]))) --z;
  return s.substr(a, z - a);
}

std::string PolylineKind(long flags) {
  if (flags & 16) return "polygon mesh";
  if (flags & 64) return "polyface";
  if (flags & 8) return "3D polyline";
  return "2D polyline";
}

}  // namespace

bool IsDxfFileName(const char* path) {
  const size_t length = std::strlen(path);
  return length >= 4 && strcasecmp(path + length - 4, ".dxf") == 0;
}

int DumpDxf(const std::vector<UINT8>& b) {
  bool whole = true;
  const std::vector<Group> groups = Groups(b, &whole);
  std::printf("DXF: %zu groups%s\n", groups.size(), whole ? "" : ", then a line that is no group");
  std::string section;
  size_t sectionGroups = 0;
  // ENTITIES: per layer, entities by type, in the order first seen.
  std::vector<std::string> layerOrder;
  std::map<std::string, std::map<std::string, size_t>> perLayer;
  std::vector<std::string> polylines;
  for (size_t i = 0; i < groups.size(); ++i) {
    const Group& g = groups[i];
    if (g.code == 0 && Trimmed(g.value) == "SECTION" && i + 1 < groups.size() && groups[i + 1].code == 2) {
      section = Trimmed(groups[i + 1].value);
      sectionGroups = 0;
      ++i;
      continue;
    }
    if (g.code == 0 && Trimmed(g.value) == "ENDSEC") {
      std::printf("section %s: %zu groups\n", section.c_str(), sectionGroups);
      section.clear();
      continue;
    }
    ++sectionGroups;
    if (section != "ENTITIES" || g.code != 0) continue;
    const std::string type = Trimmed(g.value);
    std::string layer = "(none)";
    long flags = 0, m = 0, n = 0;
    size_t j = i + 1;
    for (; j < groups.size() && groups[j].code != 0; ++j) {
      if (groups[j].code == 8) layer = groups[j].value;
      if (groups[j].code == 70) flags = std::strtol(groups[j].value.c_str(), nullptr, 10);
      if (groups[j].code == 71) m = std::strtol(groups[j].value.c_str(), nullptr, 10);
      if (groups[j].code == 72) n = std::strtol(groups[j].value.c_str(), nullptr, 10);
    }
    if (type == "VERTEX" || type == "SEQEND") continue;  // counted with their polyline
    if (!perLayer.count(layer)) layerOrder.push_back(layer);
    ++perLayer[layer][type];
    if (type != "POLYLINE") continue;
    // Its VERTEX entities up to SEQEND: points and face records.
    size_t points = 0, faces = 0;
    for (size_t k = j; k < groups.size(); ++k) {
      if (groups[k].code != 0) continue;
      const std::string next = Trimmed(groups[k].value);
      if (next != "VERTEX") break;
      long vflags = 0;
      for (size_t v = k + 1; v < groups.size() && groups[v].code != 0; ++v)
        if (groups[v].code == 70) vflags = std::strtol(groups[v].value.c_str(), nullptr, 10);
      ((vflags & 128) && !(vflags & 64) ? faces : points) += 1;
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "  POLYLINE on \"%s\": flags %ld (%s%s%s), 71 %ld, 72 %ld: %zu points, %zu faces",
                  layer.c_str(), flags, PolylineKind(flags).c_str(), flags & 1 ? ", closed in M" : "",
                  flags & 32 ? ", closed in N" : "", m, n, points, faces);
    polylines.push_back(line);
  }
  if (!section.empty()) std::printf("section %s: %zu groups, no ENDSEC\n", section.c_str(), sectionGroups);
  for (const std::string& layer : layerOrder) {
    std::printf("layer \"%s\":", layer.c_str());
    for (const auto& [type, count] : perLayer[layer]) std::printf(" %s %zu", type.c_str(), count);
    std::printf("\n");
  }
  for (const std::string& p : polylines) std::printf("%s\n", p.c_str());
  return 0;
}
