// The standard-file service's dialogs driven as a user would: the file
// dialog shown for each operation (its part, filter, index and record
// size), the answers brought into the caller's forms, the options kept
// between dialogs, and the filter buffer's bound.
#include "revuriz/spStdFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Folders.h"
#include "platform/win/User.h"
#include "revuriz/videoSvc.h"
#include "tests/revuriz/PixelFiles.h"
#include "tests/revuriz/RevurizFixture.h"
#include "tests/support/FileDialogDriver.h"
#include "tests/support/TestPictures.h"

namespace fs = std::filesystem;

namespace {

// The service's dialogs are modal, so a test first queues a drive with Drive, then makes the
// service call, and the drive works the open dialog from inside that call. What the drive sees
// goes into captured locals, and Shown() is read once the call has returned.
class spStdFileTest : public RevurizFixture {
 protected:
  void SetUp() override {
    RevurizFixture::SetUp();
    platform::ClearFileDialogs();
    platform::ClearMessageBoxes();
    files = host->GetStdFile();
    // A fatal failure in SetUp keeps the test body from running, so the tests use `files` without
    // a null check.
    ASSERT_NE(files, nullptr);
    root = fs::path(::testing::TempDir()) / "stdfile_dialogs";
    // Leftovers of an aborted run must go first, because the tests compare the folder's listing
    // entry by entry.
    fs::remove_all(root);
    fs::create_directories(root / "sub");
    // The names give two model types, a sound, a type that no filter asks for and a file one level
    // down, so a listing tells which filter and folder are in force. The content is a single "x";
    // a test that needs real sound must overwrite tone.wav.
    for (const char* name : {"tone.wav", "boat.mdl", "boat.lwo", "notes.txt", "sub/inner.mdl"})
      std::ofstream(root / name) << "x";
    folder = platform::EnginePath(root.string().c_str());
    // The current folder belongs to the whole process, so it is saved here and put back in
    // TearDown; otherwise later tests would start in a deleted folder.
    char cwd[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof cwd, cwd);
    startFolder = cwd;
    // The dialogs without an initial path start in the current folder.
    SetCurrentDirectoryA(folder.c_str());
  }
  void TearDown() override {
    // The test folder must stop being the current folder before remove_all, since Windows does not
    // delete a process's current directory.
    SetCurrentDirectoryA(startFolder.c_str());
    platform::ClearFileDialogs();
    platform::ClearMessageBoxes();
    fs::remove_all(root);
    RevurizFixture::TearDown();
  }
  const spStdFileMethods* Ops() const { return files->Ops(); }
  // Valid once a dialog has been shown since the last clear; on an empty list back() has no
  // element to refer to.
  const platform::FileDialogShown& Shown() const { return platform::FileDialogsShown().back(); }
  static void Drive(std::function<void(HWND)> drive) { platform::QueueFileDialogAnswer({false, "", drive}); }
  // Picks the entry in the list and presses OK.
  static void Pick(const std::string& entry) {
    Drive([entry](HWND d) {
      ASSERT_TRUE(FileDialogClickEntry(d, entry));
      FileDialogClick(d, IDOK);
    });
  }
  std::string In(const std::string& name) const { return folder + "\\" + name; }

