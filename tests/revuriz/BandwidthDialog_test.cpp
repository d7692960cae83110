// The bandwidth dialog on a stream package of the test project: its lines
// at both intervals against the lines a separate Python model works out
// from the package's samples as the saved project file holds them, the raw
// sums of samples without duration, nothing for a package without samples,
// and "&Show Bandwidth..." running it.
#include "revuriz/project/BandwidthDialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "builder/blPackage.h"
#include "core/kernel/mmHeap.h"
#include "core/objects/uArray.h"
#include "framework/frButton.h"
#include "framework/frDialogScript.h"
#include "framework/frListBox.h"
#include "platform/win/User.h"
#include "tests/revuriz/OpenProjectFixture.h"
#include "tests/revuriz/PixelFiles.h"
#include "tests/support/TestPictures.h"

namespace {

constexpr UINT32 kShowBandwidth = 40362;

struct Sample {
  INT32 msec, behave, sound;
};

// What the dialog showed: its caption and list lines.
struct Shown {
  std::string caption;
  std::vector<std::string> lines;
  INT32 dialogs = 0;
  INT32 twoSec = 0, tenSec = 0;  // the radio buttons' values
};

class BandwidthDialogTest : public OpenProjectFixture {
 protected:
  blPackage* StreamPackage() {
    if (!stream) {
      stream = doc->DocOps()->NewPackage(doc, nullptr, "Flow");
      stream->pkgFlags |= blPkgfStream;
    }
    return stream;
  }
  void SetSamples(const std::vector<Sample>& samples) {
    blPackage* p = StreamPackage();
    if (!p->rates) p->rates = NewArray(uArrayClassDesc(), PoolOf(p), 8, sizeof(blBitRateElem), 0);
    uArray* rates = p->rates;
    rates->Ops()->Truncate(rates, 0);
    for (const Sample& s : samples) {
      const blBitRateElem e{s.msec, s.behave, s.sound};
      p->rates = rates = rates->Ops()->AddElems(rates, &e, 1, nullptr);
    }
  }
  // Runs the command on the selected stream package, choosing "2 sec" as a
  // click would when the interval is 2, and reads what the dialog shows.
  Shown Run(INT32 interval, UINT32 command = kShowBandwidth) {
    Shown shown;
    ClearFrameworkDialogScript();
    frDialogAnswer answer{static_cast<INT32>(kBandwidthDialogId), kBandwidthOkItem};
    answer.whileOpen = [&](frDialog* d) {
      ++shown.dialogs;
      CHAR text[128] = {};
      GetWindowTextA(d->platformWindow->window, text, sizeof text);
      shown.caption = text;
      if (interval == 2) {
        auto* two = static_cast<frButton*>(d->FindChild(kBandwidthTwoSecItem));
        two->SetValue(1);
        two->NotifyOwner();
      }
      auto* list = static_cast<frListBox*>(d->FindChild(kBandwidthListItem));
      for (INT32 i = 0; list && i < list->GetCount(); ++i) {
        CHAR line[kListTextBytes] = {};
        list->GetString(i, line, sizeof line);
        shown.lines.push_back(line);
      }
      shown.twoSec = static_cast<frButton*>(d->FindChild(kBandwidthTwoSecItem))->GetValue();
      shown.tenSec = static_cast<frButton*>(d->FindChild(kBandwidthTenSecItem))->GetValue();
      // Kept for a person to look at.
      DrainMessages();
      INT32 w = 0, h = 0;
      const std::vector<UINT32> pixels = WindowRgbPixels(d->platformWindow->window, &w, &h);
      if (!pixels.empty() && !shown.lines.empty())
        SaveTestPicture("revuriz", "bandwidth_" + std::to_string(interval), w, h, pixels);
    };
    QueueFrameworkDialogAnswer(answer);
    doc->DocOps()->ClearSelect(doc);
    doc->DocOps()->AddSelect(doc, StreamPackage(), 1, -1, 0);
    Command(command);
    return shown;
  }

