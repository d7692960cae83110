// kemra-play's pieces on their own: the command line, the shell's download
// reader, the shells' URL texts and the local content's copy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "shell/ShellReader.h"
#include "shell/ShellUrl.h"
#include "shell/play/PlayHost.h"
#include "shell/play/PlayOptions.h"

namespace {

// Each row is parsed on its own, and only acceptance and the presence of a message are checked. A
// slash can open a switch, as in "/window", yet "/home/u/a.kwc" must still count as the content.
// Numbers have to be numeric to their last character, so "12x" is refused although it starts with
// digits, and "0x10" is refused as a size because its width would be 0.
TEST(PlayOptions, CommandLines) {
  const struct {
    std::vector<std::string> args;
    bool ok;
  } kCases[] = {
      {{"a.kwc"}, true},
      {{"a.kwc", "--frames", "30", "--out", "D", "--click", "15:160,120", "--wav", "m.wav"}, true},
      {{"http://127.0.0.1:8080/sample.kwc", "/window", "/fps", "25"}, true},
      {{"/home/u/a.kwc"}, true},  // a path, not a switch
      {{"a.kwc", "--bogus"}, false},
      {{"a.kwc", "--frames"}, false},
      {{"a.kwc", "--frames", "0"}, false},
      {{"a.kwc", "--frames", "12x"}, false},
      {{"a.kwc", "--hardware", "3"}, false},
      {{"a.kwc", "--renderer", "ogl"}, true},
      {{"a.kwc", "--renderer", "gl"}, false},
      {{"a.kwc", "--renderer"}, false},
      {{"a.kwc", "--size", "640"}, false},
      {{"a.kwc", "--size", "0x10"}, false},
      {{"a.kwc", "--fps", "0"}, false},
      {{"a.kwc", "--click", "5:1"}, false},
      {{"a.kwc", "--command", ""}, false},
      {{"a.kwc", "b.kwc"}, false},
      {{}, false},
      {{"--frames", "3"}, false},
  };
  for (const auto& c : kCases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    // Fresh options and a fresh error text for each row keep a message from a refused row from
    // reaching the next row's check.
    PlayOptions o;
    std::string error;
    EXPECT_EQ(ParsePlayOptions(c.args, &o, &error), c.ok) << error;
    // The message and the result must agree both ways: a refusal without a message fails here, and
    // so does a success that leaves one.
    EXPECT_EQ(error.empty(), c.ok);
  }
}

// One options object goes through three parses: the bare defaults, a line with many switches, and
// an explicit --hardware beside --window.
TEST(PlayOptions, ValuesAndDefaults) {
  PlayOptions o;
  std::string error;
  ASSERT_TRUE(ParsePlayOptions({"a.kwc"}, &o, &error));
  EXPECT_EQ(o.fps, 15);
  EXPECT_EQ(o.Hardware(), 0);
  EXPECT_EQ(o.width, 0);
  ASSERT_TRUE(ParsePlayOptions(
      {"a.kwc", "--window", "--size", "640x480", "--command", "ShowPerf", "--command", "7:PausePlayer",
       "--click", "160,120", "--click", "15:1,2", "--timeout", "5", "--allow-download"},
      &o, &error));
  EXPECT_EQ(o.Hardware(), 2) << "2 with --window";
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 480);
  // The size is asserted, not just expected, because the lines below index the list and would read
  // past its end if an entry were missing.
  ASSERT_EQ(o.commands.size(), 2u);
  // A command without a tick prefix gets tick 0; "7:PausePlayer" is split at the colon into tick 7
  // and the command text.
  EXPECT_EQ(o.commands[0].tick, 0);
  EXPECT_EQ(o.commands[0].command, "ShowPerf");
  EXPECT_EQ(o.commands[1].tick, 7);
  EXPECT_EQ(o.commands[1].command, "PausePlayer");
  ASSERT_EQ(o.clicks.size(), 2u);
  // Clicks follow the same prefix rule: "160,120" is tick 0 at x 160, while "15:1,2" is tick 15 at
  // x 1, y 2.
  EXPECT_EQ(o.clicks[0].tick, 0);
  EXPECT_EQ(o.clicks[0].x, 160);
  EXPECT_EQ(o.clicks[1].tick, 15);
  EXPECT_EQ(o.clicks[1].y, 2);
  EXPECT_EQ(o.timeoutSeconds, 5);
  EXPECT_TRUE(o.allowDownload);
  // An explicit --hardware wins over the 2 that --window gives by itself.
  ASSERT_TRUE(ParsePlayOptions({"a.kwc", "--window", "--hardware", "1"}, &o, &error));
  EXPECT_EQ(o.Hardware(), 1);
}

