// The player's own modal dialogs, all from the core library's resources:
// Settings (2002, or 2009 when the host can post), About (2001), Credits
// (2003) and the POST permission prompt (1000). Each is owned by the
// player's screen window (the prompt by the host's top-level window),
// centred on its owner inside the work area, carries its player instance in
// the window property "KemraInst", and ends itself with IDCANCEL when it
// receives kPlayerCloseDialogMessage whose lParam is its instance (sent by
// PlayerInstance::CloseDialogs).
#pragma once

#include "platform/win/User.h"
#include "player/PlayerInstance.h"

// Dialog templates of the core library.
constexpr INT32 kPlayerAboutDialog = 2001;
constexpr INT32 kPlayerSettingsDialog = 2002;
constexpr INT32 kPlayerCreditsDialog = 2003;
constexpr INT32 kPlayerSettingsPostDialog = 2009;  // Settings with the POST choices
constexpr INT32 kPlayerPostPermissionDialog = 1000;

// Settings items.
constexpr INT32 kSettingsCacheSize = 2003;
constexpr INT32 kSettingsClearCache = 2004;
constexpr INT32 kSettingsDownloadWithoutAsking = 2002;
constexpr INT32 kSettingsDownloadNote = 2022;
constexpr INT32 kSettingsDownloadNoteNumber = 2023;
constexpr INT32 kSettingsHardwareAlways = 2005;
constexpr INT32 kSettingsHardwareOnRequest = 2006;
constexpr INT32 kSettingsHardwareNever = 2007;
constexpr INT32 kSettingsPostAsk = 2024;
constexpr INT32 kSettingsPostNever = 2020;
constexpr INT32 kSettingsPostSameDomain = 2021;
// About items.
constexpr INT32 kAboutVersion = 2001;
constexpr INT32 kAboutRenderer = 2018;
constexpr INT32 kAboutComponents = 2026;
constexpr INT32 kAboutWebPage = 2017;
// Credits items.
constexpr INT32 kCreditsPackage = 2013;
constexpr INT32 kCreditsAuthor = 2015;
constexpr INT32 kCreditsCopyright = 2014;
constexpr INT32 kCreditsText = 2008;
constexpr INT32 kCreditsNext = 2012;
// POST permission items.
constexpr INT32 kPostHost = 2024;
constexpr INT32 kPostDontAskAgain = 1000;

// Strings of the dialogs.
constexpr UINT32 kCacheSizeMessageString = 13;  // the cache size is refused
constexpr UINT32 kMissingCreditString = 19;     // " "
constexpr UINT32 kRenderer32String = 25;
constexpr UINT32 kRenderer16String = 26;
constexpr UINT32 kSoftwareRendererString = 27;
constexpr UINT32 kDirect3DRendererString = 28;
constexpr UINT32 kFirstLibraryCreditString = 32;  // 32 to 37, up to the first missing one
constexpr UINT32 kLastLibraryCreditString = 37;

// The message PlayerInstance::CloseDialogs sends an open dialog.
constexpr UINT32 kPlayerCloseDialogMessage = WM_USER + 1;

// The largest cache size the Settings dialog takes, in KB.
constexpr UINT32 kPlayerMaxCacheKb = 100000;

// Moves the dialog (not resizing, activating or reordering it) so that it
// is centred on its owner's client area and kept inside the work area.
void CenterDialogOnParent(HWND dialog);

// The cache size field's text as a number of KB: digits only (blanks around
// them allowed), at most kPlayerMaxCacheKb; FALSE for anything else, an
// empty text and a number too large for any word included.
BOOL PlayerParseCacheKb(const CHAR* text, UINT32* kb);
