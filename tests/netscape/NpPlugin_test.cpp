// NPKemra through the plug-in host harness with the stand-in core: the
// library's exports and registration data, embeds and browser versions,
// the content collected before a core, the core adapter's start block,
// frame timer and requests, the site operations, and the Java glue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "NpTestKit.h"
#include "platform/win/Gdi.h"
#include "platform/win/LocalMemory.h"
#include "platform/win/Resources.h"
#include "platform/win/WindowMessages.h"
#include "shell/ShellSite.h"
#include "shell/netscape/NpUrl.h"

namespace nptest {
namespace {

// The content's URL is the page's folder followed by the src attribute that Standard gives, so the
// route set for it is found only when the relative address is resolved against the page.
constexpr const char* kPage = "http://pages.example/site/page.html";
constexpr const char* kContent = "http://pages.example/site/content/a.kwc";

// The attribute names mix capitals and small letters, so an embed made from them also depends on
// names being matched whatever their case. The size 64 by 48, the colour and the name are found
// again in the core's start block.
Attributes Standard(const std::string& name = "player") {
  return {
      {"NAME", name}, {"Src", "content/a.kwc"}, {"width", "64"}, {"HEIGHT", "48"}, {"bgcolor", "#102030"}};
}

// Whole entries are compared, so "Stop" does not count a longer entry that begins with it.
size_t Count(const std::vector<std::string>& calls, const std::string& text) {
  return static_cast<size_t>(std::count(calls.begin(), calls.end(), text));
}

// ---- The library --------------------------------------------------------------------------

TEST(NpLibraryTest, ExportsOnlyItsFourEntriesAndCarriesItsRegistrationData) {
  // The listing is written beside the library, so its folder has to be writable; the file is
  // removed once it is read.
  const std::string listing = std::string(KEMRA_NPKEMRA) + ".exports";
  ASSERT_EQ(std::system(("nm -D --defined-only " + std::string(KEMRA_NPKEMRA) + " > " + listing).c_str()), 0);
  std::ifstream in(listing);
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) {
    // A line of nm holds an address, a type letter and the name, so the name follows the last
    // blank. T marks code and D, B and R mark data; symbols of other types, such as weak ones, are
    // not counted.
    const size_t space = line.rfind(' ');
    const std::string name = line.substr(space + 1);
    if (line.find(" T ") != std::string::npos || line.find(" D ") != std::string::npos ||
        line.find(" B ") != std::string::npos || line.find(" R ") != std::string::npos)
      names.push_back(name);
  }
  std::remove(listing.c_str());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Java_KemraPlayer_Do_stub", "NP_GetEntryPoints", "NP_Initialize",
                                             "NP_Shutdown"}));

  // The version resource, read with the library opened as data.
  HMODULE data = LoadLibraryExA(Engine(KEMRA_NPKEMRA).c_str(), 0, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, 0u);
  // Type 16 is the version resource and 1 its name. It is read here as text with one "key=value"
  // on each line.
  HRSRC found = FindResourceA(data, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16));
  ASSERT_NE(found, 0u);
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(data, found)));
  // The bytes belong to the loaded module, so they are copied by their size before FreeLibrary;
  // they need not end in a zero.
  const std::string text(bytes, SizeofResource(data, found));
  FreeLibrary(data);
  EXPECT_NE(text.find("FileVersion=5.0.1.3749\n"), std::string::npos);
  // The types, extensions and names are three lists divided by bars and matched by position, five
  // entries each: the third type, the stream one, goes with "kws" and "Kemra Stream Files". An
  // entry added to one list needs its partner in the other two.
  EXPECT_NE(text.find("MIMEType=application/x-kemra-player|application/x-kemra-player-32|application/"
                      "x-kemra-stream|application/x-kemra-download|application/x-kemra-version-5-0-1-3749\n"),
            std::string::npos);
  EXPECT_NE(text.find("FileExtents=kwc|kw3|kws|kwn|kwv\n"), std::string::npos);
  EXPECT_NE(
      text.find("FileOpenName=Kemra Web Files (*.kwc)|Kemra 32-bit Web files (*.kw3)|Kemra Stream Files "
                "(*.kws)|Kemra Download files (*.kwn)|Kemra Versions (*.kwv)\n"),
      std::string::npos);
}

