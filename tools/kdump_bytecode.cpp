// kdump's listing of compiled script classes in a pool image, read from the
// image's own bytes so that it shows what the loader was given even when it
// refuses the image: every class-code block (a Bytecode) with its fields,
// slot map, method entries, literals, the verifier's verdict and each
// method's code, then the Debugcode its debugObj names with its line and
// context tables. Pointer words of an image hold the target's 0-based bind
// index in their upper 16 bits; like the block list, the listing names a
// block by its 1-based position "#N" (index + 1).
#include <cstdio>
#include <string>
#include <vector>

#include "core/kernel/Bytecode.h"
#include "core/kernel/mmHeap.h"
#include "kdump.h"
#include "script/scDisasm.h"
#include "script/scVerify.h"

namespace {

// A saved pointer word as the position "#N" of the block it names, as the
// block list numbers them; "none" for 0.
std::string KdPointer(UINT32 word) {
  if (word == 0) return "none";
  std::string text = "#";  // appended, not "#" + ...: g++ 12 warns (-Wrestrict) on that form
  text += std::to_string((word >> 16) + 1);
  return text;
}

std::string KdGuid(const GUID& g) {
  char s[48];
  std::snprintf(s, sizeof s, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return s;
}

void KdDebugcode(const std::vector<UINT8>& data, UINT32 position) {
  std::printf("Debugcode #%u: %zu bytes\n", position, data.size());
  if (data.size() < sizeof(Debugcode)) {
    std::printf("  shorter than its 20 fields\n");
    return;
  }
  const UINT32 offSymInfo = WordAt(data, 16);
  std::printf(
      "  byteCode         %s\n  parent           %s\n  filename         0x%08X\n  offSymInfo       %u\n",
      KdPointer(WordAt(data, 4)).c_str(), KdPointer(WordAt(data, 8)).c_str(), WordAt(data, 12), offSymInfo);
  if (offSymInfo < sizeof(Debugcode) || offSymInfo > data.size() || (offSymInfo - 20) % 12 ||
      (data.size() - offSymInfo) % 12) {
    std::printf("  tables: offSymInfo does not divide the block into 12-byte records\n");
    return;
  }
  std::printf("  lines (line, first, last): %u\n", (offSymInfo - 20) / 12);
  for (size_t at = 20; at < offSymInfo; at += 12)
    std::printf("    %-8u %6u %6u\n", WordAt(data, at), WordAt(data, at + 4), WordAt(data, at + 8));
  std::printf("  contexts (SymTok, first, last): %zu\n", (data.size() - offSymInfo) / 12);
  for (size_t at = offSymInfo; at < data.size(); at += 12)
    std::printf("    0x%08X %6u %6u\n", WordAt(data, at), WordAt(data, at + 4), WordAt(data, at + 8));
}

void KdBytecode(const std::vector<UINT8>& data, UINT32 position) {
  const Bytecode* bc = reinterpret_cast<const Bytecode*>(data.data());
  const UINT32 size = static_cast<UINT32>(data.size());
  std::printf("Bytecode #%u: %u bytes\n", position, size);
  std::string reason;
  if (!scVerifyHeader(bc, size, &reason)) {
    std::printf("  verifier         refused: %s\n", reason.c_str());
    return;
  }
  std::printf("  nextCode         %s\n  debugObj         %s\n  hClassInfo       %s\n  extraInfo        %s\n",
              KdPointer(WordAt(data, 4)).c_str(), KdPointer(WordAt(data, 8)).c_str(),
              KdPointer(WordAt(data, 12)).c_str(), KdPointer(WordAt(data, 16)).c_str());
  std::printf("  numMethods       %u\n  numSuperMethods  %u\n  instanceSize     %u\n", bc->numMethods,
              bc->numSuperMethods, bc->instanceSize);
  std::printf("  ourUuid          %s\n  superUuid        %s\n", KdGuid(bc->ourUuid).c_str(),
              KdGuid(bc->superUuid).c_str());
  std::printf("  class            @%-5u \"%s\"\n  super            @%-5u \"%s\"\n", bc->offClassName,
              bc->ClassName(), bc->offSuperName, bc->SuperName());
  std::printf("  slot map         @%-5u (slot:entry)", bc->offIndex);
  for (UINT32 i = 0; i < bc->numMethods; ++i)
    if (bc->SlotMap()[i] != kNoMethod) std::printf(" %u:%u", i, bc->SlotMap()[i]);
  std::printf("\n  entries          @%-5u %u\n", bc->offMethods, bc->NumEntries());
  for (UINT32 m = 0; m < bc->NumEntries(); ++m) {
    const scMethodEntry& e = bc->Methods()[m];
    std::printf("    %-3u code %-6u args %-3u locals %-5u result %u fmask 0x%02X\n", m, e.codeOffset,
                e.numArgs, e.numLocals, e.flags & 0xFF, e.flags >> 8);
  }
  std::printf("  literals         @%-5u %u\n", bc->offLiterals, bc->NumLiterals());
  for (UINT32 i = 0; i < bc->NumLiterals(); ++i) {
    const UINT32 w = WordAt(data, bc->offLiterals + 4 * i);
    float f;
    std::memcpy(&f, &w, 4);
    std::printf("    %-3u 0x%08X %d %g\n", i, w, static_cast<INT32>(w), static_cast<double>(f));
  }
  std::printf("  code             @%-5u %u bytes\n", bc->offCode, size - bc->offCode);
  const bool ok = scVerifyBytecode(bc, size, nullptr, &reason);
  std::printf("  verifier         %s%s\n", ok ? "ok" : "refused: ", ok ? "" : reason.c_str());
  for (UINT32 m = 0; m < bc->NumEntries(); ++m)
    std::printf("  method %u:\n%s", m, scDisassembleMethod(bc, size, m).c_str());
}

}  // namespace

void DumpScriptCode(const std::vector<UINT8>& image, size_t end) {
  const std::vector<KdBlock> blocks = KdBlocks(image, end);
  for (UINT32 i = 0; i < blocks.size(); ++i) {
    const KdBlock& k = blocks[i];
    if (!(k.flags & mmfClassCode)) continue;
    // A copy of the data, 4-aligned as block data is, read through the
    // image layout.
    const std::vector<UINT8> data(image.begin() + k.data, image.begin() + k.data + k.size);
    KdBytecode(data, i + 1);
    if (k.size < sizeof(Bytecode)) continue;
    // debugObj holds the Debugcode's 0-based bind index in its upper half.
    const UINT32 debugWord = WordAt(data, 8);
    const UINT32 debug = debugWord >> 16;
    if (debugWord != 0 && debug < blocks.size()) {
      const KdBlock& d = blocks[debug];
      KdDebugcode(std::vector<UINT8>(image.begin() + d.data, image.begin() + d.data + d.size), debug + 1);
    }
  }
}