// --renderer names one component; a hardware one asks for hardware unless
// --hardware says otherwise, the software one for none.
TEST(PlayOptions, RendererAndItsHardware) {
  // The first row also settles precedence: --window alone would give 2, but naming the software
  // renderer brings it down to 0.
  const struct {
    std::vector<std::string> args;
    const char* component;
    INT32 hardware;
  } kCases[] = {
      {{"a.kwc", "--renderer", "sw", "--window"}, "render.sw.32", 0},
      {{"a.kwc", "--renderer", "ogl"}, "render.hw.ogl", 1},
      {{"a.kwc", "/renderer", "dx"}, "render.hw.dx", 1},
      {{"a.kwc", "--renderer", "dx", "--hardware", "2"}, "render.hw.dx", 2},
  };
  for (const auto& c : kCases) {
    PlayOptions o;
    std::string error;
    ASSERT_TRUE(ParsePlayOptions(c.args, &o, &error)) << error;
    EXPECT_STREQ(PlayRendererComponent(o.renderer), c.component);
    EXPECT_EQ(o.Hardware(), c.hardware) << c.component;
  }
  EXPECT_EQ(PlayRendererComponent(""), nullptr);
}

// The reader over a download as its bytes arrive.
TEST(ShellReader, ReadsPendingEndAndFailure) {
  // The test and the reader share this source, so the test plays the download's part by setting
  // its bytes and flags between reads.
  auto source = std::make_shared<ShellReaderSource>();
  IShellStream* r = ShellReader_Create(source);
  ASSERT_NE(r, nullptr);
  // The bound is 2 GiB, so the pointer's value fits in 32 bits with the top bit clear.
  EXPECT_LT(reinterpret_cast<uintptr_t>(r), 0x80000000u) << "in low memory";
  const IShellStreamMethods* m = r->vtbl;
  EXPECT_EQ(m->Query(r), 1);
  char buffer[8] = {};
  // Starting at 99 makes the later 0 prove that a pending read writes the count.
  INT32 count = 99;
  EXPECT_EQ(m->Read(r, buffer, 4, &count), kShellReadPending) << "no bytes yet";
  EXPECT_EQ(count, 0);
  source->bytes = {'a', 'b', 'c', 'd', 'e'};
  EXPECT_EQ(source->Unread(), 5u);
  EXPECT_EQ(m->Read(r, buffer, 3, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(source->consumed, 3u);
  // The copy is made after three of the five bytes were read and keeps its own position. The
  // original reads on to the end below, and the copy still returns "de".
  IShellStream* copy = m->Copy(r);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(m->Read(r, buffer, 8, &count), 0);
  EXPECT_EQ(count, 2) << "what there is";
  // Running out of bytes means pending while the download is open. The same read after complete is
  // set succeeds with a count of 0, which is how a caller tells waiting from the end.
  EXPECT_EQ(m->Read(r, buffer, 8, &count), kShellReadPending);
  source->complete = true;
  EXPECT_EQ(m->Read(r, buffer, 8, &count), 0) << "the end: success with nothing";
  EXPECT_EQ(count, 0);
  EXPECT_EQ(m->Read(copy, buffer, 8, &count), 0) << "the copy reads on from where it was made";
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(count)), "de");
  EXPECT_EQ(m->Read(r, nullptr, 4, &count), kShellReadFailed);
  EXPECT_EQ(m->Read(r, buffer, -1, &count), kShellReadFailed);
  // Both readers are aborted but the source's callback may run only once.
  int aborts = 0;
  source->onAbort = [&] { ++aborts; };
  m->Abort(copy);
  m->Abort(r);
  EXPECT_EQ(aborts, 1);
  // Before the abort this read would have reported the end with success; an aborted reader reports
  // failure instead.
  EXPECT_EQ(m->Read(r, buffer, 1, &count), kShellReadFailed);
  void* out = nullptr;
  const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(m->QueryInterface(r, &other, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // The successful query returns the same object and adds a reference, which is why the original
  // needs two releases below, counting 1 and then 0. The copy has a count of its own and goes with
  // one.
  ASSERT_EQ(m->QueryInterface(r, &IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, r);
  EXPECT_EQ(m->Release(r), 1u);
  EXPECT_EQ(m->Release(r), 0u);
  EXPECT_EQ(m->Release(copy), 0u);
  // The live count returns to zero only if the releases above really ended both readers.
  EXPECT_EQ(ShellReader_Live(), 0);
  auto failed = std::make_shared<ShellReaderSource>();
  failed->failed = true;
  IShellStream* f = ShellReader_Create(failed);
  EXPECT_EQ(f->vtbl->Read(f, buffer, 1, &count), kShellReadFailed);
  f->vtbl->Release(f);
}

TEST(ShellUrl, UnescapeAndFileUrls) {
  // An escape takes up to two hex digits: "%4" at the end and "%4g" both give the character 4, and
  // the g stays. "%zz" and "%00" end the text where they stand. A plus becomes a space only after
  // the question mark, so "a+b?x=1+2" keeps its first plus.
  const struct {
    const char* in;
    const char* out;
  } kUnescape[] = {
      {"http://h/a%20b.kwc", "http://h/a b.kwc"},
      {"http://h/a%4", "http://h/a\x04"},
      {"http://h/%4g", "http://h/\x04g"},
      {"http://h/a%zz", "http://h/a"},
      {"http://h/a%00b", "http://h/a"},
      {"C:\\dir\\a.kwc", "C:/dir/a.kwc"},
      {"http://h/a+b?x=1+2", "http://h/a+b?x=1 2"},
  };
  for (const auto& c : kUnescape) EXPECT_EQ(UnescapeShellUrl(c.in), c.out) << c.in;
  // Only the separators change on the way to a URL; the space is not escaped.
  EXPECT_EQ(FileUrlOfPath("Z:\\tmp\\a b.kwc"), "file:///Z:/tmp/a b.kwc");
  std::string path;
  ASSERT_TRUE(PathOfFileUrl("file:///Z:/tmp/Main.kwc", &path));
  EXPECT_EQ(path, "Z:\\tmp\\Main.kwc");
  // The scheme matches in either case, a bar may stand for the drive's colon, and escapes are
  // decoded, so "C|/x%20y" becomes C:\x y.
  ASSERT_TRUE(PathOfFileUrl("FILE:///C|/x%20y", &path));
  EXPECT_EQ(path, "C:\\x y");
  EXPECT_FALSE(PathOfFileUrl("http://h/a", &path));
  EXPECT_FALSE(PathOfFileUrl("file:///tmp/a", &path)) << "no drive";
  // A relative name replaces what follows the page's last path slash, and the page's query is
  // dropped. A leading slash starts again at the host, a full URL is taken as it is, and a page
  // with a bare host gains the missing slash.
  const struct {
    const char* page;
    const char* url;
    const char* out;
  } kResolve[] = {
      {"file:///Z:/tmp/sample.kwc", "world.kwc", "file:///Z:/tmp/world.kwc"},
      {"http://127.0.0.1:80/s/sample.kwc?x=1", "world.kwc", "http://127.0.0.1:80/s/world.kwc"},
      {"http://h", "w.kwc", "http://h/w.kwc"},
      {"http://h/s/a.kwc", "/w.kwc", "http://h/w.kwc"},
      {"http://h/s/a.kwc", "http://o/w.kwc", "http://o/w.kwc"},
  };
  for (const auto& c : kResolve) EXPECT_EQ(ResolveShellUrl(c.page, c.url), c.out) << c.page << " " << c.url;
}

// The local content's copy into the temporary file (made private, 0600):
// a regular file's bytes, the file's permissions kept; a file over the
// limit, a folder, a FIFO (whose opening would wait for a writer), a device
// (which never ends) or a missing file copies nothing and the temporary file
// is gone.
TEST(PlayLocalCopy, OnlyRegularFilesWithinTheLimit) {
  namespace fs = std::filesystem;
  const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
  // The clock value in the name keeps runs from sharing a folder.
  const fs::path root = fs::temp_directory_path() / ("playcopy-" + std::to_string(tick));
  fs::create_directories(root / "folder");
  // With exactly 100 bytes, the limits 100 and 99 in the table test both sides of the boundary.
  const std::string bytes(100, 'k');
  std::ofstream(root / "content.kwc", std::ios::binary) << bytes;
  // The source is opened to everyone on purpose: if the copy took over its permissions, the
  // owner-only check at the end would fail.
  fs::permissions(root / "content.kwc", fs::perms::all, fs::perm_options::replace);
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0644), 0);
  const struct {
    const char* what;
    fs::path from;
    UINT32 most;
    bool ok;
  } kCases[] = {
      {"a regular file", root / "content.kwc", 100, true},
      {"one byte over the limit", root / "content.kwc", 99, false},
      {"a folder", root / "folder", 100, false},
      {"a FIFO", root / "fifo", 100, false},
      {"a device", "/dev/zero", 100, false},
      {"missing", root / "missing.kwc", 100, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const fs::path to = root / "kmr1.TMP";
    // The temporary file is made anew for each case because a refused copy deletes it. The unnamed
    // stream closes at the end of the statement, so "old" is on disk before the copy starts.
    std::ofstream(to) << "old";
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    EXPECT_EQ(
        CopyLocalContent(platform::EnginePath(c.from.c_str()), platform::EnginePath(to.c_str()), c.most),
        c.ok);
    if (c.ok) {
      std::ifstream in(to, std::ios::binary);
      // Stream buffer iterators read the raw bytes without skipping whitespace, and the comparison
      // also shows that nothing of "old" is left.
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
      EXPECT_EQ(fs::status(to).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    } else {
      // The file existed just before the call, so its absence shows that the refused copy removed
      // it.
      EXPECT_FALSE(fs::exists(to));
    }
  }
  fs::remove_all(root);
}

}  // namespace