TEST(NpUrlTest, TailsExtensionsAndPageUrls) {
  // The query and the fragment are cut off before the last part is taken. With a slash at the end
  // the part before it counts, here "b". An extension needs its dot, so "akws" has none, and its
  // case does not matter.
  EXPECT_EQ(NpUrlTail("http://h/a/b/c.kwc?x=1#y"), "c.kwc");
  EXPECT_EQ(NpUrlTail("http://h/a/b/"), "b");
  EXPECT_TRUE(NpUrlHasExtension("http://h/a.KWS?q", "kws"));
  EXPECT_FALSE(NpUrlHasExtension("http://h/akws", "kws"));
  struct Case {
    const char* stream;
    const char* src;
    const char* page;
  };
  // The page's folder is found backwards from the stream's address by taking off the file name and
  // then a folder for each one in src. In the first row "a.kwc" goes, then "content", which leaves
  // the folder "site". A "./" takes nothing off, the query is ignored, and an address without a
  // path gets its slash.
  const Case cases[] = {
      {"http://h/site/content/a.kwc", "content/a.kwc", "http://h/site/"},
      {"http://h/site/a.kwc", "a.kwc", "http://h/site/"},
      {"http://h/site/a.kwc?v=2", "./a.kwc", "http://h/site/"},
      {"http://h/data/a.kwc", "../data/a.kwc", "http://h/"},            // "../" one more folder
      {"http://h/a.kwc", "../../x/y/a.kwc", "http://h/"},               // never above the root
      {"http://h/site/a.kwc", "http://other/a.kwc", "http://h/site/"},  // absolute: nothing removed
      {"http://h", "a.kwc", "http://h/"},
  };
  for (const Case& c : cases) EXPECT_EQ(NpDerivePageUrl(c.stream, c.src), c.page) << c.stream << " " << c.src;
}

// ---- Embeds and browsers ----------------------------------------------------------------------

class NpEmbedTest : public NpStandInWorld {};

TEST_F(NpEmbedTest, MissingAttributesFailWithTheirTextsAndCodes) {
  struct Case {
    const char* what;
    Attributes attributes;
    NPError result;
    const char* message;
  };
  // Each failing row lacks a single attribute, so its message can come from that one check. The
  // last row shows that URL is taken in place of SRC.
  const Case cases[] = {
      {"no height",
       {{"name", "p"}, {"src", "a.kwc"}, {"width", "10"}},
       NPERR_INVALID_PARAM,
       "Width or Height parameter missing"},
      {"no width",
       {{"name", "p"}, {"src", "a.kwc"}, {"height", "10"}},
       NPERR_INVALID_PARAM,
       "Width or Height parameter missing"},
      {"no name",
       {{"src", "a.kwc"}, {"width", "10"}, {"height", "10"}},
       NPERR_INVALID_PARAM,
       "Name parameter missing"},
      {"no src",
       {{"name", "p"}, {"width", "10"}, {"height", "10"}},
       NPERR_INVALID_URL,
       "SRC parameter missing"},
      {"url for src",
       {{"name", "p"}, {"URL", "a.kwc"}, {"width", "10"}, {"height", "10"}},
       NPERR_NO_ERROR,
       nullptr},
  };
  for (const Case& c : cases) {
    platform::ClearMessageBoxes();
    HarnessOptions options;
    options.pageLocation = kPage;
    NpHarness& b = Browser(options);
    ASSERT_EQ(b.InitResult(), NPERR_NO_ERROR);
    // None of the expected codes is -1, so a result that was not written fails the comparison.
    NPError result = -1;
    Embed* e = b.New(c.attributes, &result, false);
    EXPECT_EQ(result, c.result) << c.what;
    const auto& boxes = platform::MessageBoxesShown();
    if (c.message) {
      EXPECT_EQ(e, nullptr) << c.what;
      ASSERT_EQ(boxes.size(), 1u) << c.what;
      EXPECT_EQ(boxes[0].text, c.message);
      EXPECT_EQ(boxes[0].caption, "Kemra Player");
      // A browser does not destroy an instance whose creation failed, so whatever was allocated on
      // the way has to be given back before the call returns.
      EXPECT_EQ(b.LiveAllocations(), 0) << c.what << ": the instance is freed";
    } else {
      EXPECT_NE(e, nullptr);
      EXPECT_TRUE(boxes.empty());
    }
  }
  // Without an instance pointer.
  NpHarness& b = Browser();
  // The entry takes a writable text, hence an array and not a literal.
  char mime[] = "application/x-kemra-player";
  EXPECT_EQ(b.Plugin().newp(mime, nullptr, NP_EMBED, 0, nullptr, nullptr, nullptr),
            NPERR_INVALID_INSTANCE_ERROR);
}

