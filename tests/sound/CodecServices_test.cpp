// The audio codec services: the shared block runs and sizes, IMA ADPCM
// (block layout, the step table, against ffmpeg's IMA decoder), GSM 06.10
// (against libgsm used directly, the channel sum), and MPEG audio (the
// stream scan, tag removal, and decoding against libmpg123 used directly,
// fed whole or refilled in pieces).
#include "core/sound/CodecServices.h"

#include <gsm.h>
#include <gtest/gtest.h>
#include <mpg123.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "SoundFixtures.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spInstance.h"
#include "core/sound/Phoneme.h"
#include "platform/MpegAudio.h"
#include "support/LowVector.h"
#include "support/TestHost.h"

// offsetof on the derived engine structures: GCC lays them out as plain structures.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

static_assert(offsetof(codecSvcMethods, Begin) == 18 * 8);
// Method slots are 8-byte pointers, so an offset divided by 8 is the slot's number. The shared
// table ends its checked part at slot 30, and the GSM and MP3 tables both put methods of their own
// in slots 31 and 32, so a slot number there means something only for the right codec.
static_assert(offsetof(codecSvcMethods, DecodeBlockStereo) == 30 * 8);
static_assert(offsetof(gsmCodecMethods, EncodeBlockParams) == 31 * 8);
static_assert(offsetof(gsmCodecMethods, UnpackFrame) == 32 * 8);
static_assert(offsetof(mp3CodecMethods, GetStreamInfo) == 31 * 8);
static_assert(offsetof(mp3CodecMethods, SkipTags) == 32 * 8);
static_assert(offsetof(codecSvc, samplesPerBlock) == 12);
// The record is checked in 4-byte fields: refill is field 12, at byte 48, and state field 14, at
// byte 56. Its pointers fit such fields only for low addresses, which is why the tests keep their
// buffers in LowVector.
static_assert(offsetof(CodecRec, refill) == 12 * 4);
static_assert(offsetof(CodecRec, state) == 14 * 4);
static_assert(offsetof(MpegStreamInfo, sampleCount) == 6 * 4);

namespace {

// A fixture in low memory: engine records point into it.
LowVector<UINT8> LowFixture(const std::string& name) { return SoundFixtureBytes<LowVector<UINT8>>(name); }

// Holds one service of each codec for a test. The tests call them through their method tables and
// keep all state of a run in a CodecRec, in the order Begin, Decode or Encode, End.
class CodecTest : public ::testing::Test {
 protected:
  // The create functions hand back an untyped pointer, so each cast has to match the function
  // called just before it.
  CodecTest() {
    void* svc = nullptr;
    CreateAdpcmCodec(host_.host(), &svc);
    adpcm_ = static_cast<adpcmCodec*>(svc);
    CreateGsmCodec(host_.host(), &svc);
    gsm_ = static_cast<gsmCodec*>(svc);
    CreateMp3Codec(host_.host(), &svc);
    mp3_ = static_cast<mp3Codec*>(svc);
  }
  // This body runs before the members are destroyed, so the services are released while host_
  // still exists.
  ~CodecTest() override {
    adpcm_->vtbl->Release(adpcm_);
    gsm_->vtbl->Release(gsm_);
    mp3_->vtbl->Release(mp3_);
  }

  // Decodes whole blocks of `in` with a record of the given channels;
  // capacity: the room less one decoded block, as callers pass it.
  LowVector<INT16> DecodeAll(codecSvc* codec, const LowVector<UINT8>& in, INT32 channels) {
    CodecRec rec{};
    rec.channels = channels;
    rec.bits = 16;
    rec.rate = 8000;
    // The block size goes in before Begin and GetDecodedSize, because without one a record has no
    // decoded size.
    rec.blockSize = codec->Ops()->GetBlockSize(codec, &rec);
    EXPECT_EQ(codec->Ops()->Begin(codec, &rec), 0);
    // A size in bytes, halved on the next line to count 16-bit samples.
    const INT32 room = codec->Ops()->GetDecodedSize(codec, &rec, static_cast<INT32>(in.size()));
    LowVector<INT16> out(static_cast<size_t>(room) / 2);
    rec.source = const_cast<UINT8*>(in.data());
    rec.sourceLength = static_cast<INT32>(in.size());
    rec.destination = reinterpret_cast<UINT8*>(out.data());
    rec.capacity = room;
    codec->Ops()->Decode(codec, &rec);
    // Holds when the input is made of whole blocks; a tail shorter than a block would need its own
    // expectation.
    EXPECT_EQ(rec.produced, room);
    codec->Ops()->End(codec, &rec);
    // End has to clear the state as well as free it, so the record keeps no stale pointer.
    EXPECT_EQ(rec.state.get(), nullptr);
    return out;
  }

