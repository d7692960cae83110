// kdump on what the ActiveX control writes: its persisted property stream
// (magic "AxK5") and its "Pct" picture file (a temporary file whose name
// begins "Pct": width, height and bytes per row, then the rows), each
// checked as the control reads it.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "kdump.h"
#include "shell/ax/AxProperties.h"
#include "shell/ax/PictureFile.h"

namespace {

// A null text and an empty one print differently: "(no text)" against "" (0 units). The unit count
// is taken from the stored text, before AxAnsi converts it for display.
void PrintText(const char* name, const AxText& text) {
  if (!text)
    std::printf("  %-12s (no text)\n", name);
  else
    std::printf("  %-12s \"%s\" (%zu units)\n", name, AxAnsi(text).c_str(), text->size());
}

}  // namespace

// The size test comes first, so a file under 4 bytes is refused before WordAt reads its first
// word.
bool IsAxPropertyStream(const std::vector<UINT8>& b) {
  return b.size() >= 4 && WordAt(b, 0) == kAxStreamMagic;
}

int DumpAxPropertyStream(const std::vector<UINT8>& b) {
  // Printed before the load, so that a refused stream still shows its version; a stream under 8
  // bytes shows 0.
  std::printf("control property stream: %zu bytes, layout version %u\n", b.size(),
              b.size() >= 8 ? WordAt(b, 4) : 0u);
  AxProperties p;
  size_t used = 0;
  if (!LoadAxProperties(b.data(), b.size(), &p, &used))
    return Fail(exErrFileCorrupt,
                "the stream breaks the layout (cut short, a wrong version or a text too long)");
  PrintText("URL", p.url);
  std::printf("  %-12s %d\n", "FrameRate", p.frameRate);
  std::printf("  %-12s %d\n", "Opaque", p.opaque);
  PrintText("Picture", p.picture);
  std::printf("  %-12s %d (after the put rule)\n", "BufferTime", p.bufferTime);
  std::printf("  %-12s %d\n", "DebugEnable", p.debugEnable);
  std::printf("  %-12s %d%s\n", "Hardware", p.hardware,
              p.hardware == kAxDefaultHardware ? " (the policy)" : "");
  PrintText("CoreVersion", p.coreVersion);
  PrintText("Command", p.command);
  PrintText("BGColor", p.bgColor);
  // A text that gives no colour prints no line here. Red is in bits 16 to 23, so 0xFF8000 prints
  // as red 255 green 128 blue 0.
  if (const std::optional<UINT32> colour = ParseBGColor(p.bgColor))
    std::printf("  %-12s red %u green %u blue %u\n", "", (*colour >> 16) & 0xFF, (*colour >> 8) & 0xFF,
                *colour & 0xFF);
  // Bytes past what the loader consumed are reported but are no error: the result stays 0.
  if (used < b.size()) std::printf("  %zu bytes follow the properties\n", b.size() - used);
  return 0;
}

// Only the part after the last '/' counts, in either letter case: "/tmp/pct1A.tmp" matches,
// "/Pct/a.tmp" does not. The 3 is the length of "Pct".
bool IsPctFileName(const char* path) {
  const char* name = std::strrchr(path, '/');
  name = name ? name + 1 : path;
  return strncasecmp(name, kPictureFilePrefix, 3) == 0;
}

int DumpPctFile(const std::vector<UINT8>& b) {
  std::printf("control picture file: %zu bytes\n", b.size());
  if (b.size() < static_cast<size_t>(kPictureHeaderBytes))
    return Fail(exErrFileCorrupt, "shorter than its 12-byte header");
  // Read as signed, so a stored 0xFFFFFFFF shows as -1. The fields are printed before the parse,
  // which lets a refused file show the values that failed.
  const INT32 width = static_cast<INT32>(WordAt(b, 0)), height = static_cast<INT32>(WordAt(b, 4)),
              rowBytes = static_cast<INT32>(WordAt(b, 8));
  std::printf("  width        %d\n  height       %d\n  row bytes    %d\n", width, height, rowBytes);
  PictureImage image;
  if (!ParsePictureFile(b.data(), b.size(), &image))
    return Fail(exErrFileCorrupt,
                "the header does not match the file (sizes, rows too short, or a size other than 12 + "
                "height x row bytes): the control draws nothing");
  // The depth is not among the header's three fields; it comes from the parsed image.
  std::printf("  drawn as     %d bits per pixel, top-down, 400 pixels per metre\n", image.bitsPerPixel);
  return 0;
}