TEST_F(NpEmbedTest, BrowserVersionsAndAgents) {
  struct Case {
    INT32 major, minor;
    NPError init;
    bool urlNotify;
  };
  // The major number has to be 0 and the minor at least 9: 1.11 is refused although its minor
  // would do, and 0.8 although its major would.
  const Case cases[] = {{0, 8, NPERR_INCOMPATIBLE_VERSION_ERROR, false},
                        {1, 11, NPERR_INCOMPATIBLE_VERSION_ERROR, false},
                        {0, 9, NPERR_NO_ERROR, true},
                        {0, 10, NPERR_NO_ERROR, true},
                        {0, 11, NPERR_NO_ERROR, true}};
  for (const Case& c : cases) {
    HarnessOptions options;
    options.major = c.major;
    options.minor = c.minor;
    NpHarness& b = Browser(options);
    EXPECT_EQ(b.InitResult(), c.init) << c.major << "." << c.minor;
    EXPECT_EQ(b.Plugin().urlnotify != nullptr, c.urlNotify) << c.minor;
    // The version and the empty event entry are expected in each row, the refused browsers
    // included, whereas the notify entry and the Java class go with a successful start.
    EXPECT_EQ(b.Plugin().version, 11);
    EXPECT_EQ(b.Plugin().event, nullptr);
    EXPECT_EQ(b.Plugin().javaClass != nullptr, c.urlNotify);
  }
  // A Java runtime without KemraPlayer: the class not found is raised with its name.
  HarnessOptions noClass;
  // Java is present but the class is not. The start still has to succeed, with the Java class left
  // null and the error raised once.
  noClass.kemraClass = false;
  NpHarness& b = Browser(noClass);
  EXPECT_EQ(b.InitResult(), NPERR_NO_ERROR);
  EXPECT_EQ(b.ExceptionsThrown(), std::vector<std::string>{"KemraPlayer"});
  EXPECT_EQ(b.Plugin().javaClass, nullptr);

  // Under MSIE nothing is requested; elsewhere the page location is.
  for (const char* agent : {"Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)", "Mozilla/4.76 [en] (X11; U)"}) {
    HarnessOptions options;
    options.userAgent = agent;
    NpHarness& browser = Browser(options);
    ASSERT_NE(browser.New(Standard(), nullptr, false), nullptr);
    // The expected number of requests follows from the agent text itself. Outside MSIE the single
    // request has no target, so the browser sends its answer to the plug-in as a stream and not to
    // a window.
    const bool msie = std::strstr(agent, "MSIE") != nullptr;
    EXPECT_EQ(browser.Requests().size(), msie ? 0u : 1u) << agent;
    if (!msie) {
      EXPECT_EQ(browser.Requests()[0].url, "javascript:document.location;");
      EXPECT_FALSE(browser.Requests()[0].hasTarget);
      EXPECT_FALSE(browser.Requests()[0].notify);
    }
  }
}

// ---- Content and the core adapter ------------------------------------------------------------

class NpStreamTest : public NpStandInWorld {
 protected:
  // Gives a browser whose page and content are in place but with no embed yet. Tests pass minor 10
  // to get the older handling of network errors, and no Java to see events dropped.
  NpHarness& Page(INT32 minor = 11, bool java = true) {
    HarnessOptions options;
    options.minor = minor;
    options.java = java;
    options.pageLocation = kPage;
    NpHarness& b = Browser(options);
    Route content;
    content.type = "application/x-kemra-player";
    content.body = ContentBytes();
    b.SetRoute(kContent, content);
    return b;
  }
  // An embed whose stand-in core started.
  Embed* Started(NpHarness& b, const Attributes& attributes = Standard()) {
    // The content arrives in Serve, so the core starts there and not in New. The count of starts
    // is compared with 1, so a test that comes here more than once has to clear the record in
    // between.
    Embed* e = b.New(attributes);
    EXPECT_NE(e, nullptr);
    b.Serve();
    EXPECT_EQ(record_->starts, 1);
    return e;
  }
  IShellSite* Site() { return record_->site; }
};

