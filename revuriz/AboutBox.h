// AboutBox ('Abot'): the About box (dialog 107, modal, run by the About
// command) and the start-up splash (dialog 107, modeless, without a system
// menu). Both show bitmap 390 in the place of item 3, the version and build
// texts, the memory in use and available in kilobytes and the credits of the
// libraries the tool is built on. A click anywhere ends it; the two web
// buttons open their addresses without ending it. The splash also ends
// itself 10 seconds of the host clock after it was made, and the
// application ends it at the first user event.
#pragma once

#include "framework/frDialog.h"

class BuilderApp;

constexpr UINT32 kTagAboutBox = MakeTag("Abot");
constexpr UINT32 kAboutBoxDialogId = 107;
// The picture shown in the box.
constexpr UINT32 kAboutPictureId = 390;

// Items of dialog 107.
constexpr INT32 kAboutPictureItem = 3;
constexpr INT32 kAboutVersionItem = 4;
constexpr INT32 kAboutBuildItem = 5;
constexpr INT32 kAboutMemoryUsedItem = 6;
constexpr INT32 kAboutMemoryAvailableItem = 7;
constexpr INT32 kAboutWebSiteItem = 9;
constexpr INT32 kAboutDevelopersItem = 10;

// The version and build the box shows.
constexpr const CHAR* kAboutVersion = "5.0.1.3749";
constexpr const CHAR* kAboutBuildDate = "Aug  1 2001";
constexpr const CHAR* kAboutBuildTime = "08:08:18";
// How long the splash stays, in seconds of the host clock.
constexpr REAL kSplashSeconds = 10.0f;

class AboutBox : public frDialog {
 public:
  // The About box (splash FALSE: modal, with the system menu, hidden until
  // run) or the splash (modeless, no creation flags, registered as an idle
  // listener of the application with its deadline).
  AboutBox(UINT32 dialogId, BOOL splash);
  // A splash leaves the idle listeners and clears the application's splash
  // pointer.
  ~AboutBox() override;

  // 'Abot', then the window's tags: not a dialog's 'fDlg'.
  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // frNULL and frIDLE end a splash whose deadline has passed; a click ends
  // the box; the rest is the dialog's.
  INT32 HandleEvent(frEvent* event) override;
  // The dialog's controls, then bitmap 390 in the picture rectangle.
  void Draw() override;
  // Item 9 opens string 24's address, item 10 string 25's; any other item
  // ends the box with 0.
  void OnItem(frEvent* event) override;

  // Fields, after the dialog's.
  frRect picture{0, 0, 0, 0};  // where bitmap 390 is drawn; empty without item 3
  INT32 splash = 0;
  REAL deadline = 0.0f;  // host clock seconds (splash only)
};

// Run's splash step: shows the splash and remembers it as the application's
// splash. Nothing in batch mode.
void ShowSplashScreen(BuilderApp* app);
// The seconds of the host clock; 0 without one.
REAL AboutHostSeconds();