  // Saves the project as the tool does and answers the lines the Python
  // model prints at the interval for the stream package's samples, which
  // it reads from the saved project file.
  std::vector<std::string> ModelLines(INT32 interval) {
    std::vector<std::string> lines;
    EXPECT_TRUE(doc->DocOps()->SaveProject(doc, nullptr, 0));
    const std::string cmd = "/usr/bin/python3 '" KEMRA_REVURIZ_TESTS "/revuriz/bandwidth_model.py' '" +
                            (dir_ / "project" / "game.bld").string() + "' Flow " + std::to_string(interval);
    FILE* out = popen(cmd.c_str(), "r");
    if (!out) return lines;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, out)) {
      std::string line = buffer;
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    EXPECT_EQ(pclose(out), 0);
    return lines;
  }

  blPackage* stream = nullptr;
};

TEST_F(BandwidthDialogTest, LinesFollowTheSamplesAtEitherInterval) {
  // Seven two-second samples; five of the first six-hundred-million bits
  // overflow 32 bits when summed.
  const std::vector<Sample> seven = {
      {2000, 600000000, 40000}, {2000, 600000000, 0}, {2010, 600000000, 12345}, {1990, 600000000, 7},
      {2000, 600000000, 1},     {2000, 3000, 64000},  {1500, 250, 32000},
  };
  struct Case {
    const char* what;
    std::vector<Sample> samples;
    INT32 interval;
    size_t lines;  // data lines below the two headers
  };
  const Case cases[] = {
      {"seven samples at 10 s: 5 and 2", seven, 10, 2},
      {"seven samples at 2 s", seven, 2, 7},
      {"no duration: the raw sums", {{0, 1500, 300}, {0, 20, 4}}, 10, 1},
      {"a negative duration counts as 0", {{2000, 8000, 2000}, {-5000, 4000, 0}, {2000, 100, 100}}, 2, 3},
      {"a short last interval", {{2000, 100, 0}, {2000, 0, 100}, {700, 70, 70}}, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetSamples(c.samples);
    const Shown shown = Run(c.interval);
    EXPECT_EQ(shown.dialogs, 1);
    EXPECT_EQ(shown.caption, "Flow Bandwidth");
    EXPECT_EQ(shown.twoSec, c.interval == 2 ? 1 : 0);
    EXPECT_EQ(shown.tenSec, c.interval == 10 ? 1 : 0);
    const std::vector<std::string> want = ModelLines(c.interval);
    ASSERT_EQ(want.size(), c.lines + 2);
    EXPECT_EQ(shown.lines, want);
  }
  // The raw sums, as written out by hand.
  SetSamples({{0, 1500, 300}, {0, 20, 4}});
  EXPECT_EQ(Run(10).lines.back(), "   0\t1824.0\t1520.0\t304.0");

  // The saved project reads again, and a package read from a file starts
  // without samples until its stream is written anew.
  ASSERT_FALSE(ModelLines(10).empty());
  panel->CloseProject();
  doc = app->OpenFile("K:\\project\\game.bld");
  ASSERT_NE(doc, nullptr);
  panel = FindProjectPanel(app);
  ASSERT_NE(panel, nullptr);
  stream = doc->DocOps()->FindPackage(doc, "Flow");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->rates ? stream->rates->numElems : 0, 0);
  EXPECT_TRUE(Run(10).lines.empty());
}

TEST_F(BandwidthDialogTest, APackageWithoutSamplesShowsNothing) {
  EXPECT_EQ(StreamPackage()->rates.get(), nullptr);
  Shown shown = Run(10);
  EXPECT_EQ(shown.dialogs, 1);
  EXPECT_TRUE(shown.lines.empty());
  EXPECT_TRUE(ModelLines(10).empty());
  SetSamples({});
  shown = Run(2);
  EXPECT_EQ(shown.dialogs, 1);
  EXPECT_TRUE(shown.lines.empty());
  EXPECT_TRUE(ModelLines(2).empty());
  ASSERT_EQ(FrameworkDialogsAnswered().size(), 1u);
  EXPECT_EQ(FrameworkDialogsAnswered()[0].result, 1);
}

}  // namespace