TEST_F(NpStreamTest, TheContentIsCollectedAndTheCoreStartsWithItsBlock) {
  NpHarness& b = Page();
  Embed* e = Started(b);
  ASSERT_NE(e, nullptr);
  // The block is looked at as 32-bit words, so word n lies at byte 4 * n: the 20 words are the 80
  // bytes that the first word gives, and the content's address and size at 72 and 76 are words 18
  // and 19.
  const std::vector<UINT32>& w = record_->startWords;
  ASSERT_EQ(w.size(), 20u);
  EXPECT_EQ(w[0], 80u);
  EXPECT_EQ(w[2], 0u) << "no palette on a true-colour screen";
  EXPECT_EQ(w[3], static_cast<UINT32>(e->window));
  EXPECT_EQ(w[8], 64u);
  EXPECT_EQ(w[9], 48u);
  // The word holds a 32-bit address, so what it points to has to lie low enough for one. The bytes
  // are in the order of the attribute: "#102030" gives 0x10, 0x20 and 0x30.
  const auto* colour = reinterpret_cast<const UINT8*>(static_cast<uintptr_t>(w[10]));
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour[0], 0x10);
  EXPECT_EQ(colour[1], 0x20);
  EXPECT_EQ(colour[2], 0x30);
  EXPECT_EQ(w[12], 0u) << "no content file";
  EXPECT_EQ(w[16], 2u) << "hardware 2 without the attribute";
  EXPECT_EQ(w[17], 0u);
  EXPECT_EQ(record_->name, "player") << "the name at offset 52";
  EXPECT_EQ(record_->pageUrl, kPage);
  EXPECT_EQ(record_->contentUrl, kContent);
  const std::string content = ContentBytes();
  EXPECT_EQ(std::string(record_->contentBytes.begin(), record_->contentBytes.end()), content)
      << "bytes at 72, count at 76";
  // The page location was asked for, then the content again; its second
  // stream goes to the adapter as an unknown file stream.
  ASSERT_GE(b.Streams().size(), 3u);
  EXPECT_EQ(b.Streams()[0].url, "javascript:document.location;");
  EXPECT_EQ(b.Streams()[2].stype, NP_ASFILE);
  EXPECT_EQ(record_->creates, 1);
  EXPECT_GE(b.InvalidateCalls(), 1) << "minor 11 hears of the window's invalidation";
  // The frame timer: one idle per period.
  b.Advance(1000 / 15);
  // 1000 / 15 is 66 in whole numbers, one period at the rate of 15 frames a second. Other tests go
  // on by 67, which passes one period but does not reach the second at 132.
  EXPECT_EQ(record_->idles, 1);
  b.Advance(1000 / 15);
  EXPECT_EQ(record_->idles, 2);
  // The window was subclassed and painting draws a kept result.
  record_->idleResult = 42;
  b.Advance(1000 / 15);
  UpdateWindow(e->window);
  b.Destroy(e);
  // Destroying the embed has to stop the core once and return each allocation made from the
  // browser.
  EXPECT_EQ(Count(record_->calls, "Stop"), 1u);
  EXPECT_EQ(b.LiveAllocations(), 0);
}

TEST_F(NpStreamTest, CollectionStaysInsideItsBuffer) {
  struct Case {
    const char* what;
    Route route;
    bool starts;
  };
  const std::string content = ContentBytes(32);
  // The second piece runs 50 bytes past the announced end, so its front has to be kept and its
  // tail cut. The other two lie wholly outside, one before the start and one 1000 bytes beyond the
  // end. The content compared below shows that none of them left a trace.
  Route announced;
  announced.type = "application/x-kemra-player";
  announced.body = content;
  // Pieces past the announced length and at a negative offset are dropped.
  announced.pieces = {{0, content.substr(0, 100)},
                      {100, content.substr(100) + std::string(50, 'Z')},
                      {-5, "nnnnn"},
                      {static_cast<INT32>(content.size()) + 1000, "far"}};
  Route unknown;
  unknown.type = "application/x-kemra-player";
  unknown.body = content;
  // Without an announced length the size is not known until the stream ends, so the collected
  // content has to follow the pieces as they come.
  unknown.unknownLength = true;
  Route tooLong = unknown;
  // 32 << 20 is 33554432, so this single byte sits just past 32 MiB. The content before it is
  // whole, yet the core must not start.
  tooLong.pieces = {{0, content}, {32 << 20, "x"}};
  const Case cases[] = {{"announced length", announced, true},
                        {"unknown length", unknown, true},
                        {"unknown length past 32 MiB", tooLong, false}};
  for (const Case& c : cases) {
    // Starts and content are recorded over the whole test, so each row begins with an empty
    // record.
    record_->Clear();
    NpHarness& b = Page();
    b.SetRoute(kContent, c.route);
    Embed* e = b.New(Standard());
    b.Serve();
    EXPECT_EQ(record_->starts, c.starts ? 1 : 0) << c.what;
    if (c.starts) {
      EXPECT_EQ(std::string(record_->contentBytes.begin(), record_->contentBytes.end()), content) << c.what;
    }
    // The row that did not start is destroyed like the others, and what it collected must be freed
    // as well.
    b.Destroy(e);
    EXPECT_EQ(b.LiveAllocations(), 0) << c.what;
  }
}

