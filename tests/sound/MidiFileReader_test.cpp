// The MIDI file reader over song blocks: the event kinds and running status,
// the merge of tracks, times in seconds through tempo changes and SMPTE
// division, rewinding, and untrusted data (headers, track lengths, long
// data, long numbers, too many tracks).
#include "core/sound/MidiFileReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kernel/mmHeap.h"
#include "sound/MidiTestKit.h"
#include "support/TestHost.h"

namespace {

struct Ev {
  float time;
  UINT8 status, data1, data2;
  UINT8 track;
};

// Reads the whole sequence with a buffer of `capacity` bytes; `complete`
// tells whether it ended with every track ended (else an event failed).
struct ReadResult {
  bool opened = false;
  std::vector<Ev> events;
  std::vector<std::vector<UINT8>> data;  // each event's buffer bytes (up to the capacity)
  bool complete = false;
};

ReadResult ReadAll(Pool* pool, const MidiBytes& file, UINT32 capacity = 64) {
  ReadResult out;
  UINT8* song = NewSongBlock(pool, file);
  MidiFileReader r{};
  out.opened = MidiFileReader::Open(&r, song);
  if (out.opened) {
    EXPECT_EQ(BlockHeader(song)->refCount, 2) << "the reader holds the block";
    std::vector<UINT8> buffer(capacity);
    MidiEvent e{};
    e.buffer = capacity ? buffer.data() : nullptr;
    e.capacity = capacity;
    for (int n = 0; n < 1000 && MidiFileReader::NextEvent(&r, &e); ++n) {
      out.events.push_back({e.time, e.status, e.data1, e.data2, e.track});
      out.data.emplace_back(buffer.begin(), buffer.begin() + std::min(e.length, capacity));
    }
    out.complete = true;
    for (UINT32 i = 0; i < r.trackCount; ++i) out.complete &= r.tracks[i].tick == kMidiTrackFinished;
    MidiFileReader::Close(&r);
  }
  EXPECT_EQ(BlockHeader(song)->refCount, 1) << "closed, the reader lets the block go";
  pool->vtbl->ReleaseBlock(pool, song);
  return out;
}

class MidiFileReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { pool_ = host_.mm()->vtbl->NewPool(host_.mm()); }
  void TearDown() override { pool_->vtbl->Release(pool_); }
  TestHost host_;
  Pool* pool_ = nullptr;
};

const MidiBytes kEnd = {0x00, 0xFF, 0x2F, 0x00};
MidiBytes Track(MidiBytes events) {
  events.insert(events.end(), kEnd.begin(), kEnd.end());
  return events;
}

struct SequenceCase {
  const char* name;
  MidiBytes file;
  std::vector<Ev> expected;  // channel and meta events in order
  bool complete;             // false: the sequence ends at an event that cannot be read
};

