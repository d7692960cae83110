// Sound files: WAV and AIFF fixtures against Python's readers, typed
// variants of their chunks (odd sizes, 18-byte formats, cue loops, refused
// formats and sizes), MP3 files decoded whole, AVI audio against its WAV
// twin, the probes, and LoadSoundFile's rate snap and message.
#include "core/sound/SoundFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SoundFixtures.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/sound/CodecServices.h"
#include "platform/Paths.h"
#include "support/FileTestHost.h"
#include "support/HostOutputRecorder.h"
#include "support/TestHost.h"

namespace {

// Builds small WAV, AIFF, MPEG and AVI byte images in memory, writes them to a temporary folder
// and checks what the sound readers, probes and loader make of them. The free functions compose
// from the inside out: the Put functions append integers in one byte order, the chunk functions
// frame a body, and Wav or Form wraps the chunks into a file. The SoundFilesTest fixture supplies
// the file and MPEG services that the readers look up through the host, so both must be registered
// before a read. Results come back as WaveData blocks with the samples right behind the header,
// and each test must return them through Free.
typedef std::vector<UINT8> Bytes;

// Low byte first whatever the machine's own order: 0x12345678 is appended as 78 56 34 12.
void Put32le(Bytes* b, UINT32 v) {
  for (INT32 i = 0; i < 4; ++i) b->push_back(static_cast<UINT8>(v >> (8 * i)));
}
// Takes a 32-bit value and keeps the low 16 bits, so a larger argument is cut without notice.
void Put16le(Bytes* b, UINT32 v) {
  b->push_back(static_cast<UINT8>(v));
  b->push_back(static_cast<UINT8>(v >> 8));
}
// High byte first, the order AIFF uses: 200 is appended as 00 00 00 C8.
void Put32be(Bytes* b, UINT32 v) {
  for (INT32 i = 3; i >= 0; --i) b->push_back(static_cast<UINT8>(v >> (8 * i)));
}
void Put16be(Bytes* b, UINT32 v) {
  b->push_back(static_cast<UINT8>(v >> 8));
  b->push_back(static_cast<UINT8>(v));
}

// A chunk: id, size (as given, or the body's), body, and a pad byte when asked.
Bytes ChunkLe(const char* id, const Bytes& body, bool pad = false) {
  // Exactly four characters are copied, so a shorter id must carry its trailing space, as "fmt "
  // does.
  Bytes c(id, id + 4);
  Put32le(&c, static_cast<UINT32>(body.size()));
  c.insert(c.end(), body.begin(), body.end());
  // The pad byte is not counted in the size written above, as RIFF requires. A 9-byte body gives
  // size 9 and 18 bytes in all with the pad, 17 without.
  if (pad && (body.size() & 1)) c.push_back(0);
  return c;
}
// Never adds a pad byte, so callers keep bodies even if the next chunk is to start on an even
// offset. The bodies used here all have even sizes.
Bytes ChunkBe(const char* id, const Bytes& body) {
  Bytes c(id, id + 4);
  Put32be(&c, static_cast<UINT32>(body.size()));
  c.insert(c.end(), body.begin(), body.end());
  return c;
}

// Gives the 16-byte PCM format body, or 18 bytes when extra is 0 or more. Extra is just the count
// field: the bytes it announces are not appended, so a caller that wants them adds them itself.
// The byte rate and block align are derived: 44100 Hz with 2 channels of 16 bits would give 176400
// and 4.
Bytes Fmt(UINT32 tag, UINT32 channels, UINT32 rate, UINT32 bits, INT32 extra = -1) {
  Bytes f;
  Put16le(&f, tag);
  Put16le(&f, channels);
  Put32le(&f, rate);
  Put32le(&f, rate * channels * bits / 8);
  Put16le(&f, channels * bits / 8);
  Put16le(&f, bits);
  if (extra >= 0) Put16le(&f, static_cast<UINT32>(extra));
  return f;
}

Bytes Wav(std::initializer_list<Bytes> chunks) {
  Bytes all = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const Bytes& c : chunks) all.insert(all.end(), c.begin(), c.end());
  // The RIFF size leaves out the id and the size field itself. A 16-byte format and 64 data bytes
  // make 12 + 24 + 72 = 108 bytes, so 100 is stored.
  const UINT32 size = static_cast<UINT32>(all.size() - 8);
  // Copies the integer in memory order, which matches RIFF's little-endian field on a
  // little-endian host.
  std::memcpy(&all[4], &size, 4);
  return all;
}

// The FORM size stays 0, unlike the size Wav fills in. Cases built here are still expected to
// load, so the AIFF reader must not depend on that field.
Bytes Form(const char* type, std::initializer_list<Bytes> chunks) {
  Bytes all = {'F',
               'O',
               'R',
               'M',
               0,
               0,
               0,
               0,
               static_cast<UINT8>(type[0]),
               static_cast<UINT8>(type[1]),
               static_cast<UINT8>(type[2]),
               static_cast<UINT8>(type[3])};
  for (const Bytes& c : chunks) all.insert(all.end(), c.begin(), c.end());
  return all;
}