TEST_F(NpStreamTest, RequestsBecomeBlocksReadThroughTheReader) {
  NpHarness& b = Page();
  Started(b);
  ASSERT_NE(Site(), nullptr);
  // The 10003 bytes are expected to arrive in more than one block, and the different ending shows
  // whether the last one is complete.
  Route data;
  data.body = std::string(10000, 'q') + "end";
  b.SetRoute("http://pages.example/site/data.bin", data);
  // This type goes by way of a temporary file, unlike the plain request above, while the core is
  // to get the same kind of blocks.
  Route stream;
  stream.type = "application/x-kemra-stream";
  stream.body = std::string(9000, 's') + "tail";
  b.SetRoute("http://pages.example/site/music.kws", stream);
  Route errorPage;
  // A server's error page comes as a normal stream; a type of text/html for a ".kws" address is
  // what tells it apart.
  errorPage.type = "text/html";
  errorPage.body = "<html>not found</html>";
  b.SetRoute("http://pages.example/site/gone.kws", errorPage);
  EXPECT_EQ(
      Site()->vtbl->RequestUrl(Site(), "http://pages.example/site/data.bin", reinterpret_cast<void*>(0x101)),
      1);
  EXPECT_EQ(
      Site()->vtbl->RequestUrl(Site(), "http://pages.example/site/music.kws", reinterpret_cast<void*>(0x102)),
      1);
  EXPECT_EQ(
      Site()->vtbl->RequestUrl(Site(), "http://pages.example/site/gone.kws", reinterpret_cast<void*>(0x103)),
      1);
  b.Serve();
  // The blocks of one request are joined in the order they came, so a block lost, repeated or out
  // of order changes the text. The number passed with the request comes back in each block and is
  // how the three are kept apart.
  auto bytesOf = [&](UINT32 stream) {
    std::string all;
    for (const NpStandInBlock& k : record_->blocks)
      if (k.stream == stream) all += k.bytes;
    return all;
  };
  auto blocksOf = [&](UINT32 stream) {
    std::vector<NpStandInBlock> blocks;
    for (const NpStandInBlock& k : record_->blocks)
      if (k.stream == stream) blocks.push_back(k);
    return blocks;
  };
  EXPECT_EQ(bytesOf(0x101), data.body);
  EXPECT_EQ(bytesOf(0x102), stream.body) << "read back through the temporary file";
  const auto first = blocksOf(0x101);
  // The first block carries the first mark and the full size of 10003, and the last mark belongs
  // on the final one. At least two blocks are needed for these to be told apart.
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first.front().first, 1);
  EXPECT_EQ(first.front().bufferTime, 10000);
  EXPECT_EQ(first.front().total, data.body.size());
  EXPECT_EQ(first.back().last, 1);
  EXPECT_EQ(first.back().failed, 0);
  const auto gone = blocksOf(0x103);
  // A single block that is both failed and last ends the request, so the core is not left waiting
  // for more.
  ASSERT_EQ(gone.size(), 1u) << "an error page fails at once";
  EXPECT_EQ(gone[0].failed, 1);
  EXPECT_EQ(gone[0].last, 1);
  // The temporary file of the ".kws" stream is gone.
  for (const auto& f : fs::directory_iterator(root_ / "tmp"))
    EXPECT_EQ(f.path().filename().string().rfind("kws", 0), std::string::npos) << f.path();
}

TEST_F(NpStreamTest, ANetworkErrorEndsNormallyBeforeMinorEleven) {
  for (INT32 minor : {10, 11}) {
    // The record is cleared for each browser version, since Started expects the first start.
    record_->Clear();
    NpHarness& b = Page(minor);
    Started(b);
    Route cut;
    cut.body = std::string(5000, 'c');
    // The stream breaks off after 3000 of its 5000 bytes, so the core has part of the data when
    // the end is reported.
    cut.failAfter = 3000;
    b.SetRoute("http://pages.example/site/cut.bin", cut);
    // The address is relative: the route above is found only if the site resolves it against the
    // page's folder.
    Site()->vtbl->RequestUrl(Site(), "cut.bin", reinterpret_cast<void*>(0x201));
    b.Serve();
    ASSERT_FALSE(record_->blocks.empty());
    EXPECT_EQ(record_->blocks.back().last, 1);
    // The core gets a last block from both versions; what differs is whether that block is marked
    // as failed.
    EXPECT_EQ(record_->blocks.back().failed, minor >= 11 ? 1 : 0) << "minor " << minor;
  }
}