TEST_F(MidiFileReaderTest, SequencesOfEventsAndTimes) {
  const float q = 0.5f;  // a quarter note at 500,000 µs, the tempo until a tempo event
  const SequenceCase cases[] = {
      {"running status: two note-ons, the second after delta 0 without status",
       MidiFile(0, 96, {Track({0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E, 0x40})}),
       {{0, 0x90, 0x3C, 0x40, 0}, {0, 0x90, 0x3E, 0x40, 0}, {0, 0xFF, 0x2F, 0, 0}},
       true},
      {"program change in running status takes one data byte",
       MidiFile(0, 96, {Track({0x00, 0xC1, 0x05, 0x60, 0x07, 0x00, 0x90, 0x3C, 0x40})}),
       {{0, 0xC1, 0x05, 0, 0}, {q, 0xC1, 0x07, 0, 0}, {q, 0x90, 0x3C, 0x40, 0}, {q, 0xFF, 0x2F, 0, 0}},
       true},
      {"equal times in two tracks: the lower track first, then merged by tick",
       MidiFile(1, 96, {Track({0x60, 0x90, 0x3C, 0x40}), Track({0x30, 0x91, 0x30, 0x40, 0x30, 0x81, 0x30, 0x00})}),
       {{q / 2, 0x91, 0x30, 0x40, 1},
        {q, 0x90, 0x3C, 0x40, 0},
        {q, 0xFF, 0x2F, 0, 0},
        {q, 0x81, 0x30, 0x00, 1},
        {q, 0xFF, 0x2F, 0, 1}},
       true},
      {"a meta event of length 0 reads; a system-exclusive event of length 0 fails",
       MidiFile(0, 96, {Track({0x00, 0xFF, 0x01, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x90, 0x3C, 0x40})}),
       {{0, 0xFF, 0x01, 0, 0}},
       false},
      {"division 0xE728: 25 frames of 40 ticks, 1000 ticks per second; 500 ticks are 0.5 s",
       MidiFile(0, 0xE728, {Track({0x83, 0x74, 0x90, 0x3C, 0x40})}),
       {{0.5f, 0x90, 0x3C, 0x40, 0}, {0.5f, 0xFF, 0x2F, 0, 0}},
       true},
      {"system messages: song position (2 bytes), time code and song select (1)",
       MidiFile(0, 96, {Track({0x00, 0xF2, 0x01, 0x02, 0x00, 0xF1, 0x03, 0x00, 0xF3, 0x04})}),
       {{0, 0xF2, 0x01, 0x02, 0}, {0, 0xF1, 0x03, 0, 0}, {0, 0xF3, 0x04, 0, 0}, {0, 0xFF, 0x2F, 0, 0}},
       true},
      {"running status goes on after a meta event",
       MidiFile(0, 96, {Track({0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x01, 'x', 0x60, 0x3C, 0x00})}),
       {{0, 0x90, 0x3C, 0x40, 0}, {0, 0xFF, 0x01, 0, 0}, {q, 0x90, 0x3C, 0x00, 0}, {q, 0xFF, 0x2F, 0, 0}},
       true},
      {"a data byte before any status fails; so does an undefined status",
       MidiFile(1, 96, {Track({0x00, 0x3C, 0x40})}), {}, false},
      {"undefined status 0xF4", MidiFile(0, 96, {Track({0x00, 0xF4})}), {}, false},
      {"tempo 0 is ignored: tick 96 stays at 0.5 s",
       MidiFile(0, 96, {Track({0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00, 0x60, 0x90, 0x3C, 0x40})}),
       {{0, 0xFF, 0x51, 0, 0}, {q, 0x90, 0x3C, 0x40, 0}, {q, 0xFF, 0x2F, 0, 0}},
       true},
      {"a variable-length number of 5 bytes ends the track",
       MidiFile(0, 96, {Track({0x00, 0x90, 0x3C, 0x40, 0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x40})}),
       {{0, 0x90, 0x3C, 0x40, 0}},
       true},
      {"a track length past the data is cut to it; an event cut off there fails",
       [] {
         MidiBytes f = MidiFile(0, 96, {MidiBytes{0x00, 0x90, 0x3C, 0x40, 0x00, 0x90, 0x3C}});
         f[21] = 0x7F;  // the track's stated length: far beyond the file
         return f;
       }(),
       {{0, 0x90, 0x3C, 0x40, 0}},
       false},
      {"data past a track's stated end belongs to no event: the note's last byte would be the M of MTrk",
       MidiFile(1, 96, {MidiBytes{0x00, 0x90, 0x3C}, Track({})}),
       {},
       false},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReadResult got = ReadAll(pool_, c.file);
    ASSERT_TRUE(got.opened);
    ASSERT_EQ(got.events.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(got.events[i].time, c.expected[i].time, 1e-6);
      EXPECT_EQ(got.events[i].status, c.expected[i].status);
      EXPECT_EQ(got.events[i].data1, c.expected[i].data1);
      EXPECT_EQ(got.events[i].data2, c.expected[i].data2);
      EXPECT_EQ(got.events[i].track, c.expected[i].track);
    }
    EXPECT_EQ(got.complete, c.complete);
  }
}