// An 80-bit extended big-endian number of a positive integer rate.
Bytes Extended(UINT32 rate) {
  // The exponent is biased by 16383, and 31 is the weight of the top bit of a 32-bit rate once it
  // sits in the upper half of the mantissa.
  INT32 exponent = 16383 + 31;
  uint64_t mantissa = static_cast<uint64_t>(rate) << 32;
  // Extended precision stores its leading 1 explicitly, so the mantissa is shifted until bit 63 is
  // set. For 22050 that takes 17 shifts: the exponent becomes 16397 and the bytes are 40 0D AC 44
  // and six zeros. A rate of 0 would never end this loop, so it must not be passed.
  while (!(mantissa & (uint64_t{1} << 63))) {
    mantissa <<= 1;
    --exponent;
  }
  Bytes e;
  Put16be(&e, static_cast<UINT32>(exponent));
  for (INT32 i = 7; i >= 0; --i) e.push_back(static_cast<UINT8>(mantissa >> (8 * i)));
  return e;
}

// The body is 2 + 4 + 2 + 10 = 18 bytes, which puts the rate at offset 8. The "rate 0" case relies
// on that offset.
Bytes Comm(INT32 channels, UINT32 frames, INT32 bits, UINT32 rate) {
  Bytes c;
  Put16be(&c, static_cast<UINT32>(channels));
  Put32be(&c, frames);
  Put16be(&c, static_cast<UINT32>(bits));
  const Bytes r = Extended(rate);
  c.insert(c.end(), r.begin(), r.end());
  return c;
}

Bytes Ssnd(const Bytes& samples) {
  Bytes s(8 + samples.size(), 0);  // offset and block size 0, then the samples
  std::copy(samples.begin(), samples.end(), s.begin() + 8);
  return s;
}

// The marker count comes first, then 10 bytes for each cue: id, frame position and name. Positions
// are in sample frames, not bytes, and need not be in rising order.
Bytes Mark(std::initializer_list<std::pair<INT32, UINT32>> cues) {
  Bytes m;
  Put16be(&m, static_cast<UINT32>(cues.size()));
  for (auto [id, position] : cues) {
    Put16be(&m, static_cast<UINT32>(id));
    Put32be(&m, position);
    m.insert(m.end(), {3, 'c', 'u', 'e'});  // count byte + 3 characters: even, no pad
  }
  return m;
}

// The first 8 bytes are the note, velocity and gain fields, left 0. The sustain loop follows as
// mode, begin and end, and refers to cues by their MARK ids rather than by position. The last 6
// bytes, the release loop, stay 0 to fill the 20-byte body.
Bytes Inst(INT32 beginId, INT32 endId) {
  Bytes i(8, 0);
  Put16be(&i, 1);  // sustain play mode: forward
  Put16be(&i, static_cast<UINT32>(beginId));
  Put16be(&i, static_cast<UINT32>(endId));
  i.resize(20, 0);
  return i;
}

Bytes Fver(UINT32 stamp) {
  Bytes f;
  Put32be(&f, stamp);
  return f;
}

// Neighbouring bytes always differ, so a swapped or shifted sample shows up. Values wrap at 256:
// index 37 gives 259, stored as 3.
Bytes Ramp(INT32 n) {
  Bytes b;
  for (INT32 i = 0; i < n; ++i) b.push_back(static_cast<UINT8>(i * 7));
  return b;
}

// Each test gets its own host, services and temporary folder, so files with the same name in
// different tests do not meet.
class SoundFilesTest : public ::testing::Test {
 protected:
  SoundFilesTest() {
    fi_ = NewFiSys(host_.host());
    host_.host()->SetService(spSvcFILE, fi_);
    void* svc = nullptr;
    // The codec comes back through an untyped pointer and is kept, because the destructor releases
    // it and one test takes it away from the host and puts it back.
    CreateMp3Codec(host_.host(), &svc);
    mp3_ = static_cast<mp3Codec*>(svc);
    host_.host()->SetService(spSvcMP3, mp3_);
    dir_ = NewTempFolder("kemra-soundfiles-");
  }
  ~SoundFilesTest() override {
    // Each service is unregistered before its release, so the host is never left pointing at an
    // object this fixture has let go. The host itself is a member and outlives this body.
    host_.host()->SetService(spSvcMP3, nullptr);
    mp3_->vtbl->Release(mp3_);
    host_.host()->SetService(spSvcFILE, nullptr);
    fi_->vtbl->Release(fi_);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(dir_, ec);
  }