TEST_F(NpStreamTest, TheSeventeenthRequestGivesUpTheNewestWithoutStream) {
  NpHarness& b = Page();
  Started(b);
  // Nothing is served between the requests, so none of them has a stream yet. They are numbered
  // 0x301 to 0x311.
  for (UINT32 i = 1; i <= 17; ++i) {
    const std::string url = "http://pages.example/site/r" + std::to_string(i) + ".bin";
    EXPECT_EQ(Site()->vtbl->RequestUrl(Site(), url.c_str(), reinterpret_cast<void*>(uintptr_t{0x300 + i})),
              1);
  }
  // With sixteen waiting, the seventeenth pushes out the newest of them, the sixteenth: 0x300 + 16
  // is 0x310. The new request, 0x311, is kept. The record writes numbers in decimal, so the entry
  // ends in 784.
  EXPECT_EQ(Count(record_->calls, "ReleaseStream " + std::to_string(0x310)), 1u);
  EXPECT_EQ(Count(record_->calls, "ReleaseStream " + std::to_string(0x311)), 0u);
  // Setting the routes after the requests is early enough, because they are answered in Serve.
  for (UINT32 i = 1; i <= 17; ++i) {
    Route r;
    r.body = "body" + std::to_string(i);
    b.SetRoute("http://pages.example/site/r" + std::to_string(i) + ".bin", r);
  }
  b.Serve();
  std::vector<UINT32> finished;
  for (const NpStandInBlock& k : record_->blocks)
    if (k.last && !k.failed) finished.push_back(k.stream);
  // Seventeen were asked for and one was given up, which leaves sixteen that end without failure.
  EXPECT_EQ(finished.size(), 16u);
  EXPECT_EQ(std::count(finished.begin(), finished.end(), 0x310u), 0) << "the given-up request gets no data";
}

TEST_F(NpStreamTest, SiteOperations) {
  NpHarness& b = Page();
  Embed* e = Started(b);
  IShellSite* site = Site();
  EXPECT_EQ(site->vtbl->GetSiteKind(site), 2);
  EXPECT_EQ(site->vtbl->GetFrameRate(site), 15);
  // SetFrameRate 0 stops the timer, 10 restarts it at 100 ms.
  b.Advance(67);
  EXPECT_EQ(record_->idles, 1);
  EXPECT_EQ(site->vtbl->SetFrameRate(site, 0), 1);
  b.Advance(500);
  EXPECT_EQ(record_->idles, 1);
  // A negative rate is accepted but kept as 0, so the timer stays stopped.
  EXPECT_EQ(site->vtbl->SetFrameRate(site, -3), 1);
  EXPECT_EQ(site->vtbl->GetFrameRate(site), 0);
  EXPECT_EQ(site->vtbl->SetFrameRate(site, 10), 1);
  // 1000 / 10 is a period of 100 ms: after 99 nothing may have run, and one more brings the tick.
  // This also shows that the time spent stopped does not count.
  b.Advance(99);
  EXPECT_EQ(record_->idles, 1);
  b.Advance(1);
  EXPECT_EQ(record_->idles, 2);
  // PostUrl's buffer.
  const char body[] = "a=1&b=2";
  ShellPostRecord post{};
  post.size = sizeof post;
  // The length of "a=1&b=2" without its closing zero.
  post.bodyLength = 7;
  post.request = reinterpret_cast<void*>(0x401);
  // The record's texts must lie in low memory: the url and body are copied there.
  auto* low = static_cast<CHAR*>(LocalAlloc(LPTR, 64));
  std::strcpy(low, "http://pages.example/site/post.cgi");
  auto* lowBody = static_cast<CHAR*>(LocalAlloc(LPTR, 16));
  std::strcpy(lowBody, body);
  post.url = low;
  post.body = lowBody;
  EXPECT_EQ(site->vtbl->PostUrl(site, &post), 1);
  ASSERT_FALSE(b.Requests().empty());
  EXPECT_TRUE(b.Requests().back().post);
  // Headers, an empty line and the body make up the buffer. The line end after the body is not
  // counted in the Content-Length of 7.
  EXPECT_EQ(b.Requests().back().postBuffer,
            "Content-Type: application/x-www-form-urlencoded\nContent-Length: 7\n\na=1&b=2\n");
  LocalFree(low);
  LocalFree(lowBody);
  // TranslateFileUrl.
  const CHAR* t = site->vtbl->TranslateFileUrl(site, "file://C:\\dir\\a.kwc");
  // The colon of the drive becomes a bar, backslashes become slashes and a missing third slash is
  // put in. The next address has its three slashes already, so just the colon changes.
  EXPECT_STREQ(t, "file:///C|/dir/a.kwc");
  // The translated text is a new block that the caller has to free.
  LocalFree(const_cast<CHAR*>(t));
  t = site->vtbl->TranslateFileUrl(site, "file:///C:/a.kwc");
  EXPECT_STREQ(t, "file:///C|/a.kwc");
  LocalFree(const_cast<CHAR*>(t));
  // An address that is not a file's comes back as it was, its colon included.
  EXPECT_STREQ(site->vtbl->TranslateFileUrl(site, "http://h/a:b"), "http://h/a:b");
  // A web page's core may not read local files.
  const size_t before = b.Requests().size();
  EXPECT_EQ(site->vtbl->RequestUrl(site, "file:///etc/passwd", reinterpret_cast<void*>(0x402)), 0);
  EXPECT_EQ(b.Requests().size(), before);
  // Navigate, status.
  site->vtbl->Navigate(site, "http://pages.example/next.html", nullptr);
  site->vtbl->SetStatusText(site, "Loading");
  ASSERT_EQ(b.Navigations().size(), 1u);
  // A null target means the page's own frame.
  EXPECT_EQ(b.Navigations()[0].target, "_self");
  EXPECT_EQ(b.StatusTexts(), std::vector<std::string>{"Loading"});
  // The allocator companion.
  IShellAllocator* allocator = nullptr;
  // The allocator is a second interface of the site. Asking for it gives a reference of its own,
  // which the Release below returns.
  ASSERT_EQ(site->vtbl->QueryInterface(site, &IID_IShellAllocator, reinterpret_cast<void**>(&allocator)),
            S_OK);
  void* block = allocator->vtbl->Allocate(allocator, 100);
  EXPECT_NE(block, nullptr);
  // The block has to lie below 2 GiB, since the core's structures keep addresses in 32-bit words.
  EXPECT_LT(reinterpret_cast<uintptr_t>(block), uintptr_t{1} << 31);
  EXPECT_EQ(allocator->vtbl->Free(allocator, block), 1);
  allocator->vtbl->Release(allocator);
  // Dropping the pending requests of an object.
  Site()->vtbl->RequestUrl(site, "x1.bin", reinterpret_cast<void*>(0x501));
  // A second request stays pending beside the dropped one, so the drop has something it must pick
  // out by its number.
  Site()->vtbl->RequestUrl(site, "x2.bin", reinterpret_cast<void*>(0x502));
  site->vtbl->DropRequests(site, reinterpret_cast<void*>(0x501));
  // Cleared so that the loop below sees just the blocks delivered after the drop.
  record_->blocks.clear();
  b.Serve();
  for (const NpStandInBlock& k : record_->blocks) EXPECT_NE(k.stream, 0x501u);
  b.Destroy(e);
}

