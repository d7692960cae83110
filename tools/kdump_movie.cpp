// Movies as the DirectShow stand-in plays them (platform/win/DirectShow.h):
// the graph the video service builds, its streams, duration and picture
// size, and with --png the picture at a time written as an RGBA PNG.
#include <cstdio>
#include <string>
#include <vector>

#include "core/picture/PngWriter.h"
#include "kdump.h"
#include "platform/Paths.h"
#include "platform/win/Gdi.h"
#include "support/MovieGraph.h"

bool IsMovieFileBytes(const std::vector<UINT8>& b) {
  // RIFF is shared by other formats such as WAV, so the form type at byte 8 is tested as well; the
  // size between them is not looked at.
  return b.size() >= 12 && !std::memcmp(&b[0], "RIFF", 4) && !std::memcmp(&b[8], "AVI ", 4);
}

int DumpMovie(const char* path, const char* png, double at) {
  std::printf("movie, as the DirectShow stand-in plays it:\n");
  if (!platform::DirectShowBuilt()) {
    std::printf("  the stand-in is not built (KEMRA_DIRECTSHOW off)\n");
    return png ? Fail(exErrFileCorrupt, "no movie player") : 0;
  }
  MovieGraph g(platform::EnginePath(path));
  // Checked before any of the graph's interfaces is used.
  if (FAILED(g.built)) {
    char text[64];
    std::snprintf(text, sizeof text, "the graph refuses the file (0x%08X)", static_cast<UINT32>(g.built));
    return Fail(exErrFileCorrupt, text);
  }
  int32_t width = 0, height = 0, volume = 0;
  // A stream counts as present when its query answers S_OK: the picture size for video, the volume
  // for sound.
  const bool video = g.video->GetVideoSize(&width, &height) == S_OK;
  const bool sound = g.audio->get_Volume(&volume) == S_OK;
  std::string streams;
  if (video) streams += "video " + std::to_string(width) + " x " + std::to_string(height);
  if (sound) streams += std::string(video ? ", " : "") + "sound";
  double duration = 0;
  g.position->get_Duration(&duration);
  std::printf("  streams: %s\n  duration: %.6f s\n", streams.c_str(), duration);
  if (!png) return 0;
  if (!video) return Fail(exErrFileCorrupt, "the movie has no picture");
  // Set before ImageAt, because the size test and the copy below count on 4 bytes per pixel.
  platform::SetDirectShowImageFormat(32, false);
  const std::vector<uint8_t> image = g.ImageAt(at);
  // The image is a BITMAPINFOHEADER followed by the pixels, so 320 x 240 needs 40 + 307200 bytes.
  // This one test covers every read in the loop below.
  if (image.size() < sizeof(BITMAPINFOHEADER) + size_t{4} * width * height)
    return Fail(exErrFileCorrupt, "no picture at that time");
  std::vector<uint8_t> rgba(size_t{4} * width * height);
  const uint8_t* bgra = image.data() + sizeof(BITMAPINFOHEADER);  // rows from the top
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = bgra[i + 2];
    rgba[i + 1] = bgra[i + 1];
    rgba[i + 2] = bgra[i];
    // The fourth source byte is ignored and the picture written fully opaque.
    rgba[i + 3] = 255;
  }
  if (!WritePng(png, width, height, 4, rgba.data(), width * 4)) return Fail(exErrFileNotFound, png);
  std::printf("  picture at %.6f s written to %s\n", at, png);
  return 0;
}