  spStdFile* files = nullptr;
  fs::path root;
  std::string folder;  // the test folder in drive form
  std::string startFolder;
};

const UINT32 kSfWav = StdFileType(".wav");
const UINT32 kSfMdl = StdFileType(".mdl");
const UINT32 kSfLwo = StdFileType(".lwo");
const UINT32 kSfBvr = StdFileType(".bvr");

using SfFilters = std::vector<std::pair<std::string, std::string>>;

TEST_F(spStdFileTest, OpenFileShowsTheDialogOfItsTypes) {
  const SfFilters allFiles = {{"All files", "*.*"}};
  struct Case {
    const char* what;
    std::vector<UINT32> types;
    int32_t templateId;  // 199: the media dialog with "Preview"
    SfFilters filters;
    // Counted from one, as in OPENFILENAME: 3 selects "All files" in the model and object case, 1
    // selects the behaviours in the last. The check on shownTypes therefore subtracts one.
    uint32_t filterIndex;
  };
  const Case cases[] = {
      {"one sound type", {kSfWav}, kStdFileMediaTemplate, allFiles, 1},
      {"no types", {}, kStdFileMediaTemplate, allFiles, 1},
      {"model and object",
       {kSfMdl, kSfLwo},
       0,
       {{"Model files (*.mdl)", "*.mdl"}, {"LightWave Object files (*.lwo)", "*.lwo"}, {"All files", "*.*"}},
       3},
      {"behaviours", {kSfBvr, 0}, 0, {{"Behavior files (*.bvr)", "*.bvr"}, {"All files", "*.*"}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared each round so that the size check below counts this round's dialog alone.
    platform::ClearFileDialogs();
    std::vector<std::string> shownTypes;
    // The drive reads the type list and presses no button; the call is still expected to return,
    // with 0.
    Drive([&](HWND d) { shownTypes = FileDialogTypes(d); });
    spStdFileResult result{};
    // For the empty case the count is 0 and data() may be null, so this also covers a call without
    // a type array.
    EXPECT_EQ(Ops()->OpenFile(files, static_cast<INT32>(c.types.size()), c.types.data(), nullptr, nullptr,
                              &result, nullptr),
              0);
    ASSERT_EQ(platform::FileDialogsShown().size(), 1u);
    EXPECT_EQ(Shown().templateId, c.templateId);
    EXPECT_EQ(Shown().filters, c.filters);
    EXPECT_EQ(Shown().filterIndex, c.filterIndex);
    // Null is passed as the last argument, and the dialog is still expected to belong to the
    // fixture's frame window.
    EXPECT_EQ(Shown().owner, frame);
    // Fatal, because the next line indexes shownTypes by the expected filter position.
    ASSERT_EQ(shownTypes.size(), c.filters.size());
    EXPECT_EQ(shownTypes[c.filterIndex - 1], c.filters[c.filterIndex - 1].first);
  }
}

TEST_F(spStdFileTest, APickedFileComesBackAsItsFullPathAndTitle) {
  std::vector<std::string> entries;
  Drive([&](HWND d) {
    entries = FileDialogEntries(d);
    // A failed ASSERT inside a drive leaves the lambda, not the test: OK is then not pressed, and
    // the checks after the call report the rest.
    ASSERT_TRUE(FileDialogClickEntry(d, "boat.mdl"));
    // One click on an entry puts its name into the name field, from where OK takes it.
    EXPECT_EQ(FileDialogName(d), "boat.mdl");
    FileDialogClick(d, IDOK);
  });
  spStdFileResult result{};
  const UINT32 types[] = {kSfMdl};
  ASSERT_EQ(Ops()->OpenFile(files, 1, types, "Open Model", folder.c_str(), &result, nullptr), 1);
  EXPECT_EQ(std::string(result.path), In("boat.mdl"));
  EXPECT_EQ(std::string(result.title), "boat.mdl");
  EXPECT_EQ(result.reserved[0], 0u);
  EXPECT_EQ(result.reserved[1], 0u);
  // The folder given starts the dialog; its list holds the way up, the
  // folders and the files of the type shown first, all files for models.
  EXPECT_EQ(Shown().folder, folder);
  // The caller's title replaces the default one; the other calls in this test file mostly pass
  // null there.
  EXPECT_EQ(Shown().title, "Open Model");
  EXPECT_EQ(entries,
            (std::vector<std::string>{"[..]", "[sub]", "boat.lwo", "boat.mdl", "notes.txt", "tone.wav"}));
}

// The list follows the type and the folder the user chooses: the model
// type, the folder list's entry above, "[sub]" opened, "[..]" back.
TEST_F(spStdFileTest, TheListFollowsTheTypeAndFolderChosen) {
  std::vector<std::vector<std::string>> seen;
  Drive([&](HWND d) {
    // The list control counts from zero, unlike filterIndex: 0 is the "*.mdl" entry, which is why
    // boat.lwo and the other files are missing from the first listing.
    ASSERT_TRUE(FileDialogChoose(d, kFileDialogTypeList, 0));
    seen.push_back(FileDialogEntries(d));
    // The 2 asks for a double click, which opens a folder in place and, on a file, ends the dialog
    // as OK would.
    ASSERT_TRUE(FileDialogClickEntry(d, "[sub]", 2));
    seen.push_back(FileDialogEntries(d));
    ASSERT_TRUE(FileDialogClickEntry(d, "[..]", 2));
    seen.push_back(FileDialogEntries(d));
    platform::ListControlShown folders;
    ASSERT_TRUE(platform::ReadListControl(FileDialogItem(d, kFileDialogFolderList), &folders));
    ASSERT_GE(folders.entries.size(), 2u);
    EXPECT_EQ(folders.entries.back(), folder);
    EXPECT_EQ(folders.entries.front(), "Z:\\");
    // The folder list runs from the drive's root down to the current folder, its last entry, so
    // size - 2 is the parent. The size check above keeps this index from going negative.
    ASSERT_TRUE(FileDialogChoose(d, kFileDialogFolderList, static_cast<int32_t>(folders.entries.size()) - 2));
    // Only the first entry is kept, because the parent is the shared temporary directory and the
    // rest of its listing is not under the test's control.
    seen.push_back({FileDialogEntries(d).front()});
    FileDialogClickEntry(d, "[" + root.filename().string() + "]", 2);
    FileDialogClickEntry(d, "[sub]", 2);
    FileDialogClickEntry(d, "inner.mdl", 2);  // opens it
  });
  spStdFileResult result{};
  const UINT32 types[] = {kSfMdl, kSfLwo};
  ASSERT_EQ(Ops()->OpenFile(files, 2, types, nullptr, nullptr, &result, nullptr), 1);
  // Fatal, since a drive that stopped at one of its own ASSERTs would leave fewer listings than
  // the lines below index.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], (std::vector<std::string>{"[..]", "[sub]", "boat.mdl"}));
  EXPECT_EQ(seen[1], (std::vector<std::string>{"[..]", "inner.mdl"}));
  EXPECT_EQ(seen[2], seen[0]);
  EXPECT_EQ(seen[3], (std::vector<std::string>{"[..]"}));
  EXPECT_EQ(std::string(result.path), In("sub\\inner.mdl"));
  EXPECT_EQ(std::string(result.title), "inner.mdl");
}

TEST_F(spStdFileTest, CancelClearsTheResultAndAMissingFileKeepsTheDialogOpen) {
  int32_t boxesWhileOpen = 0;
  Drive([&](HWND d) {
    FileDialogType(d, "absent.mdl");
    FileDialogClick(d, IDOK);
    // Counted while the dialog is still open, to show that the box came from the OK on the absent
    // name and that Cancel was still there to be pressed afterwards.
    boxesWhileOpen = static_cast<int32_t>(platform::MessageBoxesShown().size());
    FileDialogClick(d, IDCANCEL);
  });
  spStdFileResult result{};
  // Filled with a nonzero pattern so that a result the call leaves untouched cannot pass for a
  // cleared one.
  std::memset(&result, 0x55, sizeof result);
  const UINT32 types[] = {kSfMdl};
  // The initial path names a file here, not a folder; the dialog is expected to split it and start
  // in the folder part.
  EXPECT_EQ(Ops()->OpenFile(files, 1, types, nullptr, In("boat.mdl").c_str(), &result, nullptr), 0);
  EXPECT_EQ(boxesWhileOpen, 1);
  EXPECT_NE(platform::MessageBoxesShown()[0].text.find("File not found"), std::string::npos);
  const spStdFileResult cleared{};
  // Compares the whole record, so path, title and reserved words all have to be zero after a
  // cancel.
  EXPECT_EQ(std::memcmp(&result, &cleared, sizeof result), 0);
  // The initial name went into the name field of the dialog, its folder shown.
  EXPECT_EQ(Shown().folder, folder);
  // An error of 0 tells a plain cancel from a dialog that failed.
  EXPECT_EQ(Shown().error, 0u);
}

TEST_F(spStdFileTest, APackageDialogAnswersTheFolderAndNamesAndTheChoice) {
  struct Case {
    const char* what;
    std::vector<int32_t> clicks;  // the package choice's buttons
    std::vector<std::string> picks;
    // The answer reports the package choice, not how many files were picked: the second case picks
    // one file and answers 2. With no button clicked the choice stands at the current package, 1.
    INT32 answer;
    // Folder, zero, each name with its zero, then one more zero to end the list; hence the two
    // bars at the end of every expected string. A single pick uses the same form instead of one
    // joined path.
    std::string list;  // the buffer as folder and names, zeros shown as '|'
  };
  const std::string f = folder;
  const Case cases[] = {
      {"one file, current package", {}, {"boat.mdl"}, 1, f + "|boat.mdl||"},
      {"new package", {kStdFileNewPackage}, {"tone.wav"}, 2, f + "|tone.wav||"},
      {"new stream", {kStdFileNewStream}, {"boat.mdl", "tone.wav"}, 3, f + "|boat.mdl|tone.wav||"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drive([&](HWND d) {
      for (int32_t id : c.clicks) FileDialogClick(d, id);
      if (c.picks.size() == 1) {
        FileDialogClickEntry(d, c.picks[0]);
      } else {
        std::string names;
        // Several names typed into the name field must each be in quotes to be read as separate
        // files.
        for (const std::string& p : c.picks) names += "\"" + p + "\" ";
        FileDialogType(d, names);
      }
      FileDialogClick(d, IDOK);
    });
    CHAR buffer[600];
    std::memset(buffer, 0x55, sizeof buffer);
    const UINT32 types[] = {kSfMdl, kSfWav};
    EXPECT_EQ(Ops()->OpenFilesForPackage(files, 2, types, nullptr, buffer, sizeof buffer, nullptr), c.answer);
    // Copied by length rather than as a C string, which would stop at the zero after the folder.
    std::string list(buffer, c.list.size());
    std::replace(list.begin(), list.end(), '\0', '|');
    EXPECT_EQ(list, c.list);
    EXPECT_EQ(Shown().templateId, kStdFilePackageTemplate);
    EXPECT_EQ(Shown().filters.front().first, "All Supported Files");
  }
  // Cancelled: 0 and the buffer cleared.
  CHAR buffer[600];
  std::memset(buffer, 0x55, sizeof buffer);
  EXPECT_EQ(Ops()->OpenFilesForPackage(files, 0, nullptr, nullptr, buffer, sizeof buffer, nullptr), 0);
  // The check covers the first 520 bytes of the 600 in the buffer, and says nothing about the
  // rest.
  EXPECT_EQ(std::count(buffer, buffer + 520, 0), 520);
}

TEST_F(spStdFileTest, ASelectionLongerThanTheBufferIsRefusedWhole) {
  Drive([](HWND d) {
    FileDialogType(d, "\"boat.mdl\" \"boat.lwo\" \"notes.txt\"");
    FileDialogClick(d, IDOK);
  });
  // The whole selection needs the folder plus 30 bytes: 1 for the folder's zero, 9 + 9 + 10 for
  // the names with theirs, and 1 to end the list. That is ten more than this length, wherever the
  // temporary folder lies.
  const INT32 length = static_cast<INT32>(folder.size()) + 20;  // room for the folder and one name
  std::vector<CHAR> buffer(static_cast<size_t>(length), 'x');
  EXPECT_EQ(Ops()->OpenFiles(files, 0, nullptr, nullptr, buffer.data(), length, nullptr), 0);
  // The entire buffer must be zero: a list cut to the names that fit would look to the caller like
  // a complete selection.
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), length);
  // The answer 0 is the same as for a cancel, so the recorded error is what shows that the size
  // was the reason.
  EXPECT_EQ(Shown().error, FNERR_BUFFERTOOSMALL);
}

TEST_F(spStdFileTest, ThePreviewOptionCarriesToTheNextMediaDialog) {
  std::vector<uint32_t> startedChecked;
  // Records the box as the dialog opens, before any click, so each entry shows what the previous
  // dialog left behind. It ends with Cancel on purpose: the option has to carry over even when no
  // file is taken.
  auto look = [&](bool click) {
    Drive([&, click](HWND d) {
      startedChecked.push_back(IsDlgButtonChecked(FileDialogPart(d), kStdFilePreviewBox));
      if (click) FileDialogClick(d, kStdFilePreviewBox);
      FileDialogClick(d, IDCANCEL);
    });
    spStdFileResult result{};
    Ops()->OpenMediaFile(files, 1, &kSfWav, nullptr, nullptr, &result, nullptr);
  };
  look(true);
  look(false);
  // The media dialog as a person sees it, Preview checked (written for a look).
  Drive([](HWND d) {
    FileDialogClickEntry(d, "tone.wav");
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> pixels = WindowRgbPixels(d, &w, &h);
    EXPECT_TRUE(SaveTestPicture("stdfile", "media_dialog", w, h, pixels));
  });
  spStdFileResult shown{};
  Ops()->OpenMediaFile(files, 1, &kSfWav, nullptr, nullptr, &shown, nullptr);
  look(true);  // unchecked again
  look(false);
  // The first look finds the box clear and checks it, the second finds it checked, the picture
  // dialog leaves it alone, the third finds it checked and clears it, and the fourth finds it
  // clear.
  EXPECT_EQ(startedChecked, (std::vector<uint32_t>{BST_UNCHECKED, BST_CHECKED, BST_CHECKED, BST_UNCHECKED}));
}

// A mono 16-bit tone of `hz` at 22,050 samples a second, `seconds` long.
void SfWriteToneWav(const fs::path& path, double hz, double seconds) {
  // The count is in samples: 4 seconds give 88,200 samples and 176,400 bytes of data.
  const uint32_t rate = 22050, count = static_cast<uint32_t>(rate * seconds);
  std::vector<int16_t> samples(count);
  for (uint32_t i = 0; i < count; ++i)
    samples[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * hz * i / rate));
  // These write the value's bytes as they lie in memory, which matches the little-endian order of
  // a WAV file on a little-endian machine.
  auto u32 = [](std::ofstream& o, uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::ofstream& o, uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
  std::ofstream o(path, std::ios::binary);
  o.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data chunk's header make 36, plus the samples.
  u32(o, 36 + count * 2);
  o.write("WAVEfmt ", 8);
  // A 16-byte format chunk follows: PCM, one channel, the sample rate, bytes per second, 2 bytes
  // per frame and 16 bits per sample.
  u32(o, 16);
  u16(o, 1);
  u16(o, 1);
  u32(o, rate);
  u32(o, rate * 2);
  u16(o, 2);
  u16(o, 16);
  o.write("data", 4);
  u32(o, count * 2);
  o.write(reinterpret_cast<const char*>(samples.data()), count * 2);
}

// The mix's left channel from `from` on: its frequency from the rising
// zero crossings and its peak.
void SfMixTone(size_t from, double* hz, int32_t* peak) {
  // The mix is interleaved stereo, so `from` counts frames and frame n has its left sample at
  // index 2 * n.
  const std::vector<int16_t> mix = platform::AudioMix();
  int32_t crossings = 0;
  *peak = 0;
  size_t frames = 0;
  // Starts one frame after `from`, because each step also looks back at the left sample before it.
  for (size_t i = 2 * from + 2; i + 1 < mix.size(); i += 2, ++frames) {
    // Counts once per cycle. A silent stretch adds nothing, since zero is not below zero, but its
    // frames still lengthen the time and lower the frequency.
    if (mix[i - 2] < 0 && mix[i] >= 0) ++crossings;
    *peak = std::max<int32_t>(*peak, std::abs(mix[i]));
  }
  *hz = frames ? crossings * static_cast<double>(platform::kAudioMixRate) / frames : 0;
}

// Preview on, the tone selected: the device plays it while it stays
// selected; another selection, and closing the dialog, stop it.
TEST_F(spStdFileTest, ThePreviewPlaysTheSelectedSoundUntilAnotherSelectionOrTheEnd) {
  videoSvc* video = host->GetVideo();
  if (!video || video->loadFailed) GTEST_SKIP() << "built without the media libraries";
  // Replaces the one-byte file from SetUp. Four seconds outlast all the playing below, so silence
  // there means the sound was stopped and not that it ran out.
  SfWriteToneWav(root / "tone.wav", 440, 4);
  // Done before the dialog opens, so that measuring from frame 0 hears this test's sound.
  platform::ResetAudioDevice();
  // Moves the fake clock in 20 ms steps and polls the video service after each, so 500 ms make 25
  // rounds. The audio is caught up at the end, before the mix is read.
  auto play = [&](uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 20) {
      platform::AdvanceFakeClock(20);
      video->Ops()->PollEvents(video);
    }
    platform::AudioCatchUp();
  };
  double hz = 0, quietHz = 0, endHz = 0;
  int32_t peak = 0, quietPeak = 0, endPeak = 0;
  // The starting values are the opposite of what is expected, so a drive that never ran fails the
  // checks instead of passing them.
  bool playing = false, stillPlaying = true;
  size_t mark = 0;
  Drive([&](HWND d) {
    FileDialogClick(d, kStdFilePreviewBox);
    FileDialogClickEntry(d, "tone.wav");
    play(500);
    playing = video->Ops()->AnyPlaying(video) != 0;
    SfMixTone(0, &hz, &peak);
    FileDialogClickEntry(d, "boat.mdl");
    stillPlaying = video->Ops()->AnyPlaying(video) != 0;
    // Half the sample count is the frame count, marking where the mix stands after the change of
    // selection; the quiet part is measured from here on.
    mark = platform::AudioMix().size() / 2;
    play(300);
    SfMixTone(mark, &quietHz, &quietPeak);
    // Selected again so that the dialog is cancelled with the tone playing, which puts the stop on
    // closing to the test as well.
    FileDialogClickEntry(d, "tone.wav");
    play(200);
    FileDialogClick(d, IDCANCEL);
  });
  spStdFileResult result{};
  EXPECT_EQ(Ops()->OpenMediaFile(files, 1, &kSfWav, nullptr, nullptr, &result, nullptr), 0);
  EXPECT_TRUE(playing);
  // Over half a second one crossing more or less shifts the result by 2 Hz, so 15 Hz leaves room
  // for a few at the edges.
  EXPECT_NEAR(hz, 440, 15);
  EXPECT_GT(peak, 6000);
  EXPECT_FALSE(stillPlaying);
  EXPECT_EQ(quietPeak, 0);
  // Closed with the dialog: nothing plays and no slot stays open.
  EXPECT_FALSE(video->Ops()->AnyPlaying(video));
  EXPECT_EQ(files->preview, 0);
  mark = platform::AudioMix().size() / 2;
  play(300);
  SfMixTone(mark, &endHz, &endPeak);
  EXPECT_EQ(endPeak, 0);
  for (const videoSlot& slot : video->slots) EXPECT_EQ(slot.graph, 0u);
  // Written beside the test folder, not in it, because TearDown removes the folder and the
  // recording is meant to outlast the test.
  EXPECT_TRUE(platform::WriteAudioMixWav((root.parent_path() / "stdfile_preview_mix.wav").string().c_str()));
}

TEST_F(spStdFileTest, ChooseFolderAnswersOnlyBySelect) {
  struct Case {
    const char* what;
    std::function<void(HWND)> drive;
    BOOL answer;
    std::string path;
  };
  // A double click on a file also ends the dialog, but the answer must be FALSE with an empty
  // path: the Select button is what chooses the folder on view.
  const Case cases[] = {
      {"select in a folder opened",
       [](HWND d) {
         FileDialogClickEntry(d, "[sub]", 2);
         FileDialogClick(d, kStdFileSelectButton);
       },
       TRUE, In("sub")},
      {"a file opened", [](HWND d) { FileDialogClickEntry(d, "boat.mdl", 2); }, FALSE, ""},
      {"cancel", [](HWND d) { FileDialogClick(d, IDCANCEL); }, FALSE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<bool> visible;
    Drive([&](HWND d) {
      // Read before the case's own drive, which closes the dialog. The order matches the expected
      // vector: the name and type controls are hidden, and the file list stays visible for moving
      // between folders.
      for (int32_t id : {kFileDialogNameLabel, kFileDialogNameField, kFileDialogTypeLabel,
                         kFileDialogTypeList, kFileDialogFileList})
        visible.push_back(IsWindowVisible(FileDialogItem(d, id)) != 0);
      c.drive(d);
    });
    CHAR path[kStdFilePathBytes];
    // The filling shows that the empty path of the refused cases is written by the call.
    std::memset(path, 'x', sizeof path);
    EXPECT_EQ(Ops()->ChooseFolder(files, "Choose", path, nullptr), c.answer);
    EXPECT_EQ(std::string(path), c.path);
    EXPECT_EQ(visible, (std::vector<bool>{false, false, false, false, true}));
    EXPECT_EQ(Shown().templateId, kStdFileFolderTemplate);
  }
}

TEST_F(spStdFileTest, CollectSystemScriptsGoesInAndComesOut) {
  struct Case {
    BOOL in;
    bool click;
    uint32_t shown;  // the box at dialog start
    BOOL out;
  };
  const Case cases[] = {{TRUE, false, BST_CHECKED, TRUE},
                        {TRUE, true, BST_CHECKED, FALSE},
                        {FALSE, true, BST_UNCHECKED, TRUE},
                        {FALSE, false, BST_UNCHECKED, FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << c.click);
    // Neither of the two box states, so a drive that did not run shows up in the comparison.
    uint32_t shown = 99;
    Drive([&](HWND d) {
      shown = IsDlgButtonChecked(FileDialogPart(d), kStdFileCollectScripts);
      if (c.click) FileDialogClick(d, kStdFileCollectScripts);
      // Typed without an extension; the "mdl" passed to the call is added, giving saved.mdl. It
      // also replaces the proposed name "model".
      FileDialogType(d, "saved");
      FileDialogClick(d, IDOK);
    });
    spStdFileResult result{};
    // The option is read to set the box and written back from it through the same pointer, so it
    // must be set again for each case.
    BOOL option = c.in;
    const UINT32 types[] = {kSfMdl};
    ASSERT_EQ(Ops()->SaveFileWithOption(files, 1, types, nullptr, "model", "mdl", &result, &option, nullptr),
              1);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(option, c.out);
    EXPECT_EQ(std::string(result.path), In("saved.mdl"));
    EXPECT_EQ(Shown().initialName, "model");
    EXPECT_EQ(Shown().templateId, kStdFileOptionTemplate);
  }
}

TEST_F(spStdFileTest, SavingOverAFileAsksFirst) {
  for (int32_t reply : {IDNO, IDYES}) {
    SCOPED_TRACE(reply);
    platform::ClearMessageBoxes();
    // Queued before the call, because the question comes up while the dialog is handling OK.
    platform::QueueMessageBoxAnswer(reply);
    Drive([&](HWND d) {
      FileDialogClickEntry(d, "boat.mdl");
      FileDialogClick(d, IDOK);
    });
    spStdFileResult result{};
    const UINT32 types[] = {kSfMdl};
    const INT32 answer =
        Ops()->SaveFile(files, 1, types, nullptr, In("x.mdl").c_str(), "mdl", &result, nullptr);
    ASSERT_EQ(platform::MessageBoxesShown().size(), 1u);
    EXPECT_NE(platform::MessageBoxesShown()[0].text.find("already exists"), std::string::npos);
    EXPECT_EQ(answer, reply == IDYES ? 1 : 0);
    // After No the caller still finds the path it proposed, x.mdl, in the result, whereas a
    // cancelled OpenFile clears its result.
    EXPECT_EQ(std::string(result.path), reply == IDYES ? In("boat.mdl") : In("x.mdl"));
  }
}

TEST_F(spStdFileTest, TheRecordHasTheShortOrTheFullSizeAndNoOther) {
  for (INT32 os : {spOSWin2000, spOSWinNT4, spOSWin98}) {
    SCOPED_TRACE(os);
    // Set before the call, as the record's size is expected to follow the system reported here:
    // the full size for spOSWin2000, the short one for the other two.
    host->GetSysInfo()->os = os;
    spStdFileResult result{};
    Ops()->SaveFile(files, 0, nullptr, nullptr, nullptr, nullptr, &result, nullptr);
    EXPECT_EQ(Shown().structSize, os == spOSWin2000 ? sizeof(OPENFILENAMEA)
                                                    : static_cast<size_t>(OPENFILENAME_SIZE_VERSION_400A));
  }
  for (uint32_t size : {0u, 76u, 88u, static_cast<uint32_t>(sizeof(OPENFILENAMEA)) + 4}) {
    SCOPED_TRACE(size);
    char name[256] = "";
    // This part calls the common dialog directly, without the service. The name buffer and its
    // length are filled in, so the size is the one thing left to refuse.
    OPENFILENAMEA ofn{};
    ofn.lStructSize = size;
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    EXPECT_EQ(GetOpenFileNameA(&ofn), 0);
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
  }
}

// Every code at once: the filter keeps whole entries within 512 bytes and
// ends with two zeros.
TEST_F(spStdFileTest, EveryCodeAtOnceKeepsWholeEntriesInTheFilter) {
  // Twenty codes, the closing 0 included; enough of them to overflow the filter buffer.
  const UINT32 all[] = {StdFileType(".mdl"), StdFileType(".pic"), StdFileType(".ras"), StdFileType(".kep"),
                        StdFileType(".bld"), StdFileType(".dxf"), StdFileType(".exe"), StdFileType(".aif"),
                        StdFileType(".avi"), StdFileType(".mov"), StdFileType(".chr"), StdFileType(".bvr"),
                        StdFileType(".phn"), StdFileType(".ksc"), StdFileType(".tav"), StdFileType(".mgp"),
                        StdFileType(".lwo"), StdFileType(".htm"), StdFileType(".wav"), 0};
  const INT32 count = static_cast<INT32>(std::size(all));
  CHAR filter[kStdFileFilterBytes];
  const INT32 entries = StdFileBuildFilter(count, all, kStdFilePackageHeadString, filter);
  // Walk the pairs: every entry whole, two zeros at the end, inside the buffer.
  INT32 at = 0, walked = 0;
  // An empty name ends the list: it is the second of the two closing zeros. A pair such as "All
  // files" and "*.*" moves `at` from 0 to 10 and then to 14.
  while (at < kStdFileFilterBytes && filter[at]) {
    // Bounded by what is left of the buffer, so a missing zero fails the check below and is not
    // read past the end.
    const size_t name = strnlen(filter + at, kStdFileFilterBytes - at);
    ASSERT_LT(at + static_cast<INT32>(name) + 1, kStdFileFilterBytes);
    at += static_cast<INT32>(name) + 1;
    const size_t patterns = strnlen(filter + at, kStdFileFilterBytes - at);
    ASSERT_GT(patterns, 0u);
    // The pattern's own zero sits at this position, so it too has to lie inside the buffer.
    ASSERT_LT(at + static_cast<INT32>(patterns), kStdFileFilterBytes);
    at += static_cast<INT32>(patterns) + 1;
    ++walked;
  }
  EXPECT_EQ(walked, entries);
  // The upper bound is one entry per code plus the head entry, 21 here.
  EXPECT_LT(entries, count + 1);  // not all of them fit
  EXPECT_GT(entries, 3);
  // The package dialog shows those entries.
  Drive([](HWND d) { FileDialogClick(d, IDCANCEL); });
  CHAR buffer[520];
  EXPECT_EQ(Ops()->OpenFilesForPackage(files, count, all, nullptr, buffer, sizeof buffer, nullptr), 0);
  EXPECT_EQ(static_cast<INT32>(Shown().filters.size()), entries);
  EXPECT_EQ(Shown().filters[0].first, "All Supported Files");
  // The index comes from the number of codes, 21 here, and not from the number of entries that
  // found room.
  EXPECT_EQ(Shown().filterIndex, static_cast<uint32_t>(count) + 1);
}

// Each known code names its string; codes of the same kind share one.
TEST_F(spStdFileTest, TheFilterTableNamesTheStrings) {
  struct Row {
    const char* code;
    UINT32 string;
  };
  // Zero means that the code has no filter string of its own, as for the sounds; this fits the
  // dialog for ".wav", which offers "All files" alone.
  const Row rows[] = {{".mdl", 1},     {".pic", 2},     {".ras", 2},     {".kep", 4},     {".bld", 6},
                      {".dxf", 7},     {".exe", 8},     {".aif", 9},     {".avi", 10},    {".mov", 10},
                      {".chr", 16},    {".bvr", 20},    {".phn", 27},    {".ksc", 40250}, {".tav", 40250},
                      {".mgp", 40251}, {".lwo", 40252}, {".htm", 40439}, {".mp3", 0},     {".mid", 0},
                      {".wav", 0}};
  for (const Row& r : rows) {
    // StdFileType takes the literal as an array of five chars, which a pointer in the table no
    // longer is. The cast restores that view, so every code must be exactly four characters and
    // its zero.
    const char(&code)[5] = *reinterpret_cast<const char(*)[5]>(r.code);
    EXPECT_EQ(StdFileFilterString(StdFileType(code)), r.string) << r.code;
  }
  EXPECT_EQ(StdFileFilterString(0), 5u);
  // The first character lands in the lowest byte: '.' is 0x2E, 'm' 0x6D, 'd' 0x64 and 'l' 0x6C.
  EXPECT_EQ(StdFileType(".mdl"), 0x6C646D2Eu);
}

}  // namespace