  std::string Write(const std::string& name, const Bytes& bytes) {
    // The stream is a temporary that is closed at the end of this statement, so the bytes are on
    // disk before the path is returned. Writing the same name again replaces the old contents,
    // which the case loops count on.
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return platform::EnginePath((dir_ / name).c_str());
  }
  std::string Fixture(const std::string& name) {
    return platform::EnginePath(SoundFixturePath(name).c_str());
  }

  // Copies the dataSize bytes that start straight after the header, so the result stays valid
  // after the block is freed.
  static Bytes Data(const WaveData* w) {
    const auto* p = reinterpret_cast<const UINT8*>(w + 1);
    return Bytes(p, p + w->dataSize);
  }
  // Accepts null, so loops can pass on a refused read without a test. The block header in front of
  // the data names the pool that must take the block back, and the tag check confirms that the
  // reader labelled it as wave data.
  void Free(WaveData* w) {
    if (!w) return;
    EXPECT_EQ(BlockHeader(w)->tag, kWaveDataTag);
    Pool* pool = BlockHeader(w)->pool;
    pool->vtbl->ReleaseBlock(pool, w);
  }
  spInstance* host() { return host_.host(); }

  TestHost host_;
  fiSys* fi_;
  mp3Codec* mp3_;
  std::filesystem::path dir_;
};

// --- Fixtures against Python's readers -----------------------------------------------

TEST_F(SoundFilesTest, WavAndAiffFixturesReadAsPythonReadsThem) {
  for (const SoundFileReference& ref : kSoundFileReference) {
    const std::string name = ref.name;
    // The name alone picks the reader, so ".aifc" does not match and would go to the WAV reader.
    const bool aiff = name.size() > 5 && name.substr(name.size() - 5) == ".aiff";
    WaveData* w =
        aiff ? ReadAiffFile(host(), Fixture(name).c_str()) : ReadWaveFile(host(), Fixture(name).c_str());
    ASSERT_NE(w, nullptr) << name;
    EXPECT_EQ(w->headerSize, 40) << name;
    EXPECT_EQ(w->codec, wcPCM) << name;
    EXPECT_EQ(w->channels, ref.channels) << name;
    EXPECT_EQ(w->bits, ref.bits) << name;
    EXPECT_EQ(w->rate, ref.rate) << name;
    EXPECT_EQ(w->blockAlign, ref.channels * ref.bits / 8) << name;
    EXPECT_EQ(w->bytesPerSecond, ref.rate * w->blockAlign) << name;
    EXPECT_EQ(w->dataSize, ref.bytes) << name;
    EXPECT_EQ(w->loopStart, 0) << name;
    // Loop bounds are byte offsets into the data. Without loop information the loop covers the
    // whole sound, from 0 to dataSize.
    EXPECT_EQ(w->loopEnd, ref.bytes) << name;
    const Bytes data = Data(w);
    // The checksum covers all samples in the form the reader leaves them, so AIFF data is compared
    // after its byte swap.
    EXPECT_EQ(crc32(0, data.data(), static_cast<uInt>(data.size())), ref.crc) << name;
    EXPECT_EQ(0, std::memcmp(data.data(), ref.first, 8)) << name;
    Free(w);
  }
}

// Runs four readers over each file and expects at most one to accept it. The AIFC file and the AVI
// with MP3 audio are refused by all four.
TEST_F(SoundFilesTest, EachReaderRefusesTheOthersFiles) {
  struct Case {
    const char* file;
    bool aiff, wav, mp3, avi;
  } cases[] = {
      {"tone16_stereo.wav", false, true, false, false},
      {"tone8_mono.aiff", true, false, false, false},
      {"tone16.aifc", false, false, false, false},
      {"mpeg1_l3_44k_stereo.mp3", false, false, true, false},
      {"video_pcm.avi", false, false, false, true},
      {"video_mp3.avi", false, false, false, false},
  };
  for (const Case& c : cases) {
    const std::string path = Fixture(c.file);
    // The order here must match the expect array below, since the index printed on failure is the
    // reader: 0 AIFF, 1 WAV, 2 MP3, 3 AVI.
    WaveData* read[4] = {ReadAiffFile(host(), path.c_str()), ReadWaveFile(host(), path.c_str()),
                         ReadMp3File(host(), path.c_str()), ReadAviAudio(host(), path.c_str())};
    const bool expect[4] = {c.aiff, c.wav, c.mp3, c.avi};
    for (INT32 i = 0; i < 4; ++i) {
      EXPECT_EQ(read[i] != nullptr, expect[i]) << c.file << " reader " << i;
      Free(read[i]);
    }
  }
  EXPECT_EQ(ReadWaveFile(host(), (Fixture("tone8_mono.wav") + "x").c_str()), nullptr);  // no such file
}

// --- WAV -------------------------------------------------------------------------------

