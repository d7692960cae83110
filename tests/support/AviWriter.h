// Test movies: an AVI file of uncompressed 24-bit frames (one flat colour
// each from a few, with the frame's number drawn in its top-left corner as
// white digits on black) and, when asked, a 16-bit PCM sine tone as its
// second stream; and a WAV file of the same tone. The colours are pure
// ones (each channel 0 or 255), so every depth of the video renderer's
// images holds them exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestMovie {
  int32_t width = 64;  // even: no row padding questions at 16 bits
  int32_t height = 48;
  int32_t frames = 10;
  uint32_t rate = 10;  // frames a second is rate / scale
  uint32_t scale = 1;
  bool tone = true;  // a sound stream
  uint32_t toneHz = 440;
  uint32_t sampleRate = 22050;
  uint16_t channels = 1;
  int16_t amplitude = 8000;
};

// The colour (0xRRGGBB) of pixel (x, y) (rows from the top) of frame k.
uint32_t TestMoviePixel(const TestMovie& movie, int32_t frame, int32_t x, int32_t y);
// The flat colour of frame k (what lies outside its number).
uint32_t TestMovieColour(int32_t frame);
// The digits' box: pixels with x < kTestMovieDigitsWidth(digits) and
// y < kTestMovieDigitsHeight hold the number.
constexpr int32_t kTestMovieDigitsHeight = 9;
int32_t TestMovieDigitsWidth(int32_t frame);

// The file's bytes: RIFF 'AVI ' with 'hdrl' ('avih', a 'strl' per stream),
// 'movi' ('00db' frames, '01wb' sound chunks of one frame's time each) and
// an 'idx1' index.
std::vector<uint8_t> TestMovieBytes(const TestMovie& movie);
// The tone's samples (interleaved channels) over `frames` sample frames.
std::vector<int16_t> TestMovieTone(const TestMovie& movie, uint32_t frames);
// A PCM WAV file of the tone lasting `seconds`.
std::vector<uint8_t> TestToneWavBytes(uint32_t sampleRate, uint16_t channels, uint32_t toneHz,
                                      int16_t amplitude, double seconds);
// Writes bytes to a Linux path; false when it cannot.
bool WriteTestFile(const std::string& path, const std::vector<uint8_t>& bytes);