  TestHost host_;
  adpcmCodec* adpcm_;
  gsmCodec* gsm_;
  mp3Codec* mp3_;
};

// Copies the samples in the machine's byte order, low byte first, which is how the tests put them
// together again.
LowVector<UINT8> Pcm16(const LowVector<INT16>& samples) {
  LowVector<UINT8> bytes(samples.size() * 2);
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

// Interleaved sine samples. Channel 0 turns by 0.05 a frame and channel 1 by 0.08, so the channels
// differ and a swap would show. The amplitude has to stay within 16 bits.
LowVector<INT16> Tone(INT32 frames, INT32 channels, double amplitude) {
  LowVector<INT16> s;
  for (INT32 i = 0; i < frames; ++i)
    for (INT32 c = 0; c < channels; ++c)
      s.push_back(static_cast<INT16>(amplitude * std::sin(i * (0.05 + 0.03 * c))));
  return s;
}

// --- Base and ADPCM ------------------------------------------------------------

TEST_F(CodecTest, ServicesCarryTheirBlockSizesAndTables) {
  EXPECT_EQ(adpcm_->samplesPerBlock, 256);
  EXPECT_EQ(gsm_->samplesPerBlock, 160);
  EXPECT_EQ(mp3_->samplesPerBlock, 1152);
  CodecRec rec{};
  rec.channels = 2;
  // Only the MP3 codec takes the block size from the record. ADPCM works it out from the channels,
  // 2 * 132 = 264, and GSM frames are 33 bytes whatever the record says.
  rec.blockSize = 418;
  EXPECT_EQ(adpcm_->Ops()->GetBlockSize(adpcm_, &rec), 264);
  EXPECT_EQ(gsm_->Ops()->GetBlockSize(gsm_, &rec), 33);
  EXPECT_EQ(mp3_->Ops()->GetBlockSize(mp3_, &rec), 418);
  // A record without a block size (a hostile header) has no decoded size.
  rec.blockSize = 0;
  rec.bits = 16;
  EXPECT_EQ(mp3_->Ops()->GetDecodedSize(mp3_, &rec, 100000), 0);
  rec.channels = 1;
  // About 16.3 million blocks of 132 bytes would decode to 512 bytes each, some 8.3 billion in
  // all, far past 32 bits.
  EXPECT_EQ(adpcm_->Ops()->GetDecodedSize(adpcm_, &rec, 0x7FFFFFFF), 0x7FFFFFFF);  // held, not wrapped
  // Channel counts and sample sizes the coders do not take have no sizes.
  for (auto [channels, bits] : {std::pair{0x40000000, 16}, {0, 16}, {-1, 16}, {1, 0x7FFFFFFF}, {2, 12}}) {
    rec.channels = channels;
    rec.bits = bits;
    // Set back from 0, so that a size of 0 below comes from the channels or the bits and not from
    // a missing block size.
    rec.blockSize = 418;
    EXPECT_EQ(adpcm_->Ops()->GetDecodedSize(adpcm_, &rec, 100000), 0) << channels << " " << bits;
    EXPECT_EQ(mp3_->Ops()->GetDecodedSize(mp3_, &rec, 100000), 0) << channels << " " << bits;
    EXPECT_EQ(gsm_->Ops()->GetEncodedSize(gsm_, &rec, 100000), 0) << channels << " " << bits;
  }
  rec.channels = 3;
  EXPECT_EQ(adpcm_->Ops()->GetBlockSize(adpcm_, &rec), 0);
}

// Entries 84 and 85 are 22358 and 24633, where the common IMA table has 22385 and 24623. A table
// copied from elsewhere would therefore fail here and change the decoded sound.
TEST_F(CodecTest, AdpcmStepTableIsTheSystemsOwn) {
  EXPECT_EQ(kAdpcmStepTable[0], 7);
  EXPECT_EQ(kAdpcmStepTable[9], 17);
  EXPECT_EQ(kAdpcmStepTable[83], 20350);
  EXPECT_EQ(kAdpcmStepTable[84], 22358);
  EXPECT_EQ(kAdpcmStepTable[85], 24633);
  EXPECT_EQ(kAdpcmStepTable[86], 27086);
  EXPECT_EQ(kAdpcmStepTable[88], 32767);
  // A rising table keeps a higher index meaning a larger step; the strict comparison also catches
  // a doubled entry.
  for (INT32 i = 1; i < 89; ++i) EXPECT_LT(kAdpcmStepTable[i - 1], kAdpcmStepTable[i]) << i;
}

TEST_F(CodecTest, AdpcmEncodesWholeBlocksOnly) {
  // 300 samples make 600 bytes: one block of 256 samples, 512 bytes, and 44 samples left over.
  const LowVector<UINT8> pcm = Pcm16(Tone(300, 1, 8000));
  CodecRec rec{};
  rec.channels = 1;
  rec.bits = 16;
  rec.rate = 22050;
  rec.blockSize = 132;
  ASSERT_EQ(adpcm_->Ops()->Begin(adpcm_, &rec), 0);
  // Bits per second from the block: 132 bytes hold 256 samples, so 22050 Hz gives 90956, rounded
  // down.
  EXPECT_EQ(rec.bitRate, 132 * 22050 * 8 / 256);
  EXPECT_EQ(adpcm_->Ops()->GetEncodedSize(adpcm_, &rec, 600), 132);
  // The filler shows a write past the block. A mono block is 4 header bytes and 128 bytes of 4-bit
  // codes, 132 in all.
  LowVector<UINT8> out(200, 0xEE);
  rec.source = const_cast<UINT8*>(pcm.data());
  rec.sourceLength = 600;
  rec.destination = out.data();
  adpcm_->Ops()->Encode(adpcm_, &rec);
  EXPECT_EQ(rec.produced, 132);
  EXPECT_EQ(rec.consumed, 512);  // the last 44 samples are dropped
  EXPECT_EQ(out[132], 0xEE);
  EXPECT_EQ(out[0] | out[1] << 8, 0);  // the first block starts from the state Begin set
  EXPECT_EQ(out[2], 0);
  adpcm_->Ops()->End(adpcm_, &rec);
}

TEST_F(CodecTest, AdpcmDecodesFromTheHeaderWithoutOutputtingIt) {
  // A block of zeros with a hand-made header: bytes 0 and 1 hold the starting sample, low byte
  // first, and byte 2 the step index, here 0.
  LowVector<UINT8> block(132, 0);
  block[0] = 1000 & 0xFF;
  block[1] = 1000 >> 8;
  block[4] = 0x70;  // code 7 (step 7: 0 + 7 + 3 + 1), then code 0 (index 8, step 16: 2)
  const LowVector<INT16> out = DecodeAll(adpcm_, block, 1);
  ASSERT_EQ(out.size(), 256u);
  // The header's 1000 is only the starting state. The high nibble comes first: code 7 adds 11 to
  // give 1011 and moves the index from 0 to 8, then code 0 adds 16 / 8 = 2 to give 1013.
  EXPECT_EQ(out[0], 1011);
  EXPECT_EQ(out[1], 1013);
  // A step index past the table is held to its last entry.
  LowVector<UINT8> high = block, last = block;
  // The index comes straight from the data, so 200 has to be held to 88, the last of the 89
  // entries, before the table is read.
  high[2] = 200;
  last[2] = 88;
  EXPECT_EQ(DecodeAll(adpcm_, high, 1), DecodeAll(adpcm_, last, 1));
}

TEST_F(CodecTest, AdpcmStereoBlockHoldsBothHeadersThenPairedCodes) {
  // Two headers of 4 bytes, left then right, and 256 bytes of codes. Each byte holds one code of
  // either channel, the left one in the high nibble, so a block gives 256 frames or 512 samples.
  LowVector<UINT8> block(264, 0);
  const INT16 left = 100, right = -100;
  std::memcpy(&block[0], &left, 2);
  std::memcpy(&block[4], &right, 2);
  // Code 15 is code 7 with the sign bit set, so both channels move by 11 from their own start: 100
  // to 111 and -100 to -111.
  block[8] = 0x7F;  // left code 7 (+11), right code 15 (-11)
  const LowVector<INT16> out = DecodeAll(adpcm_, block, 2);
  ASSERT_EQ(out.size(), 512u);
  EXPECT_EQ(out[0], 111);
  EXPECT_EQ(out[1], -111);
  // The encoder writes the same layout: each channel's state, then codes.
  const LowVector<UINT8> pcm = Pcm16(Tone(512, 2, 12000));
  CodecRec rec{};
  rec.channels = 2;
  rec.bits = 16;
  ASSERT_EQ(adpcm_->Ops()->Begin(adpcm_, &rec), 0);
  // 512 stereo frames are two blocks of 264 bytes.
  LowVector<UINT8> encoded(528);
  rec.source = const_cast<UINT8*>(pcm.data());
  rec.sourceLength = static_cast<INT32>(pcm.size());
  rec.destination = encoded.data();
  adpcm_->Ops()->Encode(adpcm_, &rec);
  adpcm_->Ops()->End(adpcm_, &rec);
  ASSERT_EQ(rec.produced, 528);
  const LowVector<INT16> decoded = DecodeAll(adpcm_, encoded, 2);
  double error = 0, signal = 0;
  for (size_t i = 0; i < decoded.size(); ++i) {
    // Puts the original sample together from its two bytes, so that the error is measured against
    // the encoder's input.
    const double s = static_cast<INT16>(pcm[2 * i] | pcm[2 * i + 1] << 8);
    error += (decoded[i] - s) * (decoded[i] - s);
    signal += s * s;
  }
  // The coding loses detail, so the samples are not compared one by one; 20 dB means the signal
  // has over 100 times the power of the error.
  EXPECT_GT(10 * std::log10(signal / error), 20.0);
  // The second block's headers hold the state the first block ended with.
  const LowVector<INT16> firstBlock(decoded.begin(), decoded.begin() + 512);
  // Samples 510 and 511 are the last left and right values decoded from the first block. The
  // encoder has to carry on from what a decoder will have rebuilt, not from the input, or the two
  // would drift apart at the block's edge.
  EXPECT_EQ(static_cast<INT16>(encoded[264] | encoded[265] << 8), firstBlock[510]);
  EXPECT_EQ(static_cast<INT16>(encoded[268] | encoded[269] << 8), firstBlock[511]);
}

TEST_F(CodecTest, AdpcmEncoderKeepsItsStateAcrossCalls) {
  const LowVector<UINT8> pcm8 = [] {
    LowVector<UINT8> b;
    for (INT32 i = 0; i < 1024; ++i) b.push_back(static_cast<UINT8>(128 + 100 * std::sin(i * 0.07)));
    return b;
  }();
  // Only the length is set for each piece: Encode itself moves the record's source and destination
  // forward. The pieces are multiples of 256 samples, since a partial block would be dropped.
  auto encode = [&](std::initializer_list<INT32> pieces) {
    CodecRec rec{};
    rec.channels = 1;
    rec.bits = 8;
    EXPECT_EQ(adpcm_->Ops()->Begin(adpcm_, &rec), 0);
    LowVector<UINT8> out(4 * 132);
    rec.source = const_cast<UINT8*>(pcm8.data());
    rec.destination = out.data();
    for (INT32 n : pieces) {
      rec.sourceLength = n;
      adpcm_->Ops()->Encode(adpcm_, &rec);
    }
    adpcm_->Ops()->End(adpcm_, &rec);
    return out;
  };
  const LowVector<UINT8> whole = encode({1024});
  // Equal bytes mean that the predictor and step index live in the record's state between calls;
  // starting afresh for a piece would change its header and codes.
  EXPECT_EQ(encode({256, 512, 256}), whole);
  // 8-bit samples are coded as (byte - 128) * 256.
  const LowVector<INT16> decoded = DecodeAll(adpcm_, whole, 1);
  // These samples lie in the second block, after the encoder has had time to climb from its zero
  // start to the signal. The tolerance allows for the loss of 4-bit coding.
  for (size_t i = 300; i < 310; ++i) EXPECT_NEAR(decoded[i], (pcm8[i] - 128) * 256, 1200) << i;
}

TEST_F(CodecTest, AdpcmDecodeEqualsFfmpegsImaDecoder) {
  const LowVector<UINT8> blocks(std::begin(kAdpcmReferenceBlocks), std::end(kAdpcmReferenceBlocks));
  const LowVector<INT16> ours = DecodeAll(adpcm_, blocks, 1);
  // The lengths are checked first, because the loop indexes the reference table by our size.
  ASSERT_EQ(ours.size(), std::size(kAdpcmReferenceSamples));
  for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], kAdpcmReferenceSamples[i]) << i;
}