TEST_F(SoundFilesTest, WavFormatChunkVariants) {
  const Bytes samples = Ramp(64);
  struct Case {
    const char* what;
    Bytes file;
    bool read;
  } cases[] = {
      {"18-byte fmt, extra 0", Wav({ChunkLe("fmt ", Fmt(1, 1, 11025, 8, 0)), ChunkLe("data", samples)}),
       true},
      {"18-byte fmt, extra 2", Wav({ChunkLe("fmt ", Fmt(1, 1, 11025, 8, 2)), ChunkLe("data", samples)}),
       false},
      {"float format", Wav({ChunkLe("fmt ", Fmt(3, 1, 11025, 16)), ChunkLe("data", samples)}), false},
      {"data before fmt", Wav({ChunkLe("data", samples), ChunkLe("fmt ", Fmt(1, 1, 11025, 8))}), false},
      {"fmt under 16", Wav({ChunkLe("fmt ", Bytes(14, 0)), ChunkLe("data", samples)}), false},
      {"three channels", Wav({ChunkLe("fmt ", Fmt(1, 3, 11025, 8)), ChunkLe("data", samples)}), false},
      {"12 bits", Wav({ChunkLe("fmt ", Fmt(1, 1, 11025, 12)), ChunkLe("data", samples)}), false},
      {"rate 0", Wav({ChunkLe("fmt ", Fmt(1, 1, 0, 8)), ChunkLe("data", samples)}), false},
      {"no data", Wav({ChunkLe("fmt ", Fmt(1, 1, 11025, 8))}), false},
      {"list before data",
       Wav({ChunkLe("fmt ", Fmt(1, 1, 11025, 8)), ChunkLe("LIST", Bytes(10, 'x')), ChunkLe("data", samples)}),
       true},
      // An odd chunk padded by its writer: the pad is skipped.
      {"odd chunk padded",
       Wav({ChunkLe("fmt ", Fmt(1, 1, 11025, 8)), ChunkLe("LIST", Bytes(9, 'x'), true),
            ChunkLe("data", samples)}),
       true},
      // An odd chunk not padded reads as the chunk sizes say.
      {"odd chunk unpadded",
       Wav({ChunkLe("fmt ", Fmt(1, 1, 11025, 8)), ChunkLe("LIST", Bytes(9, 'x')), ChunkLe("data", samples)}),
       true},
  };
  for (const Case& c : cases) {
    WaveData* w = ReadWaveFile(host(), Write("variant.wav", c.file).c_str());
    EXPECT_EQ(w != nullptr, c.read) << c.what;
    if (w) {
      // Comparing the samples, not just success, shows that the data chunk was found at the right
      // byte. After the 9-byte LIST it starts one byte later with the pad than without.
      EXPECT_EQ(Data(w), samples) << c.what;
    }
    Free(w);
  }
}

TEST_F(SoundFilesTest, WavDataSizeIsCheckedAgainstTheFile) {
  // The body holds 64 bytes, so 65 is the smallest size that must fail. 0x7FFFFFF0 would overflow
  // a signed 32-bit sum with the file position, and 0xFFFFFFF0 is -16 when read as signed.
  for (UINT32 size : {65u, 0x7FFFFFF0u, 0xFFFFFFF0u}) {
    Bytes data = ChunkLe("data", Ramp(64));
    // Overwrites the size field, which follows the 4-byte id, and leaves the body as it was.
    std::memcpy(&data[4], &size, 4);
    EXPECT_EQ(
        ReadWaveFile(host(), Write("big.wav", Wav({ChunkLe("fmt ", Fmt(1, 1, 8000, 8)), data})).c_str()),
        nullptr)
        << size;
  }
}

// --- AIFF ------------------------------------------------------------------------------

