// The sound item: its build by the file's kind from sox's, lame's and the
// sound fixtures' files (a voice at 8000 Hz, music otherwise, a type set
// beforehand kept, a MIDI song, a file of no sound kind and a WAV whose data
// cannot be read), its kind from the extension, the compression of saved
// data (the MP3 twin behind its 40-byte record, the codec by type) with an
// MP3 file too large for a block refused before anything is allocated, the
// collected copy with its MP3 twin, and the volumes the sound object takes.
#include "builder/blSound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "builder/BuilderItemFixture.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/sound/CodecServices.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundDevice.h"
#include "support/FaultInjector.h"
#include "support/HostOutputRecorder.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSoundMedia = fs::path(__FILE__).parent_path() / "../data/revuriz/project/media";

std::string SoundBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void ReleaseData(WaveData* data) {
  Pool* pool = PoolOf(data);
  pool->vtbl->ReleaseBlock(pool, data);
}

class SoundItemTest : public BuilderItemFixture {
 protected:
  // A media file copied into the project folder under name; its K: path.
  std::string Media(const std::string& file, const std::string& name) {
    Put("proj/" + name, SoundBytes(kSoundMedia / file));
    return "K:\\proj\\" + name;
  }
  blSound* Sound(const std::string& path, INT32 audioType = batUnknown) {
    auto* item = static_cast<blSound*>(NewBuilderItem(blSoundClass(), PoolOf(doc_), "Noise", package_));
    item->audioType = audioType;
    item->Ops()->SetFilename(item, path.c_str());
    return item;
  }
  static ::Sound* Built(blSound* item) { return static_cast<::Sound*>(item->BlOps()->Build(item)); }
};

TEST_F(SoundItemTest, ANewItemPlaysAtFullVolumeAndCollectsIntoSounds) {
  blSound* item = Sound("");
  EXPECT_EQ(item->leftVolume, 1.0f);
  EXPECT_EQ(item->rightVolume, 1.0f);
  EXPECT_EQ(item->audioType, batUnknown);
  EXPECT_STREQ(item->BlOps()->GetFolderName(item), "Sounds");
  EXPECT_STREQ(item->BlOps()->GetFileExtension(item), "");
}