TEST_F(CodecTest, DecodeMayPassTheCapacityByOneBlock) {
  LowVector<UINT8> blocks(3 * 132, 0);
  // Room for all three blocks, so the block decoded beyond the capacity of 100 still lands inside
  // the buffer.
  LowVector<UINT8> out(3 * 512, 0);
  CodecRec rec{};
  rec.channels = 1;
  rec.bits = 16;
  ASSERT_EQ(adpcm_->Ops()->Begin(adpcm_, &rec), 0);
  rec.source = blocks.data();
  rec.sourceLength = static_cast<INT32>(blocks.size());
  rec.destination = out.data();
  rec.capacity = 100;  // less than a block: one block is still decoded
  adpcm_->Ops()->Decode(adpcm_, &rec);
  EXPECT_EQ(rec.produced, 512);
  EXPECT_EQ(rec.consumed, 132);
  // The capacity goes down to -412 after one block of 512 bytes, and that ends the loop. A caller
  // therefore has to pass its room less one block, or keep a block spare behind it.
  EXPECT_EQ(rec.capacity, 100 - 512);
  adpcm_->Ops()->End(adpcm_, &rec);
}

// --- GSM ---------------------------------------------------------------------------

LowVector<UINT8> LibgsmEncode(const LowVector<INT16>& samples) {
  // A new coder for each call, because GSM state runs on from frame to frame: the results match
  // only if the service also starts afresh at Begin.
  gsm coder = gsm_create();
  LowVector<UINT8> out;
  // Takes whole frames of 160 samples; a shorter tail is dropped.
  for (size_t i = 0; i + 160 <= samples.size(); i += 160) {
    gsm_frame frame;
    gsm_encode(coder, const_cast<gsm_signal*>(&samples[i]), frame);
    out.insert(out.end(), frame, frame + 33);
  }
  gsm_destroy(coder);
  return out;
}