TEST_F(SoundFilesTest, AiffChunkVariants) {
  const Bytes samples = Ramp(400);  // 200 frames of 16-bit mono
  const Bytes comm = ChunkBe("COMM", Comm(1, 200, 16, 22050));
  // Expected loops are in bytes while cues are in frames, at 2 bytes a frame here. Cue 1 at 100
  // and cue 2 at 50 give 200 to 400 one way and 100 to 200 the other. With cues at 300 and 150 in
  // a 200-frame sound, the start is out of range and falls back to 0, while the end becomes 300.
  // An INST chunk after SSND has no effect on the loop.
  struct Case {
    const char* what;
    Bytes file;
    bool read;
    INT32 loopStart, loopEnd, dataSize;
  } cases[] = {
      {"plain", Form("AIFF", {comm, ChunkBe("SSND", Ssnd(samples))}), true, 0, 400, 400},
      // Cue 1 at frame 100, cue 2 at frame 50: the loop runs from 100 to the end.
      {"sustain 1 to 2",
       Form("AIFF", {ChunkBe("MARK", Mark({{1, 100}, {2, 50}})), ChunkBe("INST", Inst(1, 2)), comm,
                     ChunkBe("SSND", Ssnd(samples))}),
       true, 200, 400, 400},
      {"sustain 2 to 1",
       Form("AIFF", {ChunkBe("MARK", Mark({{1, 100}, {2, 50}})), ChunkBe("INST", Inst(2, 1)), comm,
                     ChunkBe("SSND", Ssnd(samples))}),
       true, 100, 200, 400},
      {"missing cue",
       Form("AIFF", {ChunkBe("MARK", Mark({{1, 100}})), ChunkBe("INST", Inst(1, 2)), comm,
                     ChunkBe("SSND", Ssnd(samples))}),
       true, 0, 400, 400},
      {"cue past the frames",
       Form("AIFF", {ChunkBe("MARK", Mark({{1, 300}, {2, 150}})), ChunkBe("INST", Inst(1, 2)), comm,
                     ChunkBe("SSND", Ssnd(samples))}),
       true, 0, 300, 400},
      {"instrument after the sound",
       Form("AIFF", {ChunkBe("MARK", Mark({{1, 10}, {2, 50}})), comm, ChunkBe("SSND", Ssnd(samples)),
                     ChunkBe("INST", Inst(1, 2))}),
       true, 0, 400, 400},
      // More frames than samples: only the samples there play.
      {"frame count past the data",
       Form("AIFF", {ChunkBe("COMM", Comm(1, 5000, 16, 22050)), ChunkBe("SSND", Ssnd(samples))}), true, 0,
       400, 400},
      {"fewer frames than samples",
       Form("AIFF", {ChunkBe("COMM", Comm(1, 150, 16, 22050)), ChunkBe("SSND", Ssnd(samples))}), true, 0, 300,
       300},
      {"AIFC with a valid version",
       Form("AIFC", {ChunkBe("FVER", Fver(kAifcVersion1)), comm, ChunkBe("SSND", Ssnd(samples))}), false, 0,
       0, 0},
      {"AIFF with another version",
       Form("AIFF", {ChunkBe("FVER", Fver(0x12345678)), comm, ChunkBe("SSND", Ssnd(samples))}), false, 0, 0,
       0},
      {"sound before its format", Form("AIFF", {ChunkBe("SSND", Ssnd(samples)), comm}), false, 0, 0, 0},
      {"SSND under 8 bytes", Form("AIFF", {comm, ChunkBe("SSND", Bytes(6, 0))}), false, 0, 0, 0},
      {"COMM short", Form("AIFF", {ChunkBe("COMM", Bytes(16, 0)), ChunkBe("SSND", Ssnd(samples))}), false, 0,
       0, 0},
      {"COMM long",
       Form("AIFF", {ChunkBe("COMM",
                             [] {
                               Bytes c = Comm(1, 200, 16, 22050);
                               // Four filler bytes follow the usual 18. The case must still give
                               // the rate and frame count of the front part.
                               c.resize(22, 0xAB);
                               return c;
                             }()),
                     ChunkBe("SSND", Ssnd(samples))}),
       true, 0, 400, 400},
      {"INST short", Form("AIFF", {ChunkBe("INST", Bytes(12, 0)), comm, ChunkBe("SSND", Ssnd(samples))}),
       false, 0, 0, 0},
      {"three channels",
       Form("AIFF", {ChunkBe("COMM", Comm(3, 10, 16, 22050)), ChunkBe("SSND", Ssnd(samples))}), false, 0, 0,
       0},
      {"24 bits", Form("AIFF", {ChunkBe("COMM", Comm(1, 10, 24, 22050)), ChunkBe("SSND", Ssnd(samples))}),
       false, 0, 0, 0},
      {"rate 0",
       Form("AIFF", {ChunkBe("COMM",
                             [] {
                               Bytes c = Comm(1, 10, 16, 1);
                               // Extended cannot encode 0, so a valid body is built with rate 1
                               // and its ten rate bytes are cleared.
                               std::fill(c.begin() + 8, c.end(), 0);
                               return c;
                             }()),
                     ChunkBe("SSND", Ssnd(samples))}),
       false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    WaveData* w = ReadAiffFile(host(), Write("variant.aiff", c.file).c_str());
    EXPECT_EQ(w != nullptr, c.read) << c.what;
    if (!w) continue;
    EXPECT_EQ(w->loopStart, c.loopStart) << c.what;
    EXPECT_EQ(w->loopEnd, c.loopEnd) << c.what;
    EXPECT_EQ(w->dataSize, c.dataSize) << c.what;
    EXPECT_EQ(w->rate, 22050) << c.what;
    // 16-bit samples are byte-swapped to little-endian.
    const auto* data = reinterpret_cast<const UINT8*>(w + 1);
    // The ramp starts 00 07, so the first two bytes must come out as 07 00.
    EXPECT_EQ(data[0], samples[1]) << c.what;
    EXPECT_EQ(data[1], samples[0]) << c.what;
    Free(w);
  }
}

// --- MP3 ------------------------------------------------------------------------------

TEST_F(SoundFilesTest, Mp3FilesDecodeWhole) {
  struct Case {
    const char* file;
    INT32 channels, rate;
  } cases[] = {
      {"mpeg1_l3_44k_stereo.mp3", 2, 44100},
      {"mpeg2_l3_22k_mono.mp3", 1, 22050},
      {"mpeg25_l3_8k_mono.mp3", 1, 8000},
      {"mpeg1_l2_44k.mp2", 2, 44100},
  };
  for (const Case& c : cases) {
    // With a tag in front: the tag is not decoded.
    Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 1, 0};
    // The tag is a 10-byte header and 128 bytes of filler. ID3 sizes hold 7 bits a byte, so the
    // header's last bytes 1, 0 mean 1 * 128 + 0; read as plain base 256 they would give 256 and
    // run into the audio.
    tagged.resize(10 + 128, 0x33);
    const Bytes mp3 = SoundFixtureBytes(c.file);
    tagged.insert(tagged.end(), mp3.begin(), mp3.end());
    for (const Bytes& file : {mp3, tagged}) {
      WaveData* w = ReadMp3File(host(), Write("sound.mp3", file).c_str());
      ASSERT_NE(w, nullptr) << c.file;
      EXPECT_EQ(w->codec, wcPCM);
      EXPECT_EQ(w->bits, 16);
      EXPECT_EQ(w->channels, c.channels) << c.file;
      EXPECT_EQ(w->rate, c.rate) << c.file;
      EXPECT_EQ(w->blockAlign, 2 * c.channels);
      EXPECT_EQ(w->bytesPerSecond, 2 * c.channels * c.rate);
      EXPECT_EQ(w->loopEnd, w->dataSize);
      // The decoder must leave whole frames: 4 bytes each in stereo, 2 in mono.
      EXPECT_EQ(w->dataSize % (2 * c.channels), 0);
      EXPECT_GT(w->dataSize, 1000) << c.file;
      EXPECT_EQ(BlockHeader(w)->size, static_cast<UINT32>(40 + w->dataSize))
          << c.file;  // shrunk to what was made
      // A tone of some loudness, not silence.
      const auto* s = reinterpret_cast<const INT16*>(w + 1);
      INT32 peak = 0;
      // Widening to INT32 first keeps the absolute value of -32768 representable.
      for (INT32 i = 0; i < w->dataSize / 2; ++i) peak = std::max(peak, std::abs(INT32{s[i]}));
      EXPECT_GT(peak, 8000) << c.file;
      Free(w);
    }
  }
}

