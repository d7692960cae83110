// The player view: the render view's operations in the player configuration.
// It opens the content's package file, chooses and starts a render
// component, shows the loading cover (an animated logo strip or a cover
// world) while the main package arrives, swaps the main world in and tells
// the page ("Load Main", "Fail Main"), draws the status banner and the
// progress bar over the frame, pauses through the host's frame rate and
// handles the mouse over the banner. Its virtual forms live in a copy of the
// view's table that the player's views carry; the non-virtual ones are the
// view's installable set (cvRenderPlayerOps), which answers with the
// view's default bodies for a view whose host is no player instance.
#pragma once

#include "core/render/cvRender.h"

struct PlayerInstance;

// The view's table with the player's forms.
const cvRenderMethods* PlayerViewMethods();
// Installs the player's non-virtual forms into the render view (the core's
// composition root, InstallPlayerConfiguration, does it).
void PlayerInstallViewOps();
// The player instance that hosts the view, or null when its host is none.
PlayerInstance* PlayerOfView(cvRender* view);

// The default cover of the core: POOL resource 2002.
constexpr UINT32 kPlayerCoverResource = 2002;
// Strings the view shows.
constexpr UINT32 kPlayerMissingContentString = 24;  // "Missing or invalid content file "
constexpr UINT32 kPlayerNoComponentString = 29;     // "Cannot load a component for this content"
// The banner's text rows at the bottom of the area, and the scroll step.
constexpr INT32 kPlayerBannerRows = 16;
constexpr REAL kPlayerBannerStep = 0.1f;  // seconds per pixel
constexpr REAL kPlayerCoverStep = 0.1f;   // seconds per cover frame