// 96 ticks per quarter; tempo 500,000 at tick 0 and 250,000 at tick 192 in
// track 0; track 1's events at ticks 96 and 288 come at 0.5 s and at
// 1 s + 96 / 384 s. Rewinding gives the same sequence again.
TEST_F(MidiFileReaderTest, TempoChangesConvertTicksToSecondsFromTheStart) {
  const MidiBytes file = MidiFile(
      1, 96,
      {Track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x81, 0x40, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}),
       Track({0x60, 0x90, 0x3C, 0x40, 0x81, 0x40, 0x80, 0x3C, 0x00})});
  UINT8* song = NewSongBlock(pool_, file);
  MidiFileReader r{};
  ASSERT_TRUE(MidiFileReader::Open(&r, song));
  EXPECT_EQ(r.format, 1);
  EXPECT_EQ(r.trackCount, 2);
  EXPECT_EQ(r.divisionKind, midiTicksPerQuarter);
  EXPECT_EQ(r.ticksPerSecond, 192.0f);
  UINT8 buffer[16];
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    std::vector<std::pair<float, UINT8>> notes;
    MidiEvent e{};
    e.buffer = buffer;
    e.capacity = sizeof buffer;
    while (MidiFileReader::NextEvent(&r, &e))
      if (e.status < 0xF0) notes.push_back({e.time, e.status});
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], std::make_pair(0.5f, UINT8{0x90}));
    EXPECT_EQ(notes[1], std::make_pair(1.25f, UINT8{0x80}));
    EXPECT_EQ(r.ticksPerSecond, 384.0f);
    MidiFileReader::Rewind(&r);
    EXPECT_EQ(r.ticksPerSecond, 192.0f);
  }
  MidiFileReader::Close(&r);
  pool_->vtbl->ReleaseBlock(pool_, song);
}

// System-exclusive and meta data longer than the buffer: what fits is
// copied (0xF0 first for a system-exclusive message), the rest is skipped,
// and the next event is read in step.
TEST_F(MidiFileReaderTest, LongDataIsSkippedInStep) {
  MidiBytes events = {0x00, 0xF0, 0x0A, 1,    2,   3,   4,   5,   6,   7,   8, 9, 0xF7,  // 10 data bytes
                      0x00, 0xFF, 0x01, 0x06, 'a', 'b', 'c', 'd', 'e', 'f',              // text of 6
                      0x00, 0x90, 0x3C, 0x40};
  const ReadResult got = ReadAll(pool_, MidiFile(0, 96, {Track(events)}), 4);
  ASSERT_EQ(got.events.size(), 4u);
  EXPECT_EQ(got.events[0].status, 0xF0);
  EXPECT_EQ(got.data[0], (std::vector<UINT8>{0xF0, 1, 2, 3}));
  EXPECT_EQ(got.events[1].status, 0xFF);
  EXPECT_EQ(got.data[1], (std::vector<UINT8>{'a', 'b', 'c', 'd'}));
  EXPECT_EQ(got.events[2].status, 0x90);
  EXPECT_EQ(got.events[2].data1, 0x3C);
  EXPECT_TRUE(got.complete);
}

// Headers the reader refuses: Open answers FALSE, closed, the block's
// reference given back.
TEST_F(MidiFileReaderTest, RefusedHeaders) {
  const MidiBytes good = MidiFile(0, 96, {Track({})});
  struct Case {
    const char* name;
    MidiBytes file;
  } cases[] = {
      {"magic other than MThd",
       [&] {
         MidiBytes f = good;
         f[3] = 'x';
         return f;
       }()},
      {"header length 7",
       [&] {
         MidiBytes f = good;
         f[7] = 7;
         return f;
       }()},
      {"data ends inside the header", MidiBytes(good.begin(), good.begin() + 12)},
      {"track header other than MTrk",
       [&] {
         MidiBytes f = good;
         f[14] = 'X';
         return f;
       }()},
      {"data ends inside a track header", MidiBytes(good.begin(), good.begin() + 20)},
      {"17 tracks", MidiFile(1, 96,
                             {Track({}), Track({}), Track({}), Track({}), Track({}), Track({}), Track({}),
                              Track({}), Track({}), Track({}), Track({}), Track({}), Track({}), Track({}),
                              Track({}), Track({}), Track({})})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ReadAll(pool_, c.file).opened);
  }
  EXPECT_TRUE(ReadAll(pool_, good).opened);
  MidiFileReader r{};
  EXPECT_FALSE(MidiFileReader::Open(&r, nullptr));
}

}  // namespace