// Each file its build: the kind of data, the type from the rate, and the
// unit named after the item.
TEST_F(SoundItemTest, TheFilesKindDecidesTheBuildAndTheRateTheType) {
  struct Case {
    const char* file;
    const char* name;  // in the project folder
    INT32 typeBefore;
    bool builds;
    INT32 soundType;  // of the engine sound
    INT32 typeAfter;
  };
  const Case cases[] = {
      {"voice8k.wav", "voice.wav", batUnknown, true, sndTypeWave, batVoice},
      {"music22k.wav", "music.wav", batUnknown, true, sndTypeWave, batMusic},
      {"voice8k.aif", "voice.aif", batUnknown, true, sndTypeWave, batVoice},
      {"music22k.aif", "music.aif", batUnknown, true, sndTypeWave, batMusic},
      {"voice8k.wav", "set.wav", batMusic, true, sndTypeWave, batMusic},      // a set type stays
      {"voice8k.wav", "named.avi", batUnknown, true, sndTypeWave, batVoice},  // the contents count
      {"song.mp3", "song.mp3", batUnknown, true, sndTypeWave, batMusic},
      {"tune.mid", "tune.mid", batUnknown, true, sndTypeMidi, batUnknown},
      {"picture.bmp", "picture.wav", batUnknown, false, 0, batUnknown},
      {"cube.mdl", "cube.mid", batUnknown, false, 0, batUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    blSound* item = Sound(Media(c.file, c.name), c.typeBefore);
    ::Sound* sound = Built(item);
    ASSERT_EQ(sound != nullptr, c.builds);
    EXPECT_EQ(item->audioType, c.typeAfter);
    if (!sound) {
      EXPECT_EQ(item->itsId, 0u);
      continue;
    }
    EXPECT_EQ(sound->soundType, c.soundType);
    EXPECT_NE(sound->hSound.get(), nullptr);
    EXPECT_EQ(item->itsId, sound->id);
    auto* unit = static_cast<frObject*>(sound->GetAuObj());
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(Name(unit), "Noise");
    EXPECT_EQ(File(unit), "K:\\proj\\" + std::string(c.name));
  }
}

TEST_F(SoundItemTest, AWaveWhoseDataCannotBeReadBuildsNothingAndSaysSo) {
  // A RIFF WAVE header whose format chunk is cut short.
  Put("proj/broken.wav", std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0", 22));
  HostOutputRecorder output;
  blSound* item = Sound("K:\\proj\\broken.wav");
  EXPECT_EQ(Built(item), nullptr);
  EXPECT_NE(output.Text().find("Cannot read sound file K:\\proj\\broken.wav"), std::string::npos)
      << output.Text();
}

TEST_F(SoundItemTest, TheKindComesFromTheExtensionAndANewFileAsksAgain) {
  const struct {
    const char* name;
    INT32 kind;
  } cases[] = {{"a.WAV", blSoundSampled}, {"a.aif", blSoundSampled}, {"a.avi", blSoundSampled},
               {"a.mp3", blSoundSampled}, {"a.mid", blSoundMidi},    {"a.txt", blSoundUnknown}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put(std::string("proj/") + c.name, "x");
    blSound* item = Sound(std::string("K:\\proj\\") + c.name);
    EXPECT_EQ(item->SoundOps()->GetType(item), c.kind);
  }
  Put("proj/b.mid", "x");
  Put("proj/b.wav", "x");
  blSound* item = Sound("K:\\proj\\b.mid");
  EXPECT_EQ(item->SoundOps()->GetType(item), blSoundMidi);
  item->Ops()->SetFilename(item, "K:\\proj\\b.wav");
  EXPECT_EQ(item->soundKind, blSoundUnknown);
  EXPECT_EQ(item->SoundOps()->GetType(item), blSoundSampled);
}

// The MP3 twin of a sound travels as it is: its bytes behind the record the
// sound service builds for MPEG audio.
TEST_F(SoundItemTest, AnMp3TwinIsCompressedDataBehindItsRecord) {
  blSound* item = Sound(Media("music22k.wav", "tune.wav"));
  ::Sound* sound = Built(item);
  ASSERT_NE(sound, nullptr);
  auto* pcm = static_cast<WaveData*>(sound->hSound.get());
  const std::string mp3 = SoundBytes(kSoundMedia / "song.mp3");
  Media("song.mp3", "tune.mp3");

  WaveData* packed = item->SoundOps()->Compress(item, pcm, TRUE);
  ASSERT_NE(packed, nullptr);
  // The codec's own reading of the file, and what lame was told to make
  // (make_media.sh: 44100 Hz, joint stereo, 320 kbit/s).
  mp3Codec* codec = host_->GetMP3();
  ASSERT_NE(codec, nullptr);
  MpegStreamInfo info{};
  ASSERT_EQ(codec->Mp3Ops()->GetStreamInfo(codec, reinterpret_cast<const UINT8*>(mp3.data()),
                                           static_cast<INT32>(mp3.size()), &info),
            1);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.rate, 44100);
  EXPECT_EQ(info.bitRate, 320000);
  const INT32 length = static_cast<INT32>(mp3.size());
  // headerSize, dataSize, loopStart, loopEnd, codec, channels, bits, rate, blockAlign, bytesPerSecond
  const INT32 expected[10] = {
      40, length, 0, length, 3, info.channels, 16, info.rate, info.maxFrameSize, info.bitRate / 8};
  INT32 words[10];
  std::memcpy(words, packed, sizeof words);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(words[i], expected[i]) << "word " << i;
  EXPECT_EQ(words[9], 40000);
  EXPECT_EQ(BlockHeader(packed)->tag, FourCC("WavD"));
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(packed) + 40, mp3.data(), mp3.size()), 0);
  ReleaseData(packed);

  // Without MP3 asked for, a WAV item's data goes through the codec of its
  // type: music as ADPCM, a voice as GSM, an unknown type by its rate.
  const struct {
    INT32 type;
    INT32 codec;
  } byType[] = {{batMusic, wcADPCM}, {batVoice, wcGSM}, {batUnknown, wcADPCM}};
  for (const auto& c : byType) {
    item->audioType = c.type;
    WaveData* encoded = item->SoundOps()->Compress(item, pcm, FALSE);
    ASSERT_NE(encoded, nullptr);
    EXPECT_EQ(encoded->codec, c.codec);
    ReleaseData(encoded);
  }
}

