// Comparing two devices' frames of the reference scene: the PSNR of their
// RGB over the frame or a cell, the goal each cell has (26 dB where the
// devices draw the cell's style alike, 20 where they only approximate each
// other, none otherwise; 30 for the whole frame), a window's pixels as a
// frame, and the two frames with their difference written as PNGs.
#pragma once

#include <string>
#include <vector>

#include "generic/Types.h"
#include "platform/win/User.h"
#include "support/ReferenceScene.h"

namespace reference_scene {

// The PSNR of the RGB of two frames of `width` pixels a row (0xAARRGGBB)
// over the rectangle; 99 for equal pixels.
double Psnr(const UINT32* a, const UINT32* b, INT32 width, const Rect& r);

// The cell's goal: 26, 20 or 0 (none).
double ComparisonGoal(INT32 cell);
constexpr double kFrameGoal = 30.0;

// The window's client pixels as a frame of width x height, alpha 255.
std::vector<UINT32> WindowFrame(HWND window, INT32 width, INT32 height);

// Writes STEM_NAMEA.png, STEM_NAMEB.png and STEM_difference.png (per channel
// |a - b|) into $KEMRA_PNG_DIR when it is set.
void SaveComparison(const std::string& stem, const char* nameA, const UINT32* a, const char* nameB,
                    const UINT32* b, INT32 width, INT32 height);

}  // namespace reference_scene