TEST_F(NpStreamTest, ARestartRequestsTheContentAgain) {
  NpHarness& b = Page();
  Started(b);
  Site()->vtbl->RequestRestart(Site());
  b.Advance(67);
  // The call for a restart is carried out at the frame timer's next tick, and that tick stops the
  // running core. The new one has to wait for the content, which comes with Serve.
  EXPECT_EQ(Count(record_->calls, "Stop"), 1u);
  b.Serve();
  EXPECT_EQ(record_->starts, 2);
  // A restart makes a second core object and does not start the first one again.
  EXPECT_EQ(record_->creates, 2);
  EXPECT_EQ(record_->pageUrl, kPage) << "the page URL is kept";
  b.Advance(67);
  EXPECT_GE(record_->idles, 1);
}

TEST_F(NpStreamTest, PrintingMessagesAndKeptResults) {
  NpHarness& b = Page();
  Embed* e = Started(b);
  NPPrint print{};
  print.mode = NP_EMBED;
  print.embedPrint.window.x = 5;
  print.embedPrint.window.y = 6;
  print.embedPrint.window.width = 30;
  print.embedPrint.window.height = 20;
  print.embedPrint.platformPrint = reinterpret_cast<void*>(uintptr_t{77});
  b.Plugin().print(&e->npp, &print);
  // The print record gives a place and a size, the core gets edges: 5 + 30 is 35 and 6 + 20 is 26.
  // The 77 is passed through as the device context.
  EXPECT_EQ(Count(record_->calls, "Paint 5 6 35 26 dc 77"), 1u);
  print = NPPrint{};
  print.mode = NP_FULL;
  // Set to true beforehand, so the false found after the call must have been written by the
  // plug-in.
  print.fullPrint.pluginPrinted = TRUE;
  b.Plugin().print(&e->npp, &print);
  EXPECT_FALSE(print.fullPrint.pluginPrinted) << "the browser prints a full page";
  // A button press focuses the window, then reaches the core as a block;
  // a palette change does not.
  SetFocus(0);
  // The position is y 5 in the high half and x 4 in the low one. The focus was taken away just
  // before, so finding it on the window shows that the press put it there.
  SendMessageA(e->window, WM_LBUTTONDOWN, 0, 0x00050004);
  EXPECT_EQ(GetFocus(), e->window);
  EXPECT_EQ(Count(record_->calls, "WindowMessage 0x201"), 1u);
  SendMessageA(e->window, WM_PALETTECHANGED, 0, 0);
  EXPECT_EQ(Count(record_->calls, "WindowMessage 0x311"), 0u);
  // A tick's result is kept and drawn at the paint rectangle's top-left.
  auto inked = [&] {
    // Counts the pixels in the top-left 16 by 16 whose first byte is not zero, at four bytes a
    // pixel. Rows are found by the view's own row length.
    platform::WindowPixelsView v{};
    platform::WindowPixels(e->window, &v);
    size_t n = 0;
    for (INT32 y = 0; y < 16; ++y)
      for (INT32 x = 0; x < 16; ++x) n += v.bits[static_cast<size_t>(y) * v.rowBytes + 4 * x] != 0;
    return n;
  };
  // The first count is taken before any tick has given a result, so the ink found later comes from
  // the result kept by the tick.
  UpdateWindow(e->window);
  EXPECT_EQ(inked(), 0u);
  record_->idleResult = 7;
  b.Advance(67);
  UpdateWindow(e->window);
  EXPECT_GT(inked(), 0u);
}