// An MP3 twin larger than a block can hold (its length past the heap's
// largest block, or past 32 bits) is refused with the message before its
// block is asked for; nothing is read of it. A twin that holds no MPEG audio
// is refused the same way, once its bytes were read into a block.
TEST_F(SoundItemTest, AnMp3TooLargeForABlockIsRefusedBeforeAllocating) {
  blSound* item = Sound(Media("voice8k.wav", "big.wav"));
  ::Sound* sound = Built(item);
  ASSERT_NE(sound, nullptr);
  auto* pcm = static_cast<WaveData*>(sound->hSound.get());
  // The memory requests of a refusal: the stream's, and the block's when
  // the file was read.
  auto refusalRequests = [&] {
    HostOutputRecorder output;
    FaultInjector requests;
    requests.Arm(0);
    EXPECT_EQ(item->SoundOps()->Compress(item, pcm, TRUE), nullptr);
    const int64_t count = requests.Requests();
    requests.Disarm();
    EXPECT_EQ(output.Text(), "Cannot read MP3 file K:\\proj\\big.mp3\n");
    return count;
  };
  Put("proj/big.mp3", std::string(70000, 'x'));
  const int64_t readWhole = refusalRequests();
  const std::uintmax_t sizes[] = {mmMaxBlockSize - 39u, 0x7FFFFFFFu, 0xC0000000u};
  for (std::uintmax_t size : sizes) {
    SCOPED_TRACE(size);
    // A sparse file: its length is what counts.
    fs::resize_file(dir_ / "proj" / "big.mp3", size);
    EXPECT_EQ(refusalRequests(), readWhole - 1) << "the block is never asked for";
  }
}

TEST_F(SoundItemTest, CollectingCopiesTheFileAndItsMp3Twin) {
  blSound* item = Sound(Media("voice8k.wav", "talk.wav"));
  Media("song.mp3", "talk.mp3");
  EXPECT_TRUE(item->BlOps()->SaveSourceFile(item, "K:\\out", 0));  // not collecting: nothing
  EXPECT_FALSE(Exists("out"));
  EXPECT_TRUE(item->BlOps()->SaveSourceFile(item, "K:\\out", blSaveCollect));
  EXPECT_EQ(Get("out/Sounds/talk.wav"), SoundBytes(kSoundMedia / "voice8k.wav"));
  EXPECT_EQ(Get("out/Sounds/talk.mp3"), SoundBytes(kSoundMedia / "song.mp3"));
  EXPECT_EQ(File(item), "K:\\out\\Sounds\\talk.wav");
}

// The sound object follows its item's volumes when it is saved.
TEST_F(SoundItemTest, TheSoundTakesItsItemsVolumes) {
  blSound* item = Sound(Media("voice8k.wav", "quiet.wav"));
  ::Sound* sound = Built(item);
  ASSERT_NE(sound, nullptr);
  item->leftVolume = 0.25f;
  item->rightVolume = 0.75f;
  host_->project = doc_;
  ::Sound::UpdateVolume(sound);
  host_->project = nullptr;
  EXPECT_EQ(sound->leftVolume, 0.25f);
  EXPECT_EQ(sound->rightVolume, 0.75f);
}

}  // namespace
