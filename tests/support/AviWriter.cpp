// Test movies: RIFF AVI and WAV files written byte by byte (see AviWriter.h).
#include "AviWriter.h"

#include <cmath>
#include <cstdio>

namespace {

// Builds AVI and WAV files in memory for tests and writes byte vectors to disk. TestMovieBytes
// lays down headers, then frames and sound in turn, then an index, asking TestMoviePixel for each
// pixel, so a test that calls the same function knows what a decoded frame must show. The tone
// comes from TestMovieTone in one piece and is cut into one slice per frame. RiffBytes holds the
// growing file; every Open needs its Close, inner chunks before outer ones, because sizes are
// filled in afterwards.
constexpr uint32_t kMovieColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};

// Digits 0 to 9, 3 × 5 pixels, a row a byte (bit 2 the left column).
constexpr uint8_t kDigitRows[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
                                       {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
                                       {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
constexpr int32_t kDigitsMargin = 2;

// A negative frame counts as 0, so the text holds digits only and can index kDigitRows directly.
std::string DigitsOf(int32_t frame) { return std::to_string(frame < 0 ? 0 : frame); }

class RiffBytes {
 public:
  std::vector<uint8_t> bytes;

  void U8(uint8_t v) { bytes.push_back(v); }
  // Takes the low 16 bits and writes the low byte first, whatever the host's byte order; higher
  // bits are dropped.
  void U16(uint32_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Id(const char* id) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(id[i]));
  }
  // Starts a chunk (or a list, with its type) and answers where its size goes.
  size_t Open(const char* id, const char* listType = nullptr) {
    Id(id);
    const size_t at = bytes.size();
    // Placeholder that Close overwrites once the length is known.
    U32(0);
    if (listType) Id(listType);
    return at;
  }
  // Ends the chunk begun at `at`: its size, and a pad byte to an even length.
  void Close(size_t at) {
    // The size leaves out the id and the size field itself but includes a list's type. The pad
    // byte is added after the size is taken, so it counts only towards the enclosing chunk.
    const uint32_t size = static_cast<uint32_t>(bytes.size() - at - 4);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(size >> (8 * i));
    if (size % 2) U8(0);
  }
};

// Sample frames of the tone that belong to video frame k (cumulative).
uint32_t ToneFramesBefore(const TestMovie& m, int32_t k) {
  // Each frame's share is the difference of two cumulative counts, so rounding never adds up. At
  // 22050 Hz and 12 frames a second, k = 1 gives 1837 and k = 2 gives 3675: chunks of 1837 and
  // 1838. The product is formed in 64 bits.
  return static_cast<uint32_t>(uint64_t{static_cast<uint32_t>(k)} * m.sampleRate * m.scale / m.rate);
}

}  // namespace

uint32_t TestMovieColour(int32_t frame) {
  // The colours repeat every six frames: frame 7 has the colour of frame 1, green.
  return kMovieColours[static_cast<uint32_t>(frame) % (sizeof kMovieColours / sizeof kMovieColours[0])];
}

int32_t TestMovieDigitsWidth(int32_t frame) {
  // Each digit takes three columns and a gap, less the gap after the last, plus both margins: 7
  // pixels for one digit, 11 for two.
  return 2 * kDigitsMargin + 4 * static_cast<int32_t>(DigitsOf(frame).size()) - 1;
}

uint32_t TestMoviePixel(const TestMovie&, int32_t frame, int32_t x, int32_t y) {
  if (x >= TestMovieDigitsWidth(frame) || y >= kTestMovieDigitsHeight) return TestMovieColour(frame);
  const int32_t dx = x - kDigitsMargin, dy = y - kDigitsMargin;
  // Margins and the gap column after each digit are black. For frame 12, x = 2 to 4 is the "1", x
  // = 5 the gap and x = 6 to 8 the "2".
  if (dx < 0 || dy < 0 || dy >= 5 || dx % 4 == 3) return 0x000000;
  const std::string digits = DigitsOf(frame);
  const size_t index = static_cast<size_t>(dx / 4);
  // Catches the last column of the right margin, which would otherwise read past the text (x = 10
  // in frame 12 gives index 2).
  if (index >= digits.size()) return 0x000000;
  const uint8_t row = kDigitRows[digits[index] - '0'][dy];
  return (row >> (2 - dx % 4)) & 1 ? 0xFFFFFF : 0x000000;
}

std::vector<int16_t> TestMovieTone(const TestMovie& m, uint32_t frames) {
  std::vector<int16_t> samples;
  samples.reserve(static_cast<size_t>(frames) * m.channels);
  constexpr double kTwoPi = 6.283185307179586;
  for (uint32_t i = 0; i < frames; ++i) {
    // The phase comes from the sample's index rather than a running sum, so no error builds up
    // over a long tone.
    const double v = m.amplitude * std::sin(kTwoPi * m.toneHz * i / m.sampleRate);
    for (uint16_t c = 0; c < m.channels; ++c) samples.push_back(static_cast<int16_t>(std::lround(v)));
  }
  return samples;
}

std::vector<uint8_t> TestMovieBytes(const TestMovie& m) {
  // Rows are padded to a multiple of four bytes: 64 pixels need 192 and no padding, 5 pixels need
  // 15 and take 16.
  const uint32_t rowBytes = (static_cast<uint32_t>(m.width) * 3 + 3) / 4 * 4;
  const uint32_t frameBytes = rowBytes * static_cast<uint32_t>(m.height);
  const uint16_t blockAlign = static_cast<uint16_t>(m.channels * 2);
  const uint32_t toneFrames = ToneFramesBefore(m, m.frames);
  // Made once for the whole movie, so the sine runs on unbroken from one sound chunk to the next.
  const std::vector<int16_t> tone = m.tone ? TestMovieTone(m, toneFrames) : std::vector<int16_t>{};
  const uint32_t streams = m.tone ? 2 : 1;

  RiffBytes r;
  const size_t riff = r.Open("RIFF", "AVI ");
  const size_t hdrl = r.Open("LIST", "hdrl");
  const size_t avih = r.Open("avih");
  r.U32(static_cast<uint32_t>(1000000ull * m.scale / m.rate));  // microseconds a frame
  r.U32(frameBytes * m.rate / m.scale + (m.tone ? m.sampleRate * blockAlign : 0));
  r.U32(0);
  r.U32(0x10);  // AVIF_HASINDEX
  r.U32(static_cast<uint32_t>(m.frames));
  r.U32(0);
  r.U32(streams);
  r.U32(frameBytes);
  r.U32(static_cast<uint32_t>(m.width));
  r.U32(static_cast<uint32_t>(m.height));
  for (int i = 0; i < 4; ++i) r.U32(0);
  r.Close(avih);

  const size_t videoList = r.Open("LIST", "strl");
  const size_t videoHeader = r.Open("strh");
  r.Id("vids");
  r.Id("DIB ");
  r.U32(0);
  r.U16(0);
  r.U16(0);
  r.U32(0);
  // Scale goes before rate in a stream header; frames a second is the second divided by the first.
  r.U32(m.scale);
  r.U32(m.rate);
  r.U32(0);
  r.U32(static_cast<uint32_t>(m.frames));
  r.U32(frameBytes);
  r.U32(0xFFFFFFFF);
  r.U32(0);
  r.U16(0);
  r.U16(0);
  r.U16(static_cast<uint32_t>(m.width));
  r.U16(static_cast<uint32_t>(m.height));
  r.Close(videoHeader);
  const size_t videoFormat = r.Open("strf");
  r.U32(40);
  r.U32(static_cast<uint32_t>(m.width));
  r.U32(static_cast<uint32_t>(m.height));  // rows bottom-up
  r.U16(1);
  r.U16(24);
  r.U32(0);  // BI_RGB
  r.U32(frameBytes);
  r.U32(0);
  r.U32(0);
  r.U32(0);
  r.U32(0);
  r.Close(videoFormat);
  r.Close(videoList);

  if (m.tone) {
    const size_t audioList = r.Open("LIST", "strl");
    const size_t audioHeader = r.Open("strh");
    r.Id("auds");
    r.U32(0);
    r.U32(0);
    r.U16(0);
    r.U16(0);
    r.U32(0);
    r.U32(blockAlign);  // a sample is a block
    // Rate over scale gives blocks a second: 44100 / 2 = 22050 for the default mono tone.
    r.U32(m.sampleRate * blockAlign);
    r.U32(0);
    r.U32(toneFrames);
    r.U32(m.sampleRate * blockAlign);
    r.U32(0xFFFFFFFF);
    r.U32(blockAlign);
    for (int i = 0; i < 4; ++i) r.U16(0);
    r.Close(audioHeader);
    const size_t audioFormat = r.Open("strf");
    r.U16(1);  // WAVE_FORMAT_PCM
    r.U16(m.channels);
    r.U32(m.sampleRate);
    r.U32(m.sampleRate * blockAlign);
    r.U16(blockAlign);
    r.U16(16);
    r.U16(0);
    r.Close(audioFormat);
    r.Close(audioList);
  }
  // The header list closes only now, so that its size covers both stream lists.
  r.Close(hdrl);

  struct IndexEntry {
    const char* id;
    uint32_t offset, size;
  };
  std::vector<IndexEntry> index;
  const size_t movi = r.Open("LIST", "movi");
  const size_t moviType = movi + 4;  // index offsets count from the list's type
  for (int32_t k = 0; k < m.frames; ++k) {
    const size_t chunk = r.Open("00db");
    // Starts with the bottom row, as the positive height in the format header requires.
    for (int32_t y = m.height - 1; y >= 0; --y) {
      uint32_t n = 0;
      for (int32_t x = 0; x < m.width; ++x, n += 3) {
        const uint32_t c = TestMoviePixel(m, k, x, y);
        // Blue, green, red: the low byte of 0xRRGGBB comes first.
        r.U8(static_cast<uint8_t>(c));
        r.U8(static_cast<uint8_t>(c >> 8));
        r.U8(static_cast<uint8_t>(c >> 16));
      }
      for (; n < rowBytes; ++n) r.U8(0);
    }
    // Points at the chunk's id, four bytes before its size field, so the first frame's offset is
    // 4. The size recorded is the data alone.
    index.push_back({"00db", static_cast<uint32_t>(chunk - 4 - moviType), frameBytes});
    r.Close(chunk);
    if (m.tone) {
      const uint32_t from = ToneFramesBefore(m, k), to = ToneFramesBefore(m, k + 1);
      // When no sample falls within the frame's time, neither a chunk nor an index entry is
      // written.
      if (to > from) {
        const size_t sound = r.Open("01wb");
        for (uint32_t i = from * m.channels; i < to * m.channels; ++i) r.U16(static_cast<uint16_t>(tone[i]));
        index.push_back({"01wb", static_cast<uint32_t>(sound - 4 - moviType), (to - from) * blockAlign});
        r.Close(sound);
      }
    }
  }
  r.Close(movi);
  const size_t idx1 = r.Open("idx1");
  for (const IndexEntry& e : index) {
    r.Id(e.id);
    r.U32(0x10);  // AVIIF_KEYFRAME
    r.U32(e.offset);
    r.U32(e.size);
  }
  r.Close(idx1);
  r.Close(riff);
  // A member is not moved implicitly on return; without the move the whole file would be copied.
  return std::move(r.bytes);
}

std::vector<uint8_t> TestToneWavBytes(uint32_t sampleRate, uint16_t channels, uint32_t toneHz,
                                      int16_t amplitude, double seconds) {
  // Only carries the tone's settings to TestMovieTone; its picture fields go unused.
  TestMovie m;
  m.sampleRate = sampleRate;
  m.channels = channels;
  m.toneHz = toneHz;
  m.amplitude = amplitude;
  const uint32_t frames = static_cast<uint32_t>(std::lround(seconds * sampleRate));
  const std::vector<int16_t> tone = TestMovieTone(m, frames);
  RiffBytes r;
  const size_t riff = r.Open("RIFF", "WAVE");
  const size_t fmt = r.Open("fmt ");
  r.U16(1);
  r.U16(channels);
  r.U32(sampleRate);
  r.U32(sampleRate * channels * 2u);
  r.U16(channels * 2u);
  r.U16(16);
  r.Close(fmt);
  const size_t data = r.Open("data");
  for (int16_t s : tone) r.U16(static_cast<uint16_t>(s));
  r.Close(data);
  r.Close(riff);
  return std::move(r.bytes);
}

bool WriteTestFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write, and its result counts
  // because buffered bytes may fail only then.
  return fclose(f) == 0 && ok;
}