TEST_F(CodecTest, GsmFramesEqualLibgsms) {
  // Three frames: 480 samples, 960 bytes of sound, 3 * 33 = 99 bytes coded.
  const LowVector<INT16> speech = Tone(480, 1, 9000);
  const LowVector<UINT8> pcm = Pcm16(speech);
  CodecRec rec{};
  rec.channels = 1;
  rec.bits = 16;
  rec.rate = 8000;
  ASSERT_EQ(gsm_->Ops()->Begin(gsm_, &rec), 0);
  // 33 bytes are 264 bits for 160 samples, which at 8000 Hz makes 13200 bits a second.
  EXPECT_EQ(rec.bitRate, 13200);
  EXPECT_EQ(gsm_->Ops()->GetEncodedSize(gsm_, &rec, 960), 99);
  LowVector<UINT8> out(99);
  rec.source = const_cast<UINT8*>(pcm.data());
  rec.sourceLength = 960;
  rec.destination = out.data();
  gsm_->Ops()->Encode(gsm_, &rec);
  gsm_->Ops()->End(gsm_, &rec);
  EXPECT_EQ(rec.produced, 99);
  EXPECT_EQ(out, LibgsmEncode(speech));
  // Decoding equals gsm_decode of the same frames; a refused frame is silence.
  LowVector<UINT8> frames = out;
  frames[33] = 0x00;  // the second frame loses its 0xD signature
  const LowVector<INT16> decoded = DecodeAll(gsm_, frames, 1);
  gsm coder = gsm_create();
  for (INT32 f = 0; f < 3; ++f) {
    gsm_signal expect[160] = {};
    // The reference coder does not see the second frame at all. The third frame matches only if
    // the service's decoder state is likewise left untouched by the refused one.
    if (f != 1) {
      ASSERT_EQ(gsm_decode(coder, &frames[33 * f], expect), 0);
    }
    for (INT32 i = 0; i < 160; ++i) ASSERT_EQ(decoded[160 * f + i], f == 1 ? 0 : expect[i]) << f << " " << i;
  }
  gsm_destroy(coder);
}

