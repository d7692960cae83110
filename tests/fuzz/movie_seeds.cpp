// Writes the seed inputs of movie_fuzz into the folder given: test movies
// of the movie writer (numbered 24-bit frames, with and without the tone,
// at an NTSC rate, a single frame of an odd size) and a stereo tone WAV.
// kdump's movie tests read "numbered.avi".
#include <cstdio>
#include <string>

#include "SeedUsage.h"
#include "support/AviWriter.h"

int main(int argc, char** argv) {
  if (const int end = SeedArguments(argc, argv, "movie_seeds", "FOLDER", argc == 2); end >= 0) return end;
  const std::string folder = argv[1];
  TestMovie numbered;
  TestMovie silent;
  silent.frames = 7;
  silent.rate = 30000;
  silent.scale = 1001;
  silent.tone = false;
  TestMovie odd;
  odd.width = 13;
  odd.height = 5;
  odd.frames = 1;
  odd.channels = 2;
  odd.sampleRate = 8000;
  const bool ok = WriteTestFile(folder + "/numbered.avi", TestMovieBytes(numbered)) &&
                  WriteTestFile(folder + "/silent.avi", TestMovieBytes(silent)) &&
                  WriteTestFile(folder + "/odd.avi", TestMovieBytes(odd)) &&
                  WriteTestFile(folder + "/tone.wav", TestToneWavBytes(11025, 2, 440, 6000, 0.25));
  return ok ? 0 : 1;
}
