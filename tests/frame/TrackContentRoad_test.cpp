// The content road of a behaviour: the sample's turning track (five keys
// over 4 seconds, samples/sample/world.kct) made through the transform track
// unit with SetTracks, saved as a ".bvr" file and read back into the built
// sample world's package in place of the track kcontent made from its text
// form; the package is written anew (the test-side package writer) and
// kemra-play plays it beside the built sample. Its frames are the sample's;
// the track converted to curves (Axis XYZ, and Euler XYZ) plays the key
// poses at the key times.
// Frames are saved for a person (SaveTestPicture).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/math/fxMat4.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeXform.h"
#include "frame/ContentRoad.h"
#include "frame/auBeXform.h"
#include "support/PlayFrames.h"

namespace track_content_road_test {

using namespace content_road;

// The sample's track: relative times and turns about y, each after a tilt
// of -25 degrees about x, over a time base of 4 seconds.
constexpr REAL kTimeBase = 4.0f;
constexpr REAL kTilt = -25.0f;
struct SpinKey {
  REAL t, turn;
};
constexpr SpinKey kSpin[] = {{0.0f, 0.0f}, {0.25f, 90.0f}, {0.5f, 180.0f}, {0.75f, 270.0f}, {1.0f, 360.0f}};

// kemra-play at 5 frames a second for 21 frames: a whole turn (frame k at
// (k - 1) / 5 seconds after the track starts) and the first frame of the
// next.
constexpr INT32 kFps = 5, kFrames = 21;

class TrackContentRoadTest : public ContentRoadTest {
 protected:
  // The track as the tool makes it: rows of Euler XYZ values (the tilt, the
  // turn, no roll, at the origin, scale 1) set on a transform track "Spin"
  // of the geometry "Cube" with the sample's time base.
  auBeXform* MakeTrack() {
    auto* track = NewUnit<auBeXform>("auBeXform", nullptr, "SpinCube", "BeXform");
    track->BeOps()->SetBehaviorName(track, "Spin", "Cube");
    track->BeOps()->SetTimeBase(track, kTimeBase);
    uArray* rows = NewArray(uArrayClassDesc(), pool_, 8, 8 * sizeof(REAL), 0);
    for (const SpinKey& k : kSpin) {
      const REAL row[8] = {k.t, kTilt, k.turn, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
      rows = uArray::AddOne(rows, row, nullptr);
    }
    track->XformOps()->SetTracks(track, rows, auTrackEulerXYZ);
    rows->vtbl->Release(rows);
    return track;
  }

  // kemra-play's frames of the content, RGB rows from the top.
  std::vector<Rgb> PlayAll(const fs::path& content, const char* run) {
    const fs::path out = dir_ / run / "frames";
    const int status = playframes::RunPlay(PlayProgram().string(), content.string(), kFrames, out, dir_ / run,
                                           {"--fps", std::to_string(kFps)});
    EXPECT_EQ(status, 0) << run;
    std::vector<Rgb> frames;
    for (INT32 tick = 1; tick <= kFrames; ++tick) {
      PngImage image = playframes::PlayFrame(out, tick);
      EXPECT_EQ(image.width, kWidth) << run << " frame " << tick;
      frames.push_back(image.rgb);
    }
    return frames;
  }

  // The track converted to curves of the type (a point per key), saved as
  // a .bvr file and played in the sample in place of the text form's.
  std::vector<Rgb> PlayCurves(auBeXform* track, INT32 type, const char* run) {
    track->XformOps()->ConvertToCurve(track, type, TRUE, 0.0f);
    EXPECT_TRUE(track->KeyOps()->IsCurve(track)) << run;
    const std::string file = std::string("K:\\") + run + ".bvr";
    track->BeOps()->SaveTo(track, file.c_str(), FALSE, TRUE);
    BuildRoadContent(file.c_str(), dir_ / run);
    return PlayAll(dir_ / run / "sample.kwc", run);
  }
};

// The pixels whose channels lie more than kNear apart: the measure by
// which the player's frames match the render view's (PlaySample), which a
// pose off by a few ten-millionths of the matrix entries stays within.
constexpr INT32 kNear = 3;
constexpr INT32 kMostBeyond = kWidth * kHeight / 200;  // 0.5 %
INT32 PixelsBeyond(const Rgb& a, const Rgb& b) {
  INT32 beyond = 0;
  for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
    bool far = false;
    for (size_t c = 0; c < 3; ++c) far = far || std::abs(a[i + c] - b[i + c]) > kNear;
    beyond += far;
  }
  return beyond;
}

// A real as "%g" writes it, read back.
REAL ThroughText(REAL v) {
  CHAR text[64];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return std::strtof(text, nullptr);
}

// The track made through the units holds the text form's matrices to the
// rounding of single precision; its .bvr file holds them as "%g" writes
// reals (six significant digits), and the keys read back are those. Played
// in the sample in place of the text form's track, every frame is the
// sample's within the player's measure; the "%g" rounding (up to 5e-7 of a
// matrix entry) moves a few edge pixels and one face's shade by 4 at the
// half turn, where kcontent's own keys and the file's differ in the last
// digits (see the report printed per frame).
//
// Converted to curves (Axis XYZ, a point per key), the track plays the
// keys' poses at the key times, 0, 1, 2, 3 and 4 seconds (frames 1, 6, 11,
// 16 and 21), within the same measure. Between keys the curves interpolate
// the axis-angle vector value by value, not the rotation from one key to the
// next as matrix keys do, so the turn about the tilted axis takes another
// path; after the half turn the vectors kept near their predecessors run
// from (56.5, 255.1, -56.5) to (335, 0, 0), and the cube rolls over on the
// way (its bottom shows at 3.4 s). Those frames are only printed.
//
// Converted to Euler XYZ curves the track fares no better between keys: each
// key's matrix gives its own angles, the y angle within +-90 degrees, so
// the keys become (-25, 0, 0), (155, 90, -180), (155, 0, -180),
// (-25, -90, 0) and (-25, 0, 0), and between keys the x and z angles swing
// through 180 degrees and the cube tumbles. Measured, every frame between
// keys has 11060 to 19286 of the 76800 pixels beyond the measure (14 to
// 25 %, against 337 to 3111 for Axis XYZ in the first half turn and up to
// 18426 after it), so no tolerance between keys holds for either form;
// Axis XYZ, the unit's own mode for new tracks, stays the first case. The
// Euler curves are held to the key poses at the key times, with the y
// angle's points 0, 90, 0, -90, 0.
TEST_F(TrackContentRoadTest, ATrackMadeThroughTheUnitsPlaysAsTheSamplesTextForm) {
  ASSERT_FALSE(SampleWorldFile().empty());
  auBeXform* made = MakeTrack();
  ASSERT_EQ(made->KeyOps()->GetNumKeys(made), 5);
  made->BeOps()->SaveTo(made, "K:\\spin.bvr", FALSE, TRUE);

  Pool* sample = LoadSampleWorld();
  ASSERT_NE(sample, nullptr);
  auto* text = static_cast<BeXform*>(sample->root2->Ops()->FindObject(sample->root2, BeXformClass(), "Spin"));
  ASSERT_NE(text, nullptr);
  auBeXform* read = ReadTrack("K:\\spin.bvr", pool_);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(Outline(read), "auBeXform SpinCube");
  EXPECT_EQ(read->GetTimeBase(), kTimeBase);
  ASSERT_EQ(read->KeyOps()->GetNumKeys(read), Count(text->hKeys));
  for (INT32 i = 0; i < Count(text->hKeys); ++i) {
    mdXformKey ours{}, back{}, theirs{};
    made->KeyOps()->GetKey(made, i, &ours);
    read->KeyOps()->GetKey(read, i, &back);
    std::memcpy(&theirs, text->hKeys->Ops()->GetElemPtr(text->hKeys, i), sizeof theirs);
    EXPECT_EQ(ours.t, theirs.t) << i;
    EXPECT_EQ(back.t, theirs.t) << i;
    const REAL* a = reinterpret_cast<const REAL*>(&ours.mat);
    const REAL* r = reinterpret_cast<const REAL*>(&back.mat);
    const REAL* b = reinterpret_cast<const REAL*>(&theirs.mat);
    for (INT32 v = 0; v < 12; ++v) {
      EXPECT_NEAR(a[v], b[v], 2.5e-7f) << "key " << i << " value " << v;
      EXPECT_EQ(r[v], ThroughText(a[v])) << "key " << i << " value " << v;
    }
  }
  sample->vtbl->Release(sample);

  BuildRoadContent("K:\\spin.bvr", dir_ / "road");
  const std::vector<Rgb> played = PlayAll(fs::path(SampleWorldFile()).parent_path() / "sample.kwc", "sample");
  const std::vector<Rgb> road = PlayAll(dir_ / "road" / "sample.kwc", "road");

  const std::vector<Rgb> curve = PlayCurves(made, auTrackAxisXYZ, "curve");

  auBeXform* euler = MakeTrack();
  const std::vector<Rgb> eulerCurve = PlayCurves(euler, auTrackEulerXYZ, "euler");
  const INT32 yFirst = euler->XformOps()->GetCurveStart(euler, 1);
  ASSERT_EQ(euler->XformOps()->GetCurveStart(euler, 2) - yFirst, 5);
  constexpr REAL kEulerY[] = {0.0f, 90.0f, 0.0f, -90.0f, 0.0f};
  for (INT32 k = 0; k < 5; ++k) {
    REAL t = 0.0f, y = 0.0f;
    euler->KeyOps()->GetControlPt(euler, yFirst + k, &t, &y);
    EXPECT_EQ(t, kSpin[k].t) << k;
    EXPECT_NEAR(y, kEulerY[k], 0.001f) << k;
  }

  for (INT32 i = 0; i < kFrames; ++i) {
    ASSERT_EQ(played[i].size(), static_cast<size_t>(3 * kWidth * kHeight)) << i;
    const INT32 frame = i + 1;
    const INT32 roadBeyond = PixelsBeyond(road[i], played[i]);
    const INT32 curveBeyond = PixelsBeyond(curve[i], played[i]);
    const INT32 eulerBeyond = PixelsBeyond(eulerCurve[i], played[i]);
    std::printf(
        "frame %2d: matrix keys %d pixels apart (%d beyond %d), Axis XYZ curves %d apart (%d beyond), "
        "Euler XYZ curves %d apart (%d beyond)\n",
        frame, PixelsApart(road[i], played[i]), roadBeyond, kNear, PixelsApart(curve[i], played[i]),
        curveBeyond, PixelsApart(eulerCurve[i], played[i]), eulerBeyond);
    EXPECT_LE(roadBeyond, kMostBeyond) << "frame " << frame;
    if (i % (kFps * static_cast<INT32>(kTimeBase) / 4) == 0) {
      EXPECT_LE(curveBeyond, kMostBeyond) << "frame " << frame;
      EXPECT_LE(eulerBeyond, kMostBeyond) << "frame " << frame;
    }
    const std::string n = std::to_string(frame);
    EXPECT_TRUE(SaveFrame("TrackContentRoad", ("sample-" + n).c_str(), played[i]));
    EXPECT_TRUE(SaveFrame("TrackContentRoad", ("road-" + n).c_str(), road[i]));
    EXPECT_TRUE(SaveFrame("TrackContentRoad", ("curve-" + n).c_str(), curve[i]));
    EXPECT_TRUE(SaveFrame("TrackContentRoad", ("euler-" + n).c_str(), eulerCurve[i]));
  }
}

}  // namespace track_content_road_test