TEST_F(SoundFilesTest, A40000ByteMp3IsReadButNotRecognised) {
  const Bytes one = SoundFixtureBytes("mpeg1_l3_44k_stereo.mp3");
  Bytes file;
  while (file.size() < 40000) file.insert(file.end(), one.begin(), one.end());
  file.resize(40000);
  const std::string path = Write("short.mp3", file);
  // The reader takes the file whatever its length. The size limit belongs to the IsMp3File probe,
  // which is why the two are checked separately on the same bytes.
  WaveData* w = ReadMp3File(host(), path.c_str());
  ASSERT_NE(w, nullptr);
  Free(w);
  fiFile* s = fi_->Ops()->OpenFile(fi_, path.c_str(), fiModeRead, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(IsMp3File(s));
  s->vtbl->Release(s);
  // At 65536 bytes and more it is recognised.
  while (file.size() < 70000) file.insert(file.end(), one.begin(), one.end());
  s = fi_->Ops()->OpenFile(fi_, Write("long.mp3", file).c_str(), fiModeRead, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(IsMp3File(s));
  s->vtbl->Release(s);
}

TEST_F(SoundFilesTest, Mp3NeedsTheMpegService) {
  host_.host()->SetService(spSvcMP3, nullptr);
  EXPECT_EQ(ReadMp3File(host(), Fixture("mpeg1_l3_44k_stereo.mp3").c_str()), nullptr);
  // The service goes back before the next check, so the empty file is refused for its contents and
  // not for a missing decoder.
  host_.host()->SetService(spSvcMP3, mp3_);
  EXPECT_EQ(ReadMp3File(host(), Write("empty.mp3", {}).c_str()), nullptr);
}

// A WAV or AIFF file its own reader refuses is not decoded as MPEG audio
// from header bytes that scan as frame headers (0xFF 0xFF ...); MPEG audio
// that a WAV file declares (format 0x55) still is.
TEST_F(SoundFilesTest, RefusedWavAndAiffFilesAreNotReadAsMpegAudio) {
  const Bytes mp3 = SoundFixtureBytes("mpeg1_l3_44k_stereo.mp3");
  Bytes rateNotFinite;
  Put16be(&rateNotFinite, 1);
  Put32be(&rateNotFinite, 100);
  Put16be(&rateNotFinite, 16);
  // An exponent of 0x7FFF with a full mantissa is a NaN in extended precision, so no integer rate
  // can come from it. The run of 0xFF bytes also looks like an MPEG frame sync.
  rateNotFinite.insert(rateNotFinite.end(), {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  Bytes adpcm = Fmt(2, 2, 22050, 4, 4);
  // Offsets 12 and 13 hold the block align, after tag, channels, rate and byte rate (2 + 2 + 4 +
  // 4).
  adpcm[12] = adpcm[13] = 0xFF;               // block align 0xFFFF
  // Supplies the 4 bytes that the extra count passed to Fmt announces.
  adpcm.insert(adpcm.end(), 4, UINT8{0xFF});  // samples per block, coefficients
  struct Case {
    const char* name;
    Bytes file;
    bool read;
  } cases[] = {
      {"rate.aiff", Form("AIFF", {ChunkBe("COMM", rateNotFinite), ChunkBe("SSND", Ssnd(Ramp(200)))}), false},
      {"adpcm.wav", Wav({ChunkLe("fmt ", adpcm), ChunkLe("data", Ramp(200))}), false},
      {"mpeg.wav", Wav({ChunkLe("fmt ", Fmt(0x55, 2, 44100, 0)), ChunkLe("data", mp3)}), true},
  };
  for (const Case& c : cases) {
    // Goes through LoadSoundFile rather than one reader, because the rule under test is what
    // happens after a file's own reader has refused it.
    WaveData* w = LoadSoundFile(host(), Write(c.name, c.file).c_str());
    EXPECT_EQ(w != nullptr, c.read) << c.name;
    if (w) {
      EXPECT_EQ(w->rate, 44100) << c.name;
    }
    Free(w);
  }
}

// --- AVI -------------------------------------------------------------------------------

TEST_F(SoundFilesTest, AviAudioEqualsItsWavTwin) {
  WaveData* avi = ReadAviAudio(host(), Fixture("video_pcm.avi").c_str());
  WaveData* wav = ReadWaveFile(host(), Fixture("avi_pcm_twin.wav").c_str());
  ASSERT_NE(avi, nullptr);
  ASSERT_NE(wav, nullptr);
  // Compares whole headers, so rate, sizes, block align and loop bounds must all agree. The
  // samples lie behind the header and are compared on their own.
  EXPECT_EQ(0, std::memcmp(avi, wav, sizeof(WaveData)));
  EXPECT_EQ(Data(avi), Data(wav));
  Free(avi);
  Free(wav);
  EXPECT_EQ(ReadAviAudio(host(), Fixture("video_mp3.avi").c_str()), nullptr);
}

TEST_F(SoundFilesTest, AviSizesAreBoundedByChunkAndFile) {
  Bytes avi = SoundFixtureBytes("video_pcm.avi");
  // The stream header's length claims more samples than the file holds.
  const UINT8 strhAuds[8] = {'s', 't', 'r', 'h', 56, 0, 0, 0};
  auto at = std::search(avi.begin(), avi.end(), strhAuds, strhAuds + 8);
  // Each stream has its own strh chunk, so the search goes on until the type at the start of the
  // body is "auds". Patching the video stream's header would leave the audio untouched.
  while (at != avi.end() && std::string(at + 8, at + 12) != "auds")
    at = std::search(at + 1, avi.end(), strhAuds, strhAuds + 8);
  ASSERT_NE(at, avi.end());
  const UINT32 huge = 0x7FFFFFFF;
  // The body starts 8 bytes after the match, and the stream length lies at offset 32 in it.
  std::memcpy(&*(at + 8 + 32), &huge, 4);
  WaveData* w = ReadAviAudio(host(), Write("long.avi", avi).c_str());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->dataSize, 8820);  // the samples there
  Free(w);
  // A length and sample size whose product passes 64 bits signed: no whole sample is there.
  const UINT32 all = 0xFFFFFFFF;
  std::memcpy(&*(at + 8 + 32), &all, 4);
  // Offset 44 is the sample size. With 4294967295 bytes claimed for one sample, the file cannot
  // hold even one, so the read succeeds with no data.
  std::memcpy(&*(at + 8 + 44), &all, 4);
  w = ReadAviAudio(host(), Write("wide.avi", avi).c_str());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->dataSize, 0);
  Free(w);
  // Cut in the middle of its data: what is there is read.
  avi = SoundFixtureBytes("video_pcm.avi");
  // Replacing the contents ends the use of the iterator from the search above, so the header
  // patches must come before this part.
  avi.resize(avi.size() * 2 / 3);
  w = ReadAviAudio(host(), Write("cut.avi", avi).c_str());
  if (w) {
    EXPECT_LE(w->dataSize, 8820);
    Free(w);
  }
}

// --- Probes and LoadSoundFile ---------------------------------------------------------

TEST_F(SoundFilesTest, ProbesRecogniseTheirKindAndRestoreThePosition) {
  // A QuickTime atom is a big-endian size, here 8, followed by its type. The zeros added next just
  // give the probes enough bytes to read.
  Bytes qt = {0, 0, 0, 8, 'm', 'o', 'o', 'v'};
  qt.resize(100, 0);
  const std::string quicktime = Write("movie.mov", qt);
  struct Case {
    std::string path;
    bool avi, quickTime, wave, aiff;
  } cases[] = {
      {Fixture("video_pcm.avi"), true, false, false, false},
      {quicktime, false, true, false, false},
      {Fixture("tone8_mono.wav"), false, false, true, false},
      {Fixture("tone8_mono.aiff"), false, false, false, true},
      {Fixture("tone16.aifc"), false, false, false, true},
      {Fixture("mpeg1_l3_44k_stereo.mp3"), false, false, false, false},
  };
  for (const Case& c : cases) {
    fiFile* s = fi_->Ops()->OpenFile(fi_, c.path.c_str(), fiModeRead, 0);
    ASSERT_NE(s, nullptr) << c.path;
    // Starts from a known position, so the Tell check after the five probes shows that none of
    // them left the file moved. The probes run one after another on the same handle and depend on
    // that.
    ASSERT_TRUE(s->vtbl->Seek(s, 0));
    EXPECT_EQ(IsAviFile(s) != 0, c.avi) << c.path;
    EXPECT_EQ(IsQuickTimeFile(s) != 0, c.quickTime) << c.path;
    EXPECT_EQ(IsWaveFile(s) != 0, c.wave) << c.path;
    // The AIFC file counts as AIFF for the probe, though ReadAiffFile refuses it.
    EXPECT_EQ(IsAiffFile(s) != 0, c.aiff) << c.path;
    EXPECT_FALSE(IsMp3File(s)) << c.path;  // every fixture is under 65536 bytes
    EXPECT_EQ(s->vtbl->Tell(s), 0) << c.path;
    s->vtbl->Release(s);
  }
}

TEST_F(SoundFilesTest, LoadSoundFileSnapsTheRateWithAMessage) {
  // Must exist before the load, so that the message is captured.
  HostOutputRecorder output;
  const std::string path = Fixture("tone16_16k.wav");
  WaveData* w = LoadSoundFile(host(), path.c_str());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->rate, 22050);
  // The byte rate is scaled with the rate: 32000 * 22050 / 16000 = 44100, which is 2 bytes for
  // each sample at 22050.
  EXPECT_EQ(w->bytesPerSecond, 32000 * 22050 / 16000);
  EXPECT_EQ(w->dataSize, 3200);
  EXPECT_EQ(output.Text(), "Sound " + path + " sample rate converted from 16000/sec to 22050/sec\n");
  Free(w);
  struct Case {
    const char* file;
    INT32 rate;
  } cases[] = {
      {"tone8_mono.aiff", 11025},  {"tone16_stereo.wav", 22050}, {"mpeg25_l3_8k_mono.mp3", 8000},
      {"mpeg1_l2_44k.mp2", 44100}, {"video_pcm.avi", 22050},
  };
  // Drops the first message, so the empty text expected after the loop shows that files already at
  // 8000, 11025, 22050 or 44100 load silently.
  output.Clear();
  for (const Case& c : cases) {
    w = LoadSoundFile(host(), Fixture(c.file).c_str());
    ASSERT_NE(w, nullptr) << c.file;
    EXPECT_EQ(w->rate, c.rate) << c.file;
    Free(w);
  }
  EXPECT_EQ(output.Text(), "");
  // Rates in each band snap to its rate.
  for (auto [rate, snapped] : {std::pair{9999u, 8000},
                               {10000u, 11025},
                               {14999u, 11025},
                               {15000u, 22050},
                               {32999u, 22050},
                               {33000u, 44100},
                               {96000u, 44100},
                               {1u, 8000}}) {
    // The bands change at 10000, 15000 and 33000, and the rates tried lie on both sides of each
    // limit. With 8-bit mono the byte rate equals the sample rate, which keeps the check below
    // simple.
    const std::string p =
        Write("rate.wav", Wav({ChunkLe("fmt ", Fmt(1, 1, rate, 8)), ChunkLe("data", Ramp(8))}));
    w = LoadSoundFile(host(), p.c_str());
    ASSERT_NE(w, nullptr) << rate;
    EXPECT_EQ(w->rate, snapped) << rate;
    // The product needs 64 bits: 96000 * 44100 is 4233600000, past the signed 32-bit range.
    // Dividing by the rate leaves 44100.
    EXPECT_EQ(w->bytesPerSecond, static_cast<INT32>(uint64_t{rate} * snapped / rate)) << rate;
    Free(w);
  }
  // The ramp has no known file header, and its one 0xFF byte, at index 73, is followed by 0x06,
  // which cannot continue an MPEG frame sync.
  EXPECT_EQ(LoadSoundFile(host(), Write("junk.bin", Ramp(100)).c_str()), nullptr);
}

}  // namespace