TEST_F(CodecTest, GsmStereoCodesTheClampedSumOfItsChannels) {
  struct Case {
    INT32 bits;
    INT32 left, right;  // sample values as stored
    // The channels are added, not averaged: 1000 and -3000 give -2000. Bytes are first centred on
    // 128, so 100 and 140 give (-28 + 12) * 256 = -4096.
    INT16 coded;        // the mono sample the coder sees
  } cases[] = {
      {16, 30000, 30000, 32767},
      {16, -30000, -30000, -32768},
      {16, 1000, -3000, -2000},
      {8, 200, 200, 32767},  // (72 + 72) * 256 held to 16 bits
      {8, 100, 140, (100 - 128 + 140 - 128) * 256},
  };
  for (const Case& c : cases) {
    LowVector<UINT8> pcm;
    for (INT32 i = 0; i < 160; ++i) {
      for (INT32 v : {c.left, c.right}) {
        if (c.bits == 8) {
          pcm.push_back(static_cast<UINT8>(v));
        } else {
          // 16-bit samples are stored low byte first, left channel before right.
          pcm.push_back(static_cast<UINT8>(v & 0xFF));
          pcm.push_back(static_cast<UINT8>((v >> 8) & 0xFF));
        }
      }
    }
    CodecRec rec{};
    rec.channels = 2;
    rec.bits = c.bits;
    ASSERT_EQ(gsm_->Ops()->Begin(gsm_, &rec), 0);
    rec.source = pcm.data();
    gsmFrame params;
    // Codes one frame from the record's source and moves consumed on by 640 bytes for 16-bit
    // stereo or 320 for 8-bit. The source length is left at 0 here, so the caller has to see to it
    // that a whole frame is there.
    EXPECT_EQ(gsm_->GsmOps()->EncodeBlockParams(gsm_, &rec, &params), 0);
    EXPECT_EQ(rec.consumed, static_cast<INT32>(pcm.size()));
    gsm_->Ops()->End(gsm_, &rec);
    // The reference is a mono frame holding the expected sum throughout, coded by libgsm from a
    // fresh state.
    const LowVector<UINT8> expect = LibgsmEncode(LowVector<INT16>(160, c.coded));
    gsmFrame expectParams;
    ASSERT_EQ(gsm_->GsmOps()->UnpackFrame(gsm_, expect.data(), &expectParams), 0);
    // Both sides are compared as unpacked parameters, so a failure points to the channel sum or
    // the coder and not to the packing of bits.
    EXPECT_EQ(std::memcmp(&params, &expectParams, sizeof params), 0)
        << c.bits << " " << c.left << " " << c.right;
  }
}

TEST_F(CodecTest, GsmUnpackFrameWantsTheSignature) {
  LowVector<UINT8> frame = LibgsmEncode(Tone(160, 1, 5000));
  gsmFrame params;
  EXPECT_EQ(gsm_->GsmOps()->UnpackFrame(gsm_, frame.data(), &params), 0);
  gsm coder = gsm_create();
  // gsm_explode unpacks the same frame through libgsm, in the order in which the service has to
  // store its fields.
  gsm_signal expect[kGsmFrameParams];
  gsm_explode(coder, frame.data(), expect);
  gsm_destroy(coder);
  EXPECT_EQ(std::memcmp(params.fields, expect, sizeof params), 0);
  // The first byte starts with the 4-bit signature 0xD; with 2 in its place the frame is refused
  // with -1.
  frame[0] = 0x2F;  // no 0xD in the high nibble
  EXPECT_EQ(gsm_->GsmOps()->UnpackFrame(gsm_, frame.data(), &params), -1);
}

// --- MPEG audio: the stream scan and tags --------------------------------------------

LowVector<UINT8> Id3Tag(INT32 bodyBytes) {
  // An ID3 tag: a 10-byte header, then the body. The size is written in four bytes of 7 bits: 1014
  // becomes 0, 0, 7, 0x76, and the whole tag takes 1024 bytes.
  LowVector<UINT8> tag = {'I', 'D', '3', 3, 0, 0};
  for (INT32 shift : {21, 14, 7, 0}) tag.push_back(static_cast<UINT8>((bodyBytes >> shift) & 0x7F));
  // The filler 0x55 looks like neither a frame header nor another tag, so a scan that fails to
  // skip the body finds nothing useful in it.
  tag.resize(10 + static_cast<size_t>(bodyBytes), 0x55);
  return tag;
}

// A frame of silence as far as the scan goes: the header, high byte first, then zeros. frameBytes
// has to be the length that the header implies, or the scan looks for the next header in the wrong
// place.
LowVector<UINT8> Header(UINT32 h, INT32 frameBytes) {
  LowVector<UINT8> f(static_cast<size_t>(frameBytes), 0);
  for (INT32 i = 0; i < 4; ++i) f[i] = static_cast<UINT8>(h >> (24 - 8 * i));
  return f;
}