TEST_F(NpStreamTest, AFailedStartIsKeptAndStopsNothingElse) {
  NpHarness& b = Page();
  // Set before the content is served, because the core starts in Serve and gives this result
  // there. A result other than 0 counts as a failed start.
  record_->startResult = 21;
  Embed* e = b.New(Standard());
  b.Serve();
  EXPECT_EQ(record_->starts, 1);
  EXPECT_EQ(Count(record_->calls, "Release 0"), 1u) << "the core is released";
  b.Advance(500);
  EXPECT_EQ(record_->idles, 0) << "no frame timer";
  // An embed without a running core must still be destroyed and leave nothing allocated.
  b.Destroy(e);
  EXPECT_EQ(b.LiveAllocations(), 0);
}

// ---- Java ----------------------------------------------------------------------------------

TEST_F(NpStreamTest, JavaDoRunsLaterAndEventsReachOnEvent) {
  NpHarness& b = Page();
  // The content has not been served yet, so this embed has no core. Its name, "first", is what the
  // event at the end has to carry.
  Embed* e = b.New(Standard("first"));
  // Before a core: ignored.
  b.JavaDo(e, "cmd=early");
  b.Pump();
  b.Serve();
  ASSERT_EQ(record_->starts, 1);
  // The early command is dropped and not kept: even after the core has started it does not turn
  // up.
  EXPECT_EQ(Count(record_->calls, "Do cmd=early"), 0u);
  // The call queues its text and posts a message, and the core gets the text when Pump dispatches
  // that message.
  b.JavaDo(e, "cmd=ShowPerf");
  EXPECT_EQ(Count(record_->calls, "Do cmd=ShowPerf"), 0u) << "not before the message";
  b.Pump();
  EXPECT_EQ(Count(record_->calls, "Do cmd=ShowPerf"), 1u);
  // A 5001 with nothing queued, whatever its lParam: nothing.
  const size_t calls = record_->calls.size();
  // The queued text was used up by the Pump above, so this message finds nothing to run. Its
  // number is not an address of anything, and reading it as one could end the test in a crash.
  PostMessageA(e->window, WM_COMMAND, 5001, static_cast<LPARAM>(0x12345678));
  b.Pump();
  EXPECT_EQ(record_->calls.size(), calls);
  // Events to onEvent (name, text).
  Site()->vtbl->FireEvent(Site(), "Load Main");
  // The event reaches Java within the call, with no Pump between.
  ASSERT_EQ(e->events.size(), 1u);
  EXPECT_EQ(e->events[0], (std::pair<std::string, std::string>{"first", "Load Main"}));
}

TEST_F(NpStreamTest, WithoutJavaAnEventGoesNowhere) {
  NpHarness& b = Page(11, false);
  Embed* e = Started(b);
  Site()->vtbl->FireEvent(Site(), "Load Main");
  EXPECT_TRUE(e->events.empty());
  // The core goes on after the dropped event: the next period still brings its tick.
  b.Advance(67);
  EXPECT_EQ(record_->idles, 1);
}

}  // namespace
}  // namespace nptest