LowVector<UINT8> Cat(std::initializer_list<LowVector<UINT8>> parts) {
  LowVector<UINT8> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(CodecTest, GetStreamInfoScansFrameHeaders) {
  const LowVector<UINT8> mpeg1 = LowFixture("mpeg1_l3_44k_stereo.mp3");
  // The refused rows show that one bad frame spoils the whole scan: 0xFFFB9400 differs from
  // 0xFFFB9000 only in its sample rate, 48000 instead of 44100 Hz, yet the good frame before it is
  // not reported.
  struct Case {
    const char* what;
    LowVector<UINT8> data;
    // maxFrameSize is the larger, padded length: 144 * 128000 / 44100 is 417, and 418 with the
    // padding byte. A frameCount of 0 in a row that succeeds means that the row does not fix the
    // count.
    INT32 result, bitRate, channels, rate, maxFrameSize, frameCount, sampleCount;
  } cases[] = {
      // A 1024-byte tag, then 128 kbit/s frames of 417 bytes or 418 with padding.
      {"tag then MPEG-1 layer III", Cat({Id3Tag(1014), mpeg1}), 1, 128000, 2, 44100, 418, 12, 12 * 1152},
      {"MPEG-2 22.05 kHz mono", LowFixture("mpeg2_l3_22k_mono.mp3"), 1, 32000, 1, 22050, 105, 0, 0},
      {"MPEG-2.5 8 kHz mono", LowFixture("mpeg25_l3_8k_mono.mp3"), 1, 8000, 1, 8000, 72, 0, 0},
      {"layer II", LowFixture("mpeg1_l2_44k.mp2"), 1, 128000, 2, 44100, 418, 0, 0},
      // Layer I: 384 samples a frame; (12000 * 32 / 44100 + 0) * 4 = 32 bytes.
      {"layer I", Cat({Header(0xFFFE1000, 32), Header(0xFFFE1000, 32)}), 1, 32000, 2, 44100, 32, 2, 768},
      {"single-channel mode", Header(0xFFFB90C0, 417), 1, 128000, 1, 44100, 417, 1, 1152},
      {"a differing header", Cat({Header(0xFFFB9000, 417), Header(0xFFFB9400, 417)}), 0, 0, 0, 0, 0, 0, 0},
      {"a free-format header", Header(0xFFFB0000, 417), 0, 0, 0, 0, 0, 0, 0},
      {"a tag reaching the end", Id3Tag(100), 0, 0, 0, 0, 0, 0, 0},
      {"a header cut short", {0xFF, 0xFB, 0x90}, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    MpegStreamInfo info;
    // The pattern shows which fields the scan writes. reserved has to come back as 0 even when it
    // fails, while the other fields are looked at only on success.
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(mp3_->Mp3Ops()->GetStreamInfo(mp3_, c.data.data(), static_cast<INT32>(c.data.size()), &info),
              c.result)
        << c.what;
    EXPECT_EQ(info.reserved, 0) << c.what;
    if (c.result == 0) continue;
    EXPECT_EQ(info.bitRate, c.bitRate) << c.what;
    EXPECT_EQ(info.channels, c.channels) << c.what;
    EXPECT_EQ(info.rate, c.rate) << c.what;
    EXPECT_EQ(info.maxFrameSize, c.maxFrameSize) << c.what;
    if (c.frameCount) {
      EXPECT_EQ(info.frameCount, c.frameCount) << c.what;
      EXPECT_EQ(info.sampleCount, c.sampleCount) << c.what;
    } else {
      // Without a fixed count, the two fields are checked against each other; these streams have
      // 1152 samples in each frame counted.
      EXPECT_EQ(info.sampleCount, info.frameCount * 1152) << c.what;
    }
  }
}

TEST_F(CodecTest, SkipTagsRemovesTagsInOnePass) {
  const LowVector<UINT8> a(300, 0x11), b(200, 0x22);
  LowVector<UINT8> data = Cat({a, Id3Tag(50), b});
  // The tag takes 60 of the 560 bytes. SkipTags closes the gap in the caller's buffer and returns
  // the new length, so what lies past 500 no longer counts.
  EXPECT_EQ(mp3_->Mp3Ops()->SkipTags(mp3_, data.data(), static_cast<INT32>(data.size())), 500);
  EXPECT_EQ(LowVector<UINT8>(data.begin(), data.begin() + 500), Cat({a, b}));
  // A tag that reaches the end ends the walk before it.
  data = Cat({a, Id3Tag(20), b, Id3Tag(30)});
  EXPECT_EQ(mp3_->Mp3Ops()->SkipTags(mp3_, data.data(), static_cast<INT32>(data.size())), 500);
  // Many tiny tags in a row (each of 10 bytes) leave only the bytes between.
  LowVector<UINT8> many;
  // 200000 bytes of empty tags. Moving the rest of the data down for each tag would copy about 2
  // billion bytes, so each kept byte has to be moved once.
  for (INT32 i = 0; i < 20000; ++i) many.insert(many.end(), {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0});
  many.push_back(0x77);
  EXPECT_EQ(mp3_->Mp3Ops()->SkipTags(mp3_, many.data(), static_cast<INT32>(many.size())), 1);
  EXPECT_EQ(many[0], 0x77);
}

// --- MPEG audio: decoding ------------------------------------------------------------------

// libmpg123 on the whole of data: 16-bit samples at the stream's rate and
// channels, every frame whole (no gapless trimming).
LowVector<INT16> Libmpg123Decode(const LowVector<UINT8>& data) {
  mpg123_init();
  mpg123_handle* h = mpg123_new(nullptr, nullptr);
  mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // All formats are switched off, then only 16-bit output is allowed for each rate, mono or
  // stereo. That leaves the library nothing to convert to but the stream's own rate and channels.
  mpg123_format_none(h);
  const long* rates;
  size_t count;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i)
    mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  mpg123_open_feed(h);
  mpg123_feed(h, data.data(), data.size());
  LowVector<INT16> out;
  for (;;) {
    off_t n;
    unsigned char* audio;
    size_t bytes;
    const int r = mpg123_decode_frame(h, &n, &audio, &bytes);
    // A new format is announced without sound, so the loop goes on to the frame itself. Other
    // answers, the wish for more data included, end it.
    if (r == MPG123_NEW_FORMAT) continue;
    if (r != MPG123_OK) break;
    const auto* s = reinterpret_cast<const INT16*>(audio);
    // The audio buffer belongs to the handle, so its samples are copied before the next call
    // reuses it.
    out.insert(out.end(), s, s + bytes / 2);
  }
  mpg123_delete(h);
  return out;
}

// A streamed source: hands out `piece` bytes at each refill.
struct PieceSource {
  const UINT8* data;
  INT32 size;
  INT32 given;  // bytes handed out so far
  INT32 piece;
  INT32 refills;
};

// The refill callback: points the record at the next piece and returns 1, or returns 0 when the
// data has run out. It counts each call, including the one that finds nothing left.
BOOL RefillPiece(UINT32 refillData, CodecRec* rec) {
  // The record has only 32 bits for this value, so the source struct has to sit at a low address.
  auto* src = reinterpret_cast<PieceSource*>(static_cast<uintptr_t>(refillData));
  ++src->refills;
  if (src->given >= src->size) return 0;
  // The last piece may be shorter: 1000 bytes in pieces of 417 come as 417, 417 and 166.
  const INT32 n = std::min(src->piece, src->size - src->given);
  // The bytes are not copied, so the data has to outlive the decoding.
  rec->source = const_cast<UINT8*>(src->data) + src->given;
  rec->sourceLength = n;
  src->given += n;
  return 1;
}

class Mp3DecodeTest : public CodecTest {
 protected:
  // Decodes data through the service as the MP3 reader drives it (piece 0:
  // the whole source at once), into room for info's sample count.
  LowVector<INT16> Decode(const LowVector<UINT8>& data, INT32 piece, CodecRec* out = nullptr,
                          INT32 capacity = -1) {
    MpegStreamInfo info;
    EXPECT_EQ(mp3_->Mp3Ops()->GetStreamInfo(mp3_, data.data(), static_cast<INT32>(data.size()), &info), 1);
    // Bytes for the whole stream: 2 for each sample, times the channels, times the samples of each
    // channel that the scan counted.
    const INT32 room = capacity >= 0 ? capacity : 2 * info.channels * info.sampleCount;
    // One sample more than the room, kept as a guard and checked after decoding.
    LowVector<INT16> pcm(static_cast<size_t>(room) / 2 + 1, 0x7A7A);
    CodecRec rec{};
    rec.channels = info.channels;
    rec.bits = 16;
    rec.rate = info.rate;
    rec.bitRate = info.bitRate;
    rec.blockSize = info.maxFrameSize;
    // With a limit of -1 the decoder runs to the end of the stream;
    // StreamedDecodeStopsWhileTooLittleIsBuffered uses real margins.
    rec.limit = -1;
    // Allocated once and used again by each call; the next line resets the counters, so no call
    // sees where the last one stopped.
    static PieceSource& src = *platform::LowNew<PieceSource>();  // the record holds its low address
    src = PieceSource{data.data(), static_cast<INT32>(data.size()), 0, piece, 0};
    if (piece > 0) {
      rec.refill = spCallbackRegistry::Register(&RefillPiece);
      rec.refillData = static_cast<UINT32>(reinterpret_cast<uintptr_t>(&src));
      // The first piece is fetched by hand, so the record has bytes before Begin; the decoder asks
      // for the later ones itself.
      RefillPiece(rec.refillData, &rec);
    } else {
      rec.source = const_cast<UINT8*>(data.data());
      rec.sourceLength = static_cast<INT32>(data.size());
    }
    rec.destination = reinterpret_cast<UINT8*>(pcm.data());
    rec.capacity = room;
    EXPECT_EQ(mp3_->Ops()->Begin(mp3_, &rec), 0);
    mp3_->Ops()->Decode(mp3_, &rec);
    mp3_->Ops()->End(mp3_, &rec);
    EXPECT_EQ(pcm[static_cast<size_t>(room) / 2], 0x7A7A);  // nothing past the capacity
    // Cuts off the guard sample and any room not filled, so that the result can be compared as a
    // whole.
    pcm.resize(static_cast<size_t>(rec.produced) / 2);
    // Copied after End, so the caller sees the final counts and a record whose run is over.
    if (out) *out = rec;
    return pcm;
  }
};

TEST_F(Mp3DecodeTest, DecodeEqualsLibmpg123FedWholeOrInPieces) {
  for (const char* name :
       {"mpeg1_l3_44k_stereo.mp3", "mpeg2_l3_22k_mono.mp3", "mpeg25_l3_8k_mono.mp3", "mpeg1_l2_44k.mp2"}) {
    const LowVector<UINT8> data = LowFixture(name);
    const LowVector<INT16> expect = Libmpg123Decode(data);
    // Two empty results would also be equal, so the reference has to hold real sound first.
    ASSERT_GT(expect.size(), 1000u) << name;
    // 0 feeds the whole stream at once; pieces of 1 split each header, 417 falls out of step with
    // padded frames, and 4096 takes in several frames.
    for (INT32 piece : {0, 1, 417, 4096}) {
      CodecRec rec;
      EXPECT_EQ(Decode(data, piece, &rec), expect) << name << " in pieces of " << piece;
      EXPECT_EQ(rec.consumed, static_cast<INT32>(data.size())) << name << " " << piece;
    }
  }
}

// Unlike ADPCM, which may pass its capacity by a block, MP3 cuts inside a frame: 5000 bytes are
// one frame of 4608 and 392 bytes of the next.
TEST_F(Mp3DecodeTest, DecodeStopsAtTheCapacityWithoutWritingPastIt) {
  const LowVector<UINT8> data = LowFixture("mpeg1_l3_44k_stereo.mp3");
  const LowVector<INT16> whole = Libmpg123Decode(data);
  CodecRec rec;
  const LowVector<INT16> cut = Decode(data, 0, &rec, 5000);
  EXPECT_EQ(rec.produced, 5000);
  EXPECT_EQ(rec.capacity, 0);
  EXPECT_EQ(cut, LowVector<INT16>(whole.begin(), whole.begin() + 2500));
}

TEST_F(Mp3DecodeTest, StreamedDecodeStopsWhileTooLittleIsBuffered) {
  const LowVector<UINT8> data = LowFixture("mpeg1_l3_44k_stereo.mp3");
  LowVector<INT16> pcm(20000);
  CodecRec rec{};
  rec.channels = 2;
  rec.bits = 16;
  rec.blockSize = 418;
  rec.refill = spCallbackRegistry::Register(&RefillPiece);
  static PieceSource& src = *platform::LowNew<PieceSource>();
  // A piece size of 0 would hand out nothing; the test gives the record its bytes directly and
  // expects no refill.
  src = PieceSource{data.data(), static_cast<INT32>(data.size()), 0, 0, 0};
  rec.refillData = static_cast<UINT32>(reinterpret_cast<uintptr_t>(&src));
  rec.source = const_cast<UINT8*>(data.data());
  rec.destination = reinterpret_cast<UINT8*>(pcm.data());
  rec.capacity = 40000;
  ASSERT_EQ(mp3_->Ops()->Begin(mp3_, &rec), 0);
  // 835 bytes buffered and a margin of 0: under two blocks, nothing is decoded.
  rec.sourceLength = 835;
  // Two blocks are 2 * 418 = 836 bytes, so 835 with no margin falls short by one.
  rec.limit = 0;
  mp3_->Ops()->Decode(mp3_, &rec);
  EXPECT_EQ(rec.produced, 0);
  EXPECT_EQ(rec.consumed, 0);
  // With a margin of 418, frames are decoded while the bytes buffered and
  // the margin make two blocks: the first frame (the encoder's information
  // frame, no sound) and the next, one frame of sound; no refill is asked.
  rec.limit = 418;
  // At first 835 + 418 passes 836. After a frame of 417 bytes, 418 + 418 just reaches it, so a
  // second frame is decoded; then hardly a byte is left and the loop stops.
  mp3_->Ops()->Decode(mp3_, &rec);
  EXPECT_EQ(rec.produced, 1152 * 2 * 2);
  // States the stopping rule itself: what is left and the margin no longer make two blocks.
  EXPECT_LT(835 - rec.consumed + 418, 2 * 418);
  EXPECT_EQ(src.refills, 0);
  mp3_->Ops()->End(mp3_, &rec);
}

TEST_F(Mp3DecodeTest, AFailedBeginKeepsNoDecoder) {
  const LowVector<UINT8> data = LowFixture("mpeg1_l3_44k_stereo.mp3");
  LowVector<INT16> pcm(4096);
  CodecRec rec{};
  rec.channels = 2;
  rec.bits = 16;
  rec.blockSize = 418;
  rec.limit = -1;
  // Makes the next decoder creation fail, so it has to come right before Begin.
  platform::FailNextMpegDecoderNew();
  EXPECT_EQ(mp3_->Ops()->Begin(mp3_, &rec), kMpegFailure);
  // Input and room are supplied in full, so the zero counts below can only come from the missing
  // decoder.
  rec.source = const_cast<UINT8*>(data.data());
  rec.sourceLength = static_cast<INT32>(data.size());
  rec.destination = reinterpret_cast<UINT8*>(pcm.data());
  rec.capacity = 8192;
  mp3_->Ops()->Decode(mp3_, &rec);
  EXPECT_EQ(rec.produced, 0);
  EXPECT_EQ(rec.consumed, 0);
  // End has to accept a record whose Begin failed, so callers can end each record in the same way.
  mp3_->Ops()->End(mp3_, &rec);
  EXPECT_EQ(rec.state.get(), nullptr);
}

}  // namespace
